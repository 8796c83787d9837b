/*
 * Builds, inspects and re-pages TIFF files held in memory, with libtiff reading and writing
 * through callbacks on a MemoryFile instead of a disk file. openMemory wires those callbacks and
 * an error handler into one MemoryFile, which must outlive the TIFF handle. encodeTiff picks a
 * PixelLayout with layoutFor and a compression with compressionFor, then writeTiff emits tags and
 * rows; tiffLayoutOf reads only header fields and counts directories. withOtherPages works without
 * libtiff: it appends a source file behind a new first page and, through TiffBytes, shifts every
 * offset in the copied directories by the append position.
 */
#include "app/tifffile.h"

#include <QColorSpace>
#include <QVector>
#include <QtEndian>

#include <tiffio.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace tessaly {

namespace {

/// A TIFF file in memory for libtiff's client I/O: read from @c data, or
/// written into @c out. Owned by the function that opens the TIFF.
struct MemoryFile {
    // Set only when reading; when it is null, readMemory reads back from out, the buffer being
    // written.
    const uchar* data = nullptr; // reading
    QByteArray* out = nullptr;   // writing
    // Logical end of the file: the base for SEEK_END, what sizeOfMemory reports, and the length
    // encodeTiff truncates its output to.
    qint64 size = 0;
    qint64 pos = 0;
    // Filled by noteError with the first libtiff error only; later errors are dropped so the
    // earliest reason survives.
    QString firstError;
};

// Copies min(left, length) bytes, clamped at zero; e.g. size 100, pos 90, length 16 copies 10 and
// leaves pos at 100, while a pos past size copies nothing and still returns 0.
tmsize_t readMemory(thandle_t handle, void* buffer, tmsize_t length)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const qint64 left = file->size - file->pos;
    const qint64 count = qMax<qint64>(0, qMin<qint64>(left, length));
    const uchar* from = file->data ? file->data : reinterpret_cast<const uchar*>(file->out->constData());
    if (count > 0)
        std::memcpy(buffer, from + file->pos, std::size_t(count));
    file->pos += count;
    return tmsize_t(count);
}

// Grows out so that pos + length fits; e.g. pos 10, length 20 on a 12-byte buffer resizes it to 30
// before copying. Fails with -1 in read mode, on a negative length, or past QByteArray's int size.
tmsize_t writeMemory(thandle_t handle, void* buffer, tmsize_t length)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (!file->out || length < 0)
        return -1;
    const qint64 end = file->pos + length;
    if (end > INT_MAX)
        return -1; // QByteArray's limit
    if (end > file->out->size())
        file->out->resize(int(end));
    std::memcpy(file->out->data() + file->pos, buffer, std::size_t(length));
    file->pos = end;
    file->size = qMax(file->size, end);
    return length;
}

// Any whence other than SEEK_CUR or SEEK_END is taken as SEEK_SET (base 0). In read mode pos may
// go past size, and readMemory then returns 0 bytes.
toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = file->pos;
    else if (whence == SEEK_END)
        base = file->size;
    const qint64 to = base + qint64(offset);
    if (to < 0)
        return toff_t(-1);
    // libtiff seeks past the end before it writes there.
    if (file->out && to > file->out->size()) {
        if (to > INT_MAX)
            return toff_t(-1);
        file->out->resize(int(to));
        file->size = to;
    }
    file->pos = to;
    return toff_t(to);
}

// The MemoryFile and its buffer belong to the caller, so closing releases nothing.
int closeMemory(thandle_t)
{
    return 0;
}

toff_t sizeOfMemory(thandle_t handle)
{
    return toff_t(static_cast<MemoryFile*>(handle)->size);
}

