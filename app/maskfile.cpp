#include "app/maskfile.h"

#include "app/imagedecoding.h"
#include "app/photomemory.h"
#include "engine/pixels.h"
#include "engine/samplingarea.h"

#include <QFile>
#include <QFileInfo>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaly {

namespace {

// Row @p y of @p image as non-premultiplied ARGB32 words, converting one row
// at a time: a photo-sized mask is not copied whole. @p buffer keeps the
// converted row.
const QRgb* argbRow(const QImage& image, int y, QImage& buffer)
{
    if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32)
        return reinterpret_cast<const QRgb*>(image.constScanLine(y));
    buffer = image.copy(0, y, image.width(), 1).convertToFormat(QImage::Format_ARGB32);
    return reinterpret_cast<const QRgb*>(buffer.constScanLine(0));
}

// The reading rule, one pixel at a time so that no other pixel can change
// what it means: the mask colour is masked whatever the file's transparency
// (Save Mask writes it on transparent, other programs on black); any other
// pixel is masked when its grey value over black is at least 128, so white
// on black works, JPEG noise in the black does not count, and a transparent
// pixel is black. The grey value is qGray()'s, (11 r + 16 g + 5 b) / 32, and
// over black it is scaled by alpha / 255; compared without dividing, an
// opaque pixel counts exactly when qGray() is at least 128.
constexpr quint32 MaskedGreyTimesAlpha = 128u * 32u * 255u;

inline quint32 maskWordOf(quint32 pixel)
{
    const quint32 alpha = pixel >> 24;
    const quint32 grey32 =
        11u * ((pixel >> 16) & 0xFFu) + 16u * ((pixel >> 8) & 0xFFu) + 5u * (pixel & 0xFFu);
    const bool masked = pixel == MaskValue || grey32 * alpha >= MaskedGreyTimesAlpha;
    return masked ? MaskValue : 0u;
}

// One row of @p width ARGB32 words reduced by maskWordOf(); @p src may be
// @p out. @p opaque: the words are RGB32, whose top byte means nothing. With
// SSE2, four pixels at a time, a 24-megapixel mask takes about 20 ms, five
// times less than one pixel at a time.
void reduceRow(const quint32* src, quint32* out, int width, bool opaque)
{
    const quint32 alphaBits = opaque ? 0xFF000000u : 0u;
    int x = 0;
#if defined(__SSE2__)
    const __m128i forcedAlpha = _mm_set1_epi32(static_cast<int>(alphaBits));
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i maskValue = _mm_set1_epi32(static_cast<int>(MaskValue));
    const __m128i below = _mm_set1_epi32(static_cast<int>(MaskedGreyTimesAlpha) - 1);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4) {
        const __m128i p = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), forcedAlpha);
        // Black, opaque or transparent, is most of a mask: nothing to weigh.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, colour), zero)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), zero);
            continue;
        }
        const __m128i r = _mm_and_si128(_mm_srli_epi32(p, 16), low);
        const __m128i g = _mm_and_si128(_mm_srli_epi32(p, 8), low);
        const __m128i b = _mm_and_si128(p, low);
        const __m128i alpha = _mm_srli_epi32(p, 24);
        // 11 r + 16 g + 5 b, at most 8160: it and alpha fit the low half of
        // each lane, so one multiply-add of 16-bit halves gives the product.
        const __m128i grey32 = _mm_add_epi32(
            _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(r, 3), _mm_slli_epi32(r, 1)), r),
            _mm_add_epi32(_mm_slli_epi32(g, 4), _mm_add_epi32(_mm_slli_epi32(b, 2), b)));
        const __m128i product = _mm_madd_epi16(grey32, alpha);
        const __m128i masked =
            _mm_or_si128(_mm_cmpeq_epi32(p, maskValue), _mm_cmpgt_epi32(product, below));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(masked, maskValue));
    }
#endif
    for (; x < width; ++x)
        out[x] = maskWordOf(src[x] | alphaBits);
}

} // namespace

// An image already in 32-bit words is turned into the layer in place: a
// photo-sized mask then needs no second copy.
QImage maskLayerFromImage(QImage image)
{
    if (image.isNull())
        return {};
    const bool opaque = image.format() == QImage::Format_RGB32;
    const bool inPlace = image.format() == QImage::Format_ARGB32 || opaque;
    QImage layer = inPlace ? image : newImage(image.size(), QImage::Format_ARGB32);
    if (layer.isNull())
        return {};
    if (inPlace) {
        image = QImage(); // the layer holds the only reference: no copy when written
        layer.reinterpretAsFormat(QImage::Format_ARGB32);
    }
    QImage buffer;
    for (int y = 0; y < layer.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(layer.scanLine(y));
        reduceRow(inPlace ? out : argbRow(image, y, buffer), out, layer.width(),
                  opaque);
    }
    return layer;
}

double maskedFraction(const QImage& maskLayer)
{
    if (maskLayer.isNull() || maskLayer.depth() != 32)
        return 0.0;
    qint64 masked = 0;
    for (int y = 0; y < maskLayer.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(maskLayer.constScanLine(y));
        for (int x = 0; x < maskLayer.width(); ++x)
            masked += row[x] != 0 ? 1 : 0;
    }
    return static_cast<double>(masked)
        / (static_cast<double>(maskLayer.width()) * maskLayer.height());
}

namespace {

// 16 bits to 8 as the image library rounds them when it converts a deep
// image: v / 257, to the nearest.
inline quint32 eightBitsOf(quint32 v)
{
    return (v + 128 - ((v + 128) >> 8)) >> 8;
}

// libpng's errors end the reading (the usual reading then tells them);
// its warnings are not the user's business.
[[noreturn]] void stopReading(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

struct DeepPngReader {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~DeepPngReader()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file)
            std::fclose(file);
    }
};

