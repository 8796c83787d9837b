// Holds any bytes as a JPEG photo's blocks, as a run that keeps the untouched
// JPEG data does: each holder has its own Huffman decoding of the file. A
// holder that takes the input must decode the whole photo and a small part of
// it (or say why not), replace the blocks under a small hole and write a
// stream libjpeg decodes without a single warning, at the photo's size, whose
// pixels away from the hole are those of the source.

#include "app/jpegblocksource.h"
#include "fuzz/fuzzsupport.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <algorithm>
#include <csetjmp>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

using namespace tessaly;

namespace {

// Inputs are kept cheap: a photo larger than this, or one announcing more
// pixels per byte of file than even a flat picture codes to, is passed over
// (the holders' own limits allow hundreds of millions of pixels).
constexpr std::int64_t MaxPixels = std::int64_t(4096) * 4096;
constexpr std::int64_t MaxPixelsPerByte = 64;

// The largest size any frame header (SOF0 to SOF15, not DHT, JPG or DAC) in
// @p data announces, wherever it lies: the holders and libjpeg may find a
// frame where a strict walk over the segments would not.
std::int64_t largestFrame(const std::uint8_t* data, std::size_t size)
{
    std::int64_t largest = 0;
    for (std::size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] != 0xff || data[i + 1] < 0xc0 || data[i + 1] > 0xcf || data[i + 1] == 0xc4
            || data[i + 1] == 0xc8 || data[i + 1] == 0xcc)
            continue;
        // FF Cn, length (2), precision (1), height (2), width (2)
        const std::int64_t height = data[i + 5] << 8 | data[i + 6];
        const std::int64_t width = data[i + 7] << 8 | data[i + 8];
        // A height of 0 is set by a DNL marker after the first scan: count
        // it as the largest a DNL can give.
        largest = std::max(largest, width * (height == 0 ? 65535 : height));
    }
    return largest;
}

struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char firstWarning[JMSG_LENGTH_MAX] = {};
};

/// A stream decoded by libjpeg itself: RGB or grey samples, a row after
/// another, and how many warnings the decoder gave.
struct Decoded {
    bool ok = false;
    long warnings = 0;
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<JSAMPLE> samples;
    char error[JMSG_LENGTH_MAX] = {};
    char firstWarning[JMSG_LENGTH_MAX] = {};
};

