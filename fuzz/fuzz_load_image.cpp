// Reads any file as a photo: the image decoders, the Exif reader and the turn
// by orientation.

#include "app/imagefile.h"
#include "fuzz/fuzzsupport.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzzsupport::writeInput(data, size);
    ExifMetadata metadata;
    const QImage image = loadImage(input, metadata);
    if (image.isNull())
        return 0;

    volatile unsigned sink = fuzzsupport::touchPixels(image);
    // The records a result is written with; reading them walks the values.
    static const QStringList keys = {
        QStringLiteral("Exif.Image.Orientation"), QStringLiteral("Exif.Image.Make"),
        QStringLiteral("Exif.Photo.DateTimeOriginal"), QStringLiteral("Exif.Photo.UserComment"),
        QStringLiteral("Exif.GPSInfo.GPSLatitude"), QStringLiteral("Exif.Photo.MakerNote"),
        QStringLiteral("Exif.Thumbnail.JPEGInterchangeFormat"), QStringLiteral("No.Such.Key")};
    for (const QString& key : keys)
        sink = sink + static_cast<unsigned>(metadata.value(key).size());

    // A copy is a deep copy of the same records.
    const ExifMetadata copy = metadata;
    if (copy.count() != metadata.count() || copy.isEmpty() != metadata.isEmpty())
        fuzzsupport::fault("a copy of the metadata differs from the original");
    return 0;
}