// Returning 0 refuses mapping, so libtiff reads every byte through readMemory.
int mapMemory(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapMemory(thandle_t, void*, toff_t) {}

// libtiff's errors and warnings: the first error is kept as the reason,
// nothing is printed.
int noteError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    // user is the MemoryFile registered in openMemory, so errors land on the file being opened; a
    // message longer than the 512-byte buffer is cut by vsnprintf.
    auto* file = static_cast<MemoryFile*>(user);
    if (file->firstError.isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        file->firstError = QString::fromLocal8Bit(text);
    }
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The handlers are bound through open options per TIFF handle rather than globally, so concurrent
// files keep their own firstError; the options are freed once the handle exists.
TIFF* openMemory(MemoryFile& file, const char* mode)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, noteError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, &file);
    TIFF* tiff = TIFFClientOpenExt("memory", mode, &file, readMemory, writeMemory, seekMemory,
                                   closeMemory, sizeOfMemory, mapMemory, unmapMemory, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

// How the pixels of an image go into the file.
struct PixelLayout {
    // Scan lines whose bytes are passed to TIFFWriteScanline as they are (or, with dropFourth,
    // repacked).
    QImage rows;         // the image in the memory layout of a TIFF row
    int bitsPerSample = 8;
    int samples = 3;
    int photometric = PHOTOMETRIC_RGB;
    bool alpha = false;  // the last sample is unassociated alpha
    bool dropFourth = false; // rows hold a fourth 16-bit sample that is not written
    QVector<QRgb> palette;
};

// Chooses the TIFF photometric interpretation and sample layout that store the image's pixels
// without loss where a direct form exists, converting the image only when its Qt format does not
// match a TIFF row.
PixelLayout layoutFor(const QImage& image)
{
    PixelLayout layout;
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
        // Format_Mono keeps the most significant bit first, the bit order libtiff writes by
        // default; MonoLSB is converted to it.
        layout.rows = image.convertToFormat(QImage::Format_Mono);
        layout.bitsPerSample = 1;
        layout.samples = 1;
        const QVector<QRgb> table = layout.rows.colorTable();
        const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
        // Alpha is forced opaque before comparing, so a table {black, white} gives MinIsBlack and
        // {white, black} gives MinIsWhite; any other two colours are written as a 1-bit palette.
        if (table.size() == 2 && (table[0] | 0xFF000000) == black && (table[1] | 0xFF000000) == white)
            layout.photometric = PHOTOMETRIC_MINISBLACK;
        else if (table.size() == 2 && (table[0] | 0xFF000000) == white
                 && (table[1] | 0xFF000000) == black)
            layout.photometric = PHOTOMETRIC_MINISWHITE;
        else {
            layout.photometric = PHOTOMETRIC_PALETTE;
            layout.palette = table;
        }
        return layout;
    }
    case QImage::Format_Indexed8:
        layout.rows = image;
        layout.samples = 1;
        layout.photometric = PHOTOMETRIC_PALETTE;
        layout.palette = image.colorTable();
        return layout;
    case QImage::Format_Grayscale8:
        layout.rows = image;
        layout.samples = 1;
        layout.photometric = PHOTOMETRIC_MINISBLACK;
        return layout;
    case QImage::Format_Grayscale16:
        layout.rows = image;
        layout.bitsPerSample = 16;
        layout.samples = 1;
        layout.photometric = PHOTOMETRIC_MINISBLACK;
        return layout;
    // 16-bit and 10-bit-per-channel formats become 16-bit RGB; without alpha, RGBX64 still holds
    // four samples per pixel, hence dropFourth.
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_BGR30:
    case QImage::Format_RGB30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_A2RGB30_Premultiplied:
        layout.bitsPerSample = 16;
        layout.alpha = image.hasAlphaChannel();
        layout.samples = layout.alpha ? 4 : 3;
        layout.rows = image.convertToFormat(layout.alpha ? QImage::Format_RGBA64
                                                         : QImage::Format_RGBX64);
        layout.dropFourth = !layout.alpha;
        return layout;
    // Every other format, including 32-bit and 8-bit RGB ones, is written as 8-bit RGB or RGBA.
    default:
        layout.alpha = image.hasAlphaChannel();
        layout.samples = layout.alpha ? 4 : 3;
        layout.rows = image.convertToFormat(layout.alpha ? QImage::Format_RGBA8888
                                                         : QImage::Format_RGB888);
        return layout;
    }
}

// The compression written for @p wanted: the same, when libtiff can write
// it for these pixels; LZW otherwise.
int compressionFor(int wanted, const PixelLayout& layout)
{
    // A 1-bit palette image is not bilevel here, so it never gets fax compression.
    const bool bilevel = layout.bitsPerSample == 1 && layout.photometric != PHOTOMETRIC_PALETTE;
    switch (wanted) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD:
        break;
    case COMPRESSION_OJPEG: // the old JPEG form cannot be written: its successor
        wanted = COMPRESSION_JPEG;
        Q_FALLTHROUGH();
    case COMPRESSION_JPEG:
        // Only 8-bit grey or RGB without alpha can be JPEG; a palette, 1-bit, 16-bit or alpha
        // layout falls back to LZW.
        if (layout.bitsPerSample != 8 || layout.photometric == PHOTOMETRIC_PALETTE || layout.alpha)
            return COMPRESSION_LZW;
        break;
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        if (!bilevel)
            return COMPRESSION_LZW;
        break;
    default:
        return COMPRESSION_LZW;
    }
    // Even a suitable codec gives LZW when this libtiff build lacks it, e.g. ZSTD in a build
    // without it.
    return TIFFIsCODECConfigured(uint16_t(wanted)) ? wanted : COMPRESSION_LZW;
}