// Block smoothing is off: it fills in missing progressive bits from the
// neighbouring blocks, which would make a source that lacks a scan decode
// other than the same blocks written whole.
void decodeWithLibjpeg(const QByteArray& stream, Decoded& out, bool smoothing = false)
{
    jpeg_decompress_struct cinfo;
    Errors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<Errors*>(common->err)->jump, 1);
    };
    // Every warning counts (num_warnings), the first is kept to be told;
    // nothing is printed.
    errors.pub.emit_message = [](j_common_ptr common, int level) {
        auto* own = reinterpret_cast<Errors*>(common->err);
        if (level >= 0)
            return;
        if (own->pub.num_warnings++ == 0)
            own->pub.format_message(common, own->firstWarning);
    };
    jpeg_create_decompress(&cinfo);
    if (setjmp(errors.jump)) {
        errors.pub.format_message(reinterpret_cast<j_common_ptr>(&cinfo), out.error);
        out.warnings = errors.pub.num_warnings;
        jpeg_destroy_decompress(&cinfo);
        out.ok = false;
        return;
    }
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(stream.constData()),
                 static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.do_block_smoothing = smoothing ? TRUE : FALSE;
    if (cinfo.num_components == 1)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else if (cinfo.num_components == 3)
        cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = int(cinfo.output_width);
    out.height = int(cinfo.output_height);
    out.channels = cinfo.output_components;
    const std::size_t stride = std::size_t(out.width) * std::size_t(out.channels);
    out.samples.resize(stride * std::size_t(out.height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.samples.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    out.warnings = errors.pub.num_warnings;
    std::copy(std::begin(errors.firstWarning), std::end(errors.firstWarning), out.firstWarning);
    jpeg_destroy_decompress(&cinfo);
    out.ok = true;
}

// A decoded part must hold the area asked for, lie inside the photo, and be
// 32-bit RGB or 8-bit grey; or there is an error text.
QImage checkedPart(const JpegBlockSource& jpeg, const QRect& area)
{
    QPoint origin(-1, -1);
    QString error;
    const QImage part = jpeg.decodePart(area, &origin, &error);
    if (part.isNull()) {
        if (error.isEmpty())
            fuzzsupport::fault("decodePart gave no image and no reason");
        return part;
    }
    const QRect got(origin, part.size());
    if (!got.contains(area) || !QRect(QPoint(0, 0), jpeg.size()).contains(got))
        fuzzsupport::fault("decodePart gave pixels other than the area asked for");
    if (part.format() != QImage::Format_RGB32 && part.format() != QImage::Format_Grayscale8)
        fuzzsupport::fault("decodePart gave neither RGB32 nor 8-bit grey");
    fuzzsupport::touchPixels(part);
    return part.copy(area.translated(-origin));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::int64_t announced = largestFrame(data, size);
    if (announced > MaxPixels || announced > std::int64_t(size) * MaxPixelsPerByte)
        return 0;

    // Not a copy: the holders must not keep the bytes past read (a file's
    // mapping is given to them so in the program).
    const QByteArray source =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QString whyNot;
    const std::unique_ptr<JpegBlockSource> jpeg = readJpegBlocks(source, &whyNot);
    if (!jpeg) {
        if (whyNot.isEmpty())
            fuzzsupport::fault("readJpegBlocks took nothing and gave no reason");
        return 0;
    }
    const QSize photoSize = jpeg->size();
    const QSize mcu = jpeg->mcuSize();
    if (photoSize.isEmpty() || std::int64_t(photoSize.width()) * photoSize.height() > MaxPixels)
        fuzzsupport::fault("a holder took a photo of no pixels or of more than the frame says");
    if ((mcu.width() != 8 && mcu.width() != 16) || (mcu.height() != 8 && mcu.height() != 16))
        fuzzsupport::fault("an MCU is neither 8 nor 16 pixels each way");
    const QRect photo(QPoint(0, 0), photoSize);

    // The whole photo's pixels are those the program's decoder (libjpeg as
    // it comes) gives the file, where it gives them without a warning.
    const QImage whole = checkedPart(*jpeg, photo);
    Decoded plain;
    decodeWithLibjpeg(source, plain, true);
    if (!whole.isNull() && plain.ok && plain.warnings == 0 && plain.width == whole.width()
        && plain.height == whole.height() && (plain.channels == 3 || plain.channels == 1)) {
        for (int y = 0; y < whole.height(); ++y) {
            const uchar* line = whole.constScanLine(y);
            for (int x = 0; x < whole.width(); ++x) {
                const JSAMPLE* want = plain.samples.data()
                    + (std::size_t(y) * std::size_t(plain.width) + std::size_t(x))
                        * std::size_t(plain.channels);
                const QRgb got = whole.depth() == 8 ? qRgb(line[x], line[x], line[x])
                                                    : reinterpret_cast<const QRgb*>(line)[x];
                const bool same = plain.channels == 1
                    ? qGray(got) == want[0] && whole.depth() == 8
                    : qRed(got) == want[0] && qGreen(got) == want[1] && qBlue(got) == want[2];
                if (!same) {
                    std::fprintf(stderr, "pixel (%d, %d) of the whole photo differs\n", x, y);
                    fuzzsupport::fault("decodePart gave other pixels than libjpeg gives the file");
                }
            }
        }
    }

    // A 10 x 10 hole about the middle (smaller on a smaller photo).
    const QRect hole =
        QRect(photoSize.width() / 2 - 5, photoSize.height() / 2 - 5, 10, 10).intersected(photo);
    QImage mask(hole.size(), QImage::Format_Grayscale8);
    mask.fill(255);
    const QRect touched = jpeg->touchedArea(mask, hole.topLeft());
    if (touched.isEmpty() || !touched.contains(hole) || !photo.contains(touched))
        fuzzsupport::fault("the MCUs under the hole are not where the hole is");

    // The filled part: the decoded pixels, the hole painted over with a
    // pattern of strong colours, so that the new blocks need large
    // coefficients and codes the source's tables may lack. Grey photos are
    // filled in 32 bits as the batch fills them, or in grey as a filled
    // grey photo is saved, by the input's length.
    QImage part = checkedPart(*jpeg, touched);
    if (part.isNull()) {
        part = QImage(touched.size(), QImage::Format_RGB32);
        part.fill(qRgb(128, 128, 128));
    }
    if (part.format() != QImage::Format_Grayscale8 || size % 2 == 0)
        part = part.convertToFormat(QImage::Format_RGB32);
    for (int y = hole.top(); y <= hole.bottom(); ++y) {
        for (int x = hole.left(); x <= hole.right(); ++x) {
            const bool odd = (x + y) % 2 != 0;
            const int px = x - touched.left();
            const int py = y - touched.top();
            if (part.depth() == 8)
                part.scanLine(py)[px] = static_cast<uchar>(odd ? 255 : 0);
            else
                part.setPixel(px, py, odd ? qRgb(255, 20, 200) : qRgb(0, 230, 30));
        }
    }

    QString error;
    if (!jpeg->replaceMaskedBlocks(part, touched.topLeft(), mask, hole.topLeft(), &error)) {
        if (error.isEmpty())
            fuzzsupport::fault("replaceMaskedBlocks failed and gave no reason");
        return 0;
    }
    const QByteArray written = jpeg->write(&error);
    if (written.isEmpty()) {
        if (error.isEmpty())
            fuzzsupport::fault("write gave no stream and no reason");
        return 0;
    }

    Decoded result;
    decodeWithLibjpeg(written, result);
    if (!result.ok) {
        std::fprintf(stderr, "libjpeg: %s\n", result.error);
        fuzzsupport::fault("the written stream does not decode");
    }
    // A restart interval damaged away from the hole is copied as it is
    // (its bytes are never decoded): the result may then warn as the
    // source does.
    Decoded original;
    decodeWithLibjpeg(source, original);
    if (result.warnings > 0 && (!original.ok || original.warnings == 0)) {
        std::fprintf(stderr, "libjpeg: %s\n", result.firstWarning);
        fuzzsupport::fault("the written stream decodes with warnings");
    }
    if (result.width != photoSize.width() || result.height != photoSize.height())
        fuzzsupport::fault("the written stream is not of the photo's size");

    // Away from the replaced MCUs, the result decodes to the source's
    // pixels, when libjpeg decodes the source whole and without warnings.
    // Chroma upsampling blends a changed chroma sample into the pixel next
    // to its own (at most twice as wide): 4 pixels keep clear of that.
    if (!original.ok || original.warnings > 0 || original.width != result.width
        || original.height != result.height || original.channels != result.channels)
        return 0;
    const QRect changed = touched.adjusted(-4, -4, 4, 4);
    const auto channels = std::size_t(result.channels);
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            if (changed.contains(x, y))
                continue;
            const std::size_t at = (std::size_t(y) * std::size_t(result.width) + std::size_t(x))
                                 * channels;
            for (std::size_t c = 0; c < channels; ++c)
                if (result.samples[at + c] != original.samples[at + c]) {
                    std::fprintf(stderr, "pixel (%d, %d) differs; replaced MCUs %d,%d %dx%d\n", x,
                                 y, touched.x(), touched.y(), touched.width(), touched.height());
                    fuzzsupport::fault("the result's pixels away from the hole are not the source's");
                }
        }
    }
    return 0;
}