// Reads the header of @p r's file; true when it is a non-interlaced 16-bit
// grey PNG, with or without alpha, and without a transparent grey, set up
// to give rows of native 16-bit words. Frames free of objects with
// destructors: libpng jumps out of them on an error.
bool startDeepGreyPng(DeepPngReader& r, png_uint_32* width, png_uint_32* height, bool* alpha)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_init_io(r.png, r.file);
    png_read_info(r.png, r.info);
    const int type = png_get_color_type(r.png, r.info);
    if (png_get_bit_depth(r.png, r.info) != 16
        || (type != PNG_COLOR_TYPE_GRAY && type != PNG_COLOR_TYPE_GRAY_ALPHA)
        || png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE
        || png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0)
        return false;
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        png_set_swap(r.png);
    png_read_update_info(r.png, r.info);
    *width = png_get_image_width(r.png, r.info);
    *height = png_get_image_height(r.png, r.info);
    *alpha = type == PNG_COLOR_TYPE_GRAY_ALPHA;
    return true;
}

// Decodes every row into @p layer by the reading rule, through @p row (one
// row of samples) and @p words (one row of 32-bit colours).
bool readDeepGreyRows(DeepPngReader& r, QImage* layer, bool alpha, quint16* row, quint32* words)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    const int width = layer->width();
    for (int y = 0; y < layer->height(); ++y) {
        png_read_row(r.png, reinterpret_cast<png_bytep>(row), nullptr);
        for (int x = 0; x < width; ++x) {
            const quint32 grey = eightBitsOf(alpha ? row[2 * x] : row[x]);
            const quint32 a = alpha ? eightBitsOf(row[2 * x + 1]) : 0xFFu;
            words[x] = a << 24 | grey << 16 | grey << 8 | grey;
        }
        reduceRow(words, reinterpret_cast<quint32*>(layer->scanLine(y)), width, false);
    }
    return true;
}

// A 16-bit grey PNG, as image tools often write masks (with alpha when
// asked for 16 bits), decoded whole comes as 64-bit colour: 8 bytes a pixel
// beside the layer's 4, nearly 200 MB more for 24 megapixels. Read a row at
// a time instead, to the same layer. Null when this way does not take the
// file or fails on it: the caller then reads it as any other file, and says
// why it cannot.
QImage deepGreyPngMaskLayer(const QString& path)
{
    DeepPngReader r;
    r.file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!r.file)
        return {};
    png_byte signature[8];
    if (std::fread(signature, 1, sizeof signature, r.file) != sizeof signature
        || png_sig_cmp(signature, 0, sizeof signature) != 0)
        return {};
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stopReading, ignoreWarning);
    if (!r.png)
        return {};
    r.info = png_create_info_struct(r.png);
    if (!r.info)
        return {};
    png_set_sig_bytes(r.png, sizeof signature);
    png_uint_32 width = 0, height = 0;
    bool alpha = false;
    if (!startDeepGreyPng(r, &width, &height, &alpha) || width > 0x7FFFFFFFu / 2
        || height > 0x7FFFFFFFu)
        return {};
    QImage layer = newImage(QSize(int(width), int(height)), QImage::Format_ARGB32);
    if (layer.isNull())
        return {};
    std::vector<quint16> row(std::size_t(width) * (alpha ? 2 : 1));
    std::vector<quint32> words(width);
    if (!readDeepGreyRows(r, &layer, alpha, row.data(), words.data()))
        return {};
    return layer;
}

} // namespace

QImage loadMaskLayer(const QString& path, ReadStatus* status)
{
    QImage layer = deepGreyPngMaskLayer(path);
    if (!layer.isNull())
        return layer;
    return maskLayerFromImage(readImageFile(path, nullptr, status));
}

namespace {

quint32 samplingWordOf(quint32 pixel)
{
    if (pixel == CopyFromValue || pixel == NeverCopyValue)
        return pixel;
    if ((pixel >> 24) < 128)
        return 0;
    const quint32 r = (pixel >> 16) & 0xFFu, g = (pixel >> 8) & 0xFFu, b = pixel & 0xFFu;
    if (b >= 128 && r < 128 && g < 128)
        return NeverCopyValue;
    if ((g >= 128 && r < 128 && b < 128) || 11u * r + 16u * g + 5u * b >= 128u * 32u)
        return CopyFromValue;
    return 0;
}

} // namespace

QImage samplingLayerFromImage(const QImage& image)
{
    if (image.isNull())
        return {};
    QImage layer = newImage(image.size(), QImage::Format_ARGB32);
    if (layer.isNull())
        return {};
    const bool opaque = !image.hasAlphaChannel();
    QImage buffer;
    for (int y = 0; y < layer.height(); ++y) {
        const QRgb* in = argbRow(image, y, buffer);
        auto* out = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x)
            out[x] = samplingWordOf(opaque ? in[x] | 0xFF000000u : in[x]);
    }
    return layer;
}

QImage loadSamplingLayer(const QString& path, ReadStatus* status)
{
    return samplingLayerFromImage(readImageFile(path, nullptr, status));
}

QString samplingPathFor(const QString& maskPath)
{
    const QFileInfo info(maskPath);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty()
        ? maskPath
        : maskPath.left(maskPath.size() - suffix.size() - 1);
    return base + QStringLiteral(".sample.png");
}

} // namespace tessaly