// The six core tags must all be set or the write fails at once; the results of the optional tags
// set after them are not checked.
bool writeTiff(TIFF* tiff, const QImage& image, const PixelLayout& layout, int compression,
               int jpegQuality)
{
    const auto width = uint32_t(image.width());
    const auto height = uint32_t(image.height());
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width)
        && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height)
        && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(layout.bitsPerSample))
        && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(layout.samples))
        && TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG))
        && TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(compression));
    if (!ok)
        return false;
    if (layout.alpha) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    if (compression == COMPRESSION_JPEG) {
        // Colour goes in as RGB and is stored as subsampled YCbCr, as JPEG
        // files are.
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, qBound(1, jpegQuality, 100));
        if (layout.photometric == PHOTOMETRIC_RGB) {
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_YCBCR));
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        } else {
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(layout.photometric));
        }
    } else {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(layout.photometric));
    }
    // TIFF's ColorMap needs exactly 2^bits entries per channel (2 or 256); entries past the
    // image's table stay black, and 8-bit channels widen by 257 so 255 maps to 65535.
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        const int entries = 1 << layout.bitsPerSample;
        std::vector<uint16_t> red(std::size_t(entries), 0), green(red), blue(red);
        for (int i = 0; i < entries && i < layout.palette.size(); ++i) {
            const QRgb c = layout.palette[i];
            red[std::size_t(i)] = uint16_t(qRed(c) * 257);
            green[std::size_t(i)] = uint16_t(qGreen(c) * 257);
            blue[std::size_t(i)] = uint16_t(qBlue(c) * 257);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // Passing 0 lets libtiff choose the rows per strip for the current width, samples and
    // compression.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        // Dots per metre times 0.0254 gives dots per inch, e.g. 3780 becomes about 96.
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(image.dotsPerMeterX() * 0.0254));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(image.dotsPerMeterY() * 0.0254));
    }
    const QByteArray icc = image.colorSpace().iccProfile();
    if (!icc.isEmpty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());

    // Six bytes per pixel: the three 16-bit samples kept when the fourth is dropped.
    std::vector<uchar> row;
    if (layout.dropFourth)
        row.resize(std::size_t(width) * 6);
    for (uint32_t y = 0; y < height; ++y) {
        const uchar* line = layout.rows.constScanLine(int(y));
        void* out = const_cast<uchar*>(line); // libtiff's encoders may change the buffer
        std::vector<uchar> copy;
        if (layout.dropFourth) {
            const auto* in = reinterpret_cast<const quint16*>(line);
            auto* to = reinterpret_cast<quint16*>(row.data());
            // Each RGBX64 pixel is R, G, B, X as 16-bit values; the input advances by four samples
            // and the output by three.
            for (uint32_t x = 0; x < width; ++x, in += 4, to += 3) {
                to[0] = in[0];
                to[1] = in[1];
                to[2] = in[2];
            }
            out = row.data();
        } else {
            copy.assign(line, line + layout.rows.bytesPerLine());
            out = copy.data();
        }
        // Rows are written in order from 0, one call each, with sample plane 0 as the planar
        // configuration is contiguous.
        if (TIFFWriteScanline(tiff, out, y, 0) < 0)
            return false;
    }
    return TIFFWriteDirectory(tiff) != 0;
}

} // namespace

