/*
 * Decodes a PNG of the plain kind into a 32-bit QImage without a second photo-sized buffer. The
 * chunks are walked once with every checksum checked, the header is read and the IDAT bodies are
 * gathered. The zlib stream is inflated by libdeflate into the tail of one allocation from
 * newImage(). Each row is then unfiltered against the row above and widened into ARGB words at the
 * head of that same memory. A departure from the plain kind at any step gives a null image.
 */
#include "app/plainpng.h"

#include "app/imagedecoding.h"
#include "app/photomemory.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace tessaly {

namespace {

constexpr uchar Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t bigEndian32(const uchar* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8
        | std::uint32_t(p[3]);
}

bool isType(const uchar* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Chunks that leave the pixels of Qt's reading as stored in the file: text,
// resolution, time. A transparency key, palette, gamma, colour profile or
// anything unknown sends the file to Qt's reader.
bool leavesPixelsAlone(const uchar* type)
{
    for (const char* name : {"tEXt", "zTXt", "iTXt", "pHYs", "tIME"})
        if (isType(type, name))
            return true;
    return false;
}

// Set by readHeader() only when it succeeds: both sides then lie between 1 and a million, and
// their product is at most MaxImagePixels.
struct Header {
    int width = 0;
    int height = 0;
    int channels = 0; ///< 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
};

// Accepts only a 13-byte body with 8-bit samples, method 0 for compression, filter and interlace,
// and colour type 0, 2, 4 or 6; palette images and every other depth fail. channels is also the
// byte step that unfilter() uses.
bool readHeader(const uchar* data, std::uint32_t length, Header& header)
{
    if (length != 13)
        return false;
    const std::uint32_t width = bigEndian32(data);
    const std::uint32_t height = bigEndian32(data + 4);
    const int depth = data[8], colourType = data[9];
    // Qt's reader keeps libpng's limit of a million pixels a side.
    if (width == 0 || height == 0 || width > 1000000u || height > 1000000u)
        return false;
    // Computed in 64 bits, since two sides of a million each would overflow 32.
    if (qint64(width) * height > MaxImagePixels)
        return false;
    if (depth != 8 || data[10] != 0 || data[11] != 0 || data[12] != 0) // compression, filter, interlace
        return false;
    switch (colourType) {
    case 0: header.channels = 1; break;
    case 4: header.channels = 2; break;
    case 2: header.channels = 3; break;
    case 6: header.channels = 4; break;
    default: return false;
    }
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    return true;
}

// The Paeth predictor picks whichever of left a, above b and upper left c is nearest a + b - c,
// with ties going to a and then b. For a=10, b=20, c=15: p=15, the distances are 5, 5 and 0, so c
// is chosen.
int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Undoes the filter of one row in place; @p prior is the row above, unfiltered
// (zeros for the first). False for an unknown filter type.
bool unfilter(int type, uchar* row, const uchar* prior, std::size_t length, int step)
{
    const auto s = static_cast<std::size_t>(step);
    switch (type) {
    case 0:
        return true;
    case 1:
        for (std::size_t i = s; i < length; ++i)
            row[i] = uchar(row[i] + row[i - s]);
        return true;
    case 2:
        for (std::size_t i = 0; i < length; ++i)
            row[i] = uchar(row[i] + prior[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < s; ++i)
            row[i] = uchar(row[i] + prior[i] / 2);
        for (std::size_t i = s; i < length; ++i)
            row[i] = uchar(row[i] + (row[i - s] + prior[i]) / 2);
        return true;
    case 4:
        for (std::size_t i = 0; i < s; ++i)
            row[i] = uchar(row[i] + prior[i]); // left and upper left are 0
        for (std::size_t i = s; i < length; ++i)
            row[i] = uchar(row[i] + paeth(row[i - s], prior[i], prior[i - s]));
        return true;
    default:
        return false;
    }
}

// Widens one unfiltered row into Qt's 0xAARRGGBB words. Multiplying a grey sample by 0x010101
// copies it into red, green and blue, so 0x80 gives 0xff808080. Kinds without alpha get 0xff, and
// alpha is copied as stored.
void toWords(const uchar* row, std::uint32_t* out, int width, int channels)
{
    switch (channels) {
    case 1:
        for (int x = 0; x < width; ++x)
            out[x] = 0xff000000u | std::uint32_t(row[x]) * 0x010101u;
        break;
    case 2:
        for (int x = 0; x < width; ++x)
            out[x] = std::uint32_t(row[2 * x + 1]) << 24 | std::uint32_t(row[2 * x]) * 0x010101u;
        break;
    case 3:
        for (int x = 0; x < width; ++x)
            out[x] = 0xff000000u | std::uint32_t(row[3 * x]) << 16
                | std::uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
        break;
    default:
        for (int x = 0; x < width; ++x)
            out[x] = std::uint32_t(row[4 * x + 3]) << 24 | std::uint32_t(row[4 * x]) << 16
                | std::uint32_t(row[4 * x + 1]) << 8 | row[4 * x + 2];
        break;
    }
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Cleanup function for the returned QImage: deletes the taller storage image whose memory it
// borrows.
void releaseStorage(void* storage)
{
    delete static_cast<QImage*>(storage);
}

} // namespace

QImage readPlainPng(const uchar* data, std::size_t size)
{
    if (size < sizeof Signature || std::memcmp(data, Signature, sizeof Signature) != 0)
        return {};

    // The chunks: the header first, the image data in one unbroken series,
    // the end last, every checksum right.
    Header header;
    std::vector<std::pair<const uchar*, std::size_t>> parts;
    bool headerSeen = false, dataEnded = false, ended = false;
    std::size_t at = sizeof Signature;
    // Each chunk is a 4-byte length, a 4-byte type, the body and a 4-byte CRC over type and body,
    // hence the 12 bytes beyond the body. A second IHDR or a PLTE fails like any unlisted chunk.
    // Bytes after IEND are never looked at.
    while (!ended) {
        // Checked first, so size - at - 12 below cannot wrap.
        if (size - at < 12)
            return {};
        const std::uint32_t length = bigEndian32(data + at);
        if (length > 0x7fffffffu || length > size - at - 12)
            return {};
        const uchar* type = data + at + 4;
        const uchar* body = type + 4;
        if (libdeflate_crc32(0, type, length + 4) != bigEndian32(body + length))
            return {};
        if (!headerSeen) {
            if (!isType(type, "IHDR") || !readHeader(body, length, header))
                return {};
            headerSeen = true;
        } else if (isType(type, "IDAT")) {
            if (dataEnded)
                return {};
            parts.emplace_back(body, length);
        } else {
            // Only chunks after some IDAT close the data, so text before the first IDAT is fine.
            if (!parts.empty())
                dataEnded = true;
            if (isType(type, "IEND"))
                ended = true;
            else if (!leavesPixelsAlone(type))
                return {};
        }
        at += std::size_t(length) + 12;
    }
    if (parts.empty())
        return {};

    // A single IDAT is inflated straight from the file's bytes; several are copied into one
    // buffer, because the zlib stream may be split anywhere between them.
    std::vector<uchar> joined;
    const uchar* stream = parts.front().first;
    std::size_t streamLength = parts.front().second;
    if (parts.size() > 1) {
        for (const auto& part : parts)
            joined.insert(joined.end(), part.first, part.first + part.second);
        stream = joined.data();
        streamLength = joined.size();
    }

    // The filtered rows are inflated into the tail of the image's own memory
    // and turned into words from the top down: row y's words never reach
    // past the start of row y + 1's bytes, so no second photo-sized buffer
    // is needed.
    const int width = header.width, height = header.height, channels = header.channels;
    // RGBA's filtered data is one byte a row larger than its words, so extra rows are allocated.
    // Width and height 1000 give 4 001 000 filtered bytes, 1001 rows of 4000 and packed starting
    // 3000 bytes in. Row y + 1's bytes then begin at 3000 + (y + 1) × 4001, past the end of row
    // y's words at (y + 1) × 4000.
    const std::size_t rowBytes = std::size_t(width) * std::size_t(channels);
    const std::size_t filtered = (rowBytes + 1) * std::size_t(height);
    const std::size_t wordsPerRow = std::size_t(width) * 4;
    const std::size_t needed = std::max(filtered, wordsPerRow * std::size_t(height));
    const std::size_t storageRows = (needed + wordsPerRow - 1) / wordsPerRow;
    if (storageRows > std::size_t(0x7fffffff))
        return {};
    auto storage = std::make_unique<QImage>(
        newImage(QSize(width, static_cast<int>(storageRows)), QImage::Format_ARGB32));
    // The in-place layout assumes rows exactly wordsPerRow apart.
    if (storage->isNull() || std::size_t(storage->bytesPerLine()) != wordsPerRow)
        return {};
    uchar* base = storage->bits();
    uchar* packed = base + (storageRows * wordsPerRow - filtered);

    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor)
        return {};
    std::size_t consumed = 0;
    // With no actual-size pointer, libdeflate fails unless exactly filtered bytes come out.
    // Requiring consumed to equal the stream length also refuses bytes after the zlib stream.
    if (libdeflate_zlib_decompress_ex(decompressor.get(), stream, streamLength, packed, filtered,
                                      &consumed, nullptr)
            != LIBDEFLATE_SUCCESS
        || consumed != streamLength)
        return {};

    // Each row is copied out before unfiltering because its words may overwrite its own bytes.
    // prior starts as zeros for the first row and, after each swap, holds the previous row
    // unfiltered.
    std::vector<uchar> current(rowBytes), prior(rowBytes, 0);
    for (int y = 0; y < height; ++y) {
        const uchar* source = packed + std::size_t(y) * (rowBytes + 1);
        std::memcpy(current.data(), source + 1, rowBytes);
        if (!unfilter(source[0], current.data(), prior.data(), rowBytes, channels))
            return {};
        toWords(current.data(), reinterpret_cast<std::uint32_t*>(base + std::size_t(y) * wordsPerRow), width,
                channels);
        current.swap(prior);
    }

    const QImage::Format format =
        channels % 2 == 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    // The result shows only the first height rows of the storage. If it comes out null, storage
    // still owns the memory and frees it on return.
    QImage image(base, width, height, static_cast<int>(wordsPerRow), format, releaseStorage,
                 storage.get());
    if (!image.isNull())
        storage.release(); // the image owns its storage now
    return image;
}

} // namespace tessaly
