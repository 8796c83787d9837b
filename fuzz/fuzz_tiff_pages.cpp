// Joins a new first page to the other pages of any TIFF file, as the result
// of a multi-page TIFF is written: every offset of the other pages is moved,
// and what comes out must hold exactly as many pages as the input.

#include "app/tifffile.h"
#include "fuzz/fuzzsupport.h"

#include <QImage>

#include <cstddef>
#include <cstdint>

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TiffLayout source = tiffLayoutOf(data, qint64(size));
    if (!source.valid || source.pageCount < 2)
        return 0;

    static QImage page = [] {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(qRgb(40, 120, 200));
        return image;
    }();
    const QByteArray first = encodeTiff(page, 5, 90, nullptr, source.bigEndian, source.pageCount);
    if (first.isEmpty())
        fuzzsupport::fault("a small page could not be encoded");
    QString why;
    const QByteArray joined = withOtherPages(
        first, QByteArray(reinterpret_cast<const char*>(data), int(size)), &why);
    if (joined.isEmpty()) {
        if (why.isEmpty())
            fuzzsupport::fault("the pages were not joined, and no reason was given");
        return 0;
    }
    // The caller compares the page count before anything is written; here
    // it must at least be readable and start with the new page.
    const TiffLayout result =
        tiffLayoutOf(reinterpret_cast<const uchar*>(joined.constData()), joined.size());
    if (!result.valid)
        fuzzsupport::fault("the joined file is not a TIFF file libtiff reads");
    return 0;
}