// Reads header fields only; on any open failure the default layout with valid false is returned.
// Opening with "rm" makes libtiff skip mapMemory.
TiffLayout tiffLayoutOf(const uchar* data, qint64 size)
{
    TiffLayout layout;
    MemoryFile file;
    file.data = data;
    file.size = size;
    TIFF* tiff = openMemory(file, "rm");
    if (!tiff)
        return layout;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t bits = 1, samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    // Defaults cover missing tags, e.g. an RGB file with 8 bits per sample gives 8 * 3 = 24.
    layout.bitsPerPixel = int(bits) * int(samples);
    layout.valid = true;
    layout.compression = compression;
    layout.bigEndian = TIFFIsBigEndian(tiff) != 0;
    // Pages are the directories libtiff can read as images, one after the
    // other; a chain of broken ones (a hostile file can link thousands) ends
    // the count at the first.
    layout.pageCount = 1;
    // The first directory counts as page 1; each successful TIFFReadDirectory adds one, up to
    // MaxTiffPages.
    while (layout.pageCount < MaxTiffPages && TIFFReadDirectory(tiff))
        ++layout.pageCount;
    TIFFClose(tiff);
    return layout;
}

QByteArray encodeTiff(const QImage& image, int compression, int jpegQuality, QString* error,
                      bool bigEndian, int pageCount)
{
    QByteArray bytes;
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("no image to write");
        return bytes;
    }
    const PixelLayout layout = layoutFor(image);
    MemoryFile file;
    file.out = &bytes;
    // The mode's "b" or "l" fixes the byte order of the new file, which withOtherPages later
    // requires to match the source's.
    TIFF* tiff = openMemory(file, bigEndian ? "wmb" : "wml");
    if (tiff && pageCount > 1) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        // PageNumber is a pair of 16-bit values, so the total is capped at 65535; page 0 marks
        // this image as the first.
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(0), uint16_t(qMin(pageCount, 65535)));
    }
    bool ok = tiff && writeTiff(tiff, image, layout, compressionFor(compression, layout),
                                jpegQuality);
    if (tiff) {
        // TIFFFlush runs first in the expression, so it happens even after a failed write.
        ok = TIFFFlush(tiff) && ok;
        TIFFClose(tiff);
    }
    if (!ok) {
        if (error)
            *error = file.firstError.isEmpty() ? QStringLiteral("TIFF encoder failed")
                                               : file.firstError;
        return QByteArray();
    }
    // Drops any bytes beyond the logical end recorded in file.size.
    bytes.truncate(int(file.size));
    return bytes;
}

namespace {

/// Reads and patches the numbers of a classic TIFF file in its byte order.
class TiffBytes {
public:
    // Holds a reference: the array must outlive this object. The reads do no bounds checks, so
    // callers test has() first.
    TiffBytes(const QByteArray& bytes, bool bigEndian)
        : bytes_(bytes)
        , big_(bigEndian)
    {
    }

    bool has(qint64 at, qint64 length) const
    {
        // True when bytes [at, at + length) lie inside the array; negative positions or lengths
        // are rejected.
        return at >= 0 && length >= 0 && at + length <= bytes_.size();
    }
    quint16 u16(qint64 at) const
    {
        const auto* p = reinterpret_cast<const uchar*>(bytes_.constData() + at);
        return big_ ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    }
    quint32 u32(qint64 at) const
    {
        const auto* p = reinterpret_cast<const uchar*>(bytes_.constData() + at);
        return big_ ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }
    // Writes into another array in this file's byte order; out must already reach at + 2 bytes.
    void put16(QByteArray& out, qint64 at, quint16 value) const
    {
        auto* p = reinterpret_cast<uchar*>(out.data() + at);
        big_ ? qToBigEndian(value, p) : qToLittleEndian(value, p);
    }
    void put32(QByteArray& out, qint64 at, quint32 value) const
    {
        auto* p = reinterpret_cast<uchar*>(out.data() + at);
        big_ ? qToBigEndian(value, p) : qToLittleEndian(value, p);
    }

private:
    const QByteArray& bytes_;
    bool big_;
};

// Bytes of one value of a TIFF field type; 0 for types a classic file does
// not have.
int typeSize(quint16 type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1; // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                 // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4; // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;       // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
    }
}

// Tags whose values are offsets of data in the file.
bool isDataOffsetTag(quint16 tag)
{
    return tag == 273 || tag == 288 || tag == 324 // strips, free space, tiles
        || tag == 513 || tag == 519 || tag == 520 || tag == 521; // old-style JPEG
}

// Tags whose values are offsets of further directories.
bool isDirectoryTag(quint16 tag, quint16 type)
{
    return type == 13 || tag == 330 || tag == 34665 || tag == 34853 || tag == 40965;
}

