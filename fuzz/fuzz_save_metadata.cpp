// Writes results with a fuzzed source's Exif: the records loadImage keeps are
// written by exiv2 into a JPEG, an indexed PNG and a TIFF, and each result
// must read back as the picture that was saved, upright.

#include "app/imagefile.h"
#include "fuzz/fuzzsupport.h"

#include <QFile>
#include <QImage>

#include <cstddef>
#include <cstdint>

using namespace tessaly;

namespace {

// A small result, not square, so that a turn on reading shows in its size.
QImage result()
{
    QImage image(16, 12, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 16, y * 20, 128, 255));
    return image;
}

struct Output {
    const char* name;
    bool indexed;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ExifMetadata metadata;
    if (loadImage(fuzzsupport::writeInput(data, size), metadata).isNull())
        return 0;

    static const QImage image = result();
    static const Output outputs[] = {{"result.jpg", false}, {"result.png", true},
                                     {"result.tif", false}};
    for (const Output& output : outputs) {
        const QString path = fuzzsupport::path(QLatin1String(output.name));
        QFile::remove(path); // a stale result must not pass for a new one
        // The image is fixed and the folder writable: whatever the metadata,
        // the image file is written.
        if (!saveImage(image, path, 85, metadata, output.indexed, {}))
            fuzzsupport::fault("saveImage failed");

        // The saved metadata has orientation 1 (or none): nothing turns.
        ExifMetadata reread;
        const QImage back = loadImage(path, reread);
        if (back.isNull())
            fuzzsupport::fault("saveImage reported success but the file does not load");
        if (back.size() != image.size())
            fuzzsupport::fault("a saved result is turned when read back");
    }
    return 0;
}