// The byte order of a classic TIFF file's header; false when it is none.
bool classicOrder(const QByteArray& bytes, bool* bigEndian)
{
    // A classic header is 8 bytes: the byte-order mark, the number 42 and the first directory's
    // offset; BigTIFF's 43 is rejected here.
    if (bytes.size() < 8)
        return false;
    if (bytes.startsWith("II"))
        *bigEndian = false;
    else if (bytes.startsWith("MM"))
        *bigEndian = true;
    else
        return false;
    return TiffBytes(bytes, *bigEndian).u16(2) == 42;
}

} // namespace

QByteArray withOtherPages(const QByteArray& firstPage, const QByteArray& source, QString* error,
                          int* previewsLeftOut)
{
    if (previewsLeftOut)
        *previewsLeftOut = 0;
    // Every failure sets the reason (when asked) and returns an empty array.
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    bool big = false;
    bool firstBig = false;
    if (!classicOrder(source, &big))
        return fail(QStringLiteral("the TIFF file's other pages cannot be copied (not a classic TIFF file)"));
    if (!classicOrder(firstPage, &firstBig) || firstBig != big)
        return fail(QStringLiteral("the new first page does not match the TIFF file's byte order"));
    const TiffBytes in(source, big);
    const TiffBytes head(firstPage, big);

    // The new first page's directory must end the chain.
    const quint32 newFirst = head.u32(4);
    // A directory is a 2-byte entry count, 12-byte entries and a 4-byte offset of the next; e.g.
    // 10 entries at offset 8 put the next-offset at 8 + 2 + 120 = 130.
    if (!head.has(newFirst, 2) || !head.has(newFirst + 2 + 12 * qint64(head.u16(newFirst)), 4))
        return fail(QStringLiteral("the new first page is malformed"));
    const qint64 newNextAt = newFirst + 2 + 12 * qint64(head.u16(newFirst));
    if (head.u32(newNextAt) != 0)
        return fail(QStringLiteral("the new first page is followed by another image"));

    const quint32 oldFirst = in.u32(4);
    if (!in.has(oldFirst, 2) || !in.has(oldFirst + 2 + 12 * qint64(in.u16(oldFirst)), 4))
        return fail(QStringLiteral("the TIFF file's first directory is malformed"));
    // With no second directory the source has no other pages, and the new first page is returned
    // alone.
    const quint32 second = in.u32(oldFirst + 2 + 12 * qint64(in.u16(oldFirst)));
    if (second == 0)
        return firstPage;

    // The source follows the new page whole, on a word boundary; its first
    // page's directory and data stay in it unreferenced.
    QByteArray out = firstPage;
    // Pads to a multiple of 4 so that shifted word offsets stay aligned.
    while (out.size() % 4)
        out.append('\0');
    const qint64 base = out.size();
    // Both limits apply: offsets are 32-bit and a QByteArray's size is an int.
    if (base + source.size() > qint64(0xFFFFFFFFu) || base + source.size() > INT_MAX)
        return fail(QStringLiteral("the TIFF file would grow past 4 GiB with its pages"));
    out += source;
    // An offset o in source becomes o + base in out; e.g. with base 1000 a strip at 500 moves to
    // 1500.
    const auto moved = [base](quint32 offset) { return quint32(offset + base); };

    // The pages: the chain of directories from the second on. A reduced
    // copy of a page (a preview, NewSubfileType bit 0) is left out: it
    // would still show what the first page showed before the fill.
    std::vector<quint32> pending;
    std::set<quint32> seen;
    qint64 linkAt = newNextAt; // in out: where the next page's offset goes
    for (quint32 page = second; page != 0;) {
        // A directory that does not fit, or one already visited (a loop in the chain), ends the
        // page chain.
        if (!in.has(page, 2) || !in.has(page + 2 + 12 * qint64(in.u16(page)), 4)
            || !seen.insert(page).second)
            break; // past the end, or round again: no further page
        if (seen.size() > quint32(MaxTiffPages))
            return fail(QStringLiteral("the TIFF file has too many pages"));
        const int entries = in.u16(page);
        bool reduced = false;
        for (int i = 0; i < entries; ++i) {
            const qint64 entry = page + 2 + 12 * qint64(i);
            // NewSubfileType with one value, SHORT or LONG, stored inline; reading two bytes at
            // entry + 8 gets a SHORT right in either byte order.
            if (in.u16(entry) == 254 && in.u32(entry + 4) == 1)
                reduced = (in.u16(entry + 2) == 3 ? in.u16(entry + 8) : in.u32(entry + 8)) & 1u;
        }
        const qint64 nextAt = page + 2 + 12 * qint64(entries);
        if (reduced) {
            if (previewsLeftOut)
                ++*previewsLeftOut;
        } else {
            // Points the previous link at this page's moved directory, then makes this page's own
            // next-offset the link to fill.
            head.put32(out, linkAt, moved(page));
            linkAt = base + nextAt;
            pending.push_back(page);
        }
        page = in.u32(nextAt);
    }
    // Ends the chain after the last kept page, so previews at its tail are dropped too.
    head.put32(out, linkAt, 0);
    // Pages already have their next-offset set by the loop above; it must not be rewritten below.
    std::set<quint32> pages(pending.begin(), pending.end());
    seen.clear();
    // Directories may overlap in a hostile file: the fields looked at are
    // counted, so that the copy takes at most a fraction of a second.
    qint64 fieldsLeft = 4000000;
    // Walks pages, sub-directories and the chains they start, depth first; each is patched once in
    // out even if several offsets point to it.
    while (!pending.empty()) {
        const quint32 ifd = pending.back();
        pending.pop_back();
        if (!seen.insert(ifd).second)
            continue;
        if (seen.size() > 100000)
            return fail(QStringLiteral("the TIFF file has too many directories"));
        if (!in.has(ifd, 2))
            return fail(QStringLiteral("a directory of the TIFF file lies outside it"));
        const int entries = in.u16(ifd);
        const qint64 nextAt = ifd + 2 + 12 * qint64(entries);
        if (!in.has(nextAt, 4))
            return fail(QStringLiteral("a directory of the TIFF file lies outside it"));
        fieldsLeft -= entries;
        if (fieldsLeft < 0)
            return fail(QStringLiteral("the TIFF file's directories hold too many fields"));
        for (int i = 0; i < entries; ++i) {
            const qint64 entry = ifd + 2 + 12 * qint64(i);
            const quint16 tag = in.u16(entry);
            const quint16 type = in.u16(entry + 2);
            const quint32 count = in.u32(entry + 4);
            const int size = typeSize(type);
            if (size == 0)
                return fail(QStringLiteral("a page of the TIFF file has a field of unknown type %1").arg(type));
            const qint64 length = qint64(size) * count;
            qint64 valueAt = entry + 8;
            // Values longer than 4 bytes live elsewhere, so the entry holds their offset and that
            // offset is moved; e.g. three SHORTs are 6 bytes.
            if (length > 4) {
                valueAt = in.u32(entry + 8);
                if (!in.has(valueAt, length))
                    return fail(QStringLiteral("a field of the TIFF file lies outside it"));
                in.put32(out, base + entry + 8, moved(quint32(valueAt)));
            }
            const bool data = isDataOffsetTag(tag);
            const bool directory = isDirectoryTag(tag, type);
            if (!data && !directory)
                continue;
            // Offsets of data or directories must be SHORT, LONG or IFD; any other type cannot be
            // moved safely here.
            if (type != 3 && type != 4 && type != 13)
                return fail(QStringLiteral("a page of the TIFF file has offsets of type %1").arg(type));
            for (quint32 k = 0; k < count; ++k) {
                const qint64 at = valueAt + qint64(k) * size;
                const quint32 value = type == 3 ? in.u16(at) : in.u32(at);
                if (type == 3) {
                    // A SHORT offset must still fit 16 bits after the shift, e.g. 65000 plus a
                    // base of 1000 does not.
                    if (moved(value) > 0xFFFFu)
                        return fail(QStringLiteral("a page's offsets are too short to be moved"));
                    in.put16(out, base + at, quint16(moved(value)));
                } else {
                    in.put32(out, base + at, moved(value));
                }
                // A zero directory offset means none, so it is not followed.
                if (directory && value != 0)
                    pending.push_back(value);
            }
        }
        // The pages were linked above; a sub-directory's chain is moved, and
        // a link past the end leads nowhere (libtiff reads nothing there).
        if (pages.count(ifd))
            continue;
        const quint32 next = in.u32(nextAt);
        // A next-offset outside the source becomes 0 in out; one inside it is moved and its
        // directory queued.
        if (next != 0 && !in.has(next, 2)) {
            in.put32(out, base + nextAt, 0);
        } else if (next != 0) {
            in.put32(out, base + nextAt, moved(next));
            pending.push_back(next);
        }
    }
    return out;
}

} // namespace tessaly
