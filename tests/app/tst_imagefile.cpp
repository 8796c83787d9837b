/*
 * Tests the application's image reading and saving: loadImage, readImageFile, saveImage,
 * writeRefusal and the messages they give, on files made in a fresh temporary folder for each
 * test. Helpers draw a four-colour scene, store it as a camera would under each Exif orientation,
 * write it with exiv2 metadata, and read results back through Qt, exiv2 and libtiff to compare. A
 * typical test writes a source, loads it, hands the image and the filled ExifMetadata (and, where
 * the format is kept, the StoredFormat) to saveImage, then inspects the output file. Tests that
 * change process-wide state (a mounted tmpfs, the file size limit, the umask, libtiff's error
 * handler) undo it or leave it harmless before the next test.
 */
#include "app/imagefile.h"
#include "app/photomemory.h"
#include "app/tifffile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QImageWriter>
#include <QtTest>

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

#include <tiffio.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly;

namespace {

// The upright scene: four flat quadrants of distinct colours, so that every
// turn and mirror gives a different picture even after JPEG compression.
const QSize sceneSize(64, 48);
// Every pair of quadrant colours differs by at least 160 in some channel (top right against bottom
// left in green), far beyond the tolerance of 24 used by differences(), so a wrong turn is always
// caught.
const QRgb topLeft = qRgb(220, 30, 30);
const QRgb topRight = qRgb(30, 200, 40);
const QRgb bottomLeft = qRgb(30, 40, 220);
const QRgb bottomRight = qRgb(240, 240, 240);

// The quadrants split at width / 2 = 32 and height / 2 = 24: pixel (31, 23) is top left, (32, 24)
// bottom right.
QImage scene()
{
    QImage image(sceneSize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool right = x >= image.width() / 2;
            const bool bottom = y >= image.height() / 2;
            image.setPixel(x, y, bottom ? (right ? bottomRight : bottomLeft)
                                        : (right ? topRight : topLeft));
        }
    }
    return image;
}

/*
 * The pixels a camera stores for the upright scene under an Exif orientation,
 * built from the definitions of the values (where the stored 0th row and 0th
 * column appear on screen), independently of QTransform:
 * 2: row 0 is the top, column 0 the right side (mirrored);
 * 3: row 0 is the bottom, column 0 the right side;
 * 4: row 0 is the bottom, column 0 the left side (mirrored);
 * 5: row 0 is the left side, column 0 the top (mirrored);
 * 6: row 0 is the right side, column 0 the top;
 * 7: row 0 is the right side, column 0 the bottom (mirrored);
 * 8: row 0 is the left side, column 0 the bottom.
 */
QImage storedFor(int orientation)
{
    // Works backwards: for each stored pixel (c, r) it picks the scene pixel p that must land
    // there. Case 6 traced: stored (0, 0) takes scene (63, 0) and stored (47, 0) takes scene (63,
    // 47), so stored row 0 is the scene's right column, top first. Values 1, 0, 9, 65535 and the
    // negative markers fall to the default and keep the scene as it is.
    const QImage s = scene();
    const int w = s.width();
    const int h = s.height();
    // Values 5 to 8 swap the sides: the 64 x 48 scene is stored as 48 x 64.
    const bool turned = orientation >= 5 && orientation <= 8;
    QImage stored(turned ? QSize(h, w) : QSize(w, h), QImage::Format_RGB32);
    for (int r = 0; r < stored.height(); ++r) {
        for (int c = 0; c < stored.width(); ++c) {
            QPoint p(c, r);
            switch (orientation) {
            case 2: p = QPoint(w - 1 - c, r); break;
            case 3: p = QPoint(w - 1 - c, h - 1 - r); break;
            case 4: p = QPoint(c, h - 1 - r); break;
            case 5: p = QPoint(r, c); break;
            case 6: p = QPoint(w - 1 - r, c); break;
            case 7: p = QPoint(w - 1 - r, h - 1 - c); break;
            case 8: p = QPoint(r, h - 1 - c); break;
            default: break;
            }
            stored.setPixel(c, r, s.pixel(p));
        }
    }
    return stored;
}

// Empty when @p actual shows @p expected (same size, the colours of each
// quadrant within JPEG tolerance); otherwise what differs.
QString differences(const QImage& actual, const QImage& expected)
{
    // The size is compared first because the sample points below are computed from the actual
    // image and would fall on different quadrants of a differently sized expected image.
    if (actual.size() != expected.size()) {
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width()).arg(actual.height())
            .arg(expected.width()).arg(expected.height());
    }
    QString text;
    // The quarter points are the quadrant centres, for 64 x 48 the pixels (16, 12), (48, 12), (16,
    // 36) and (48, 36), far from the boundaries that JPEG compression blurs.
    for (const QPointF f : {QPointF(0.25, 0.25), QPointF(0.75, 0.25),
                            QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
        const QPoint p(int(f.x() * actual.width()), int(f.y() * actual.height()));
        const QColor a = actual.pixelColor(p);
        const QColor e = expected.pixelColor(p);
        // A channel may drift by up to 24 per quadrant; every failing quadrant is listed, so a
        // wrong turn reports all four.
        if (qAbs(a.red() - e.red()) > 24 || qAbs(a.green() - e.green()) > 24
            || qAbs(a.blue() - e.blue()) > 24)
            text += QStringLiteral("(%1,%2) is %3, expected %4; ")
                        .arg(p.x()).arg(p.y()).arg(a.name(), e.name());
    }
    return text;
}

// Encodes in memory with Qt's writer for the named format; the quality only matters to lossy
// formats. The result of save is not checked here, so callers that depend on the bytes check their
// size.
QByteArray encoded(const QImage& image, const char* format, int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// An empty array when the file cannot be opened, so a comparison against a missing output fails
// instead of crashing.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// exiv2 takes std::string paths; encoding with QFile::encodeName makes names with non-ASCII
// characters reach the same file Qt wrote.
std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Negative, so they never clash with a real Exif value, which is written as an unsigned 16-bit
// number.
enum Orientation { NoOrientation = -2, OrientationWithoutValue = -1 };

struct SourceMetadata {
    // Values 0 and above are written as they are, valid or not; NoOrientation writes no record,
    // OrientationWithoutValue a record with no value.
    int orientation = NoOrientation; // an Exif value, or one of the above
    bool camera = true;              // Make and Model records
    // The thumbnail lands in the Thumbnail group, which loadImage must leave out of the metadata
    // it returns.
    bool thumbnail = true;           // a JPEG thumbnail in IFD1
    // Off by default; the tests that enable it check that none of it reaches an output.
    bool iptcAndXmp = false;         // keywords, a caption and an XMP packet
};

/*
 * Writes @p stored in the format of the path's suffix and adds @p metadata
 * with exiv2, keeping the colour profile the image writer embedded.
 */
bool writeSource(const QString& path, const QImage& stored, const SourceMetadata& metadata = {})
{
    // The null format makes Qt choose the writer from the suffix; exiv2 then reopens the finished
    // file and rewrites it with the metadata.
    if (!stored.save(path, nullptr, 95))
        return false;
    const auto file = Exiv2::ImageFactory::open(nativePath(path));
    file->readMetadata();

    Exiv2::ExifData exif = file->exifData(); // a TIFF file's own structure
    if (metadata.camera) {
        exif["Exif.Image.Make"] = "Tessaly Test Camera";
        exif["Exif.Image.Model"] = "TT-1";
    }
    // The cast keeps 65535 as it is; 0 and 9 are written too, as cameras may write values outside
    // 1 to 8.
    if (metadata.orientation >= 0) {
        exif["Exif.Image.Orientation"] = static_cast<uint16_t>(metadata.orientation);
    } else if (metadata.orientation == OrientationWithoutValue) {
        // An empty UShortValue adds the key with no value at all, which loadTurnsUpright expects
        // back as an empty but non-null string.
        const Exiv2::UShortValue none;
        exif.add(Exiv2::ExifKey("Exif.Image.Orientation"), &none);
    }
    if (metadata.thumbnail) {
        // A quarter-size JPEG: 16 x 12 for the upright sizes, 12 x 16 for turned ones.
        const QByteArray thumbnail = encoded(stored.scaled(stored.size() / 4), "jpg");
        Exiv2::ExifThumb(exif).setJpegThumbnail(
            reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()), thumbnail.size());
    }
    // Nothing reaches the file until writeMetadata below.
    file->setExifData(exif);

    if (metadata.iptcAndXmp) {
        // The keywords use add rather than operator[], so both datasets stay instead of the second
        // replacing the first.
        Exiv2::IptcData iptc;
        Exiv2::StringValue harbour("harbour");
        Exiv2::StringValue ferry("ferry");
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &harbour);
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &ferry);
        iptc["Iptc.Application2.Caption"] = "The morning ferry";
        file->setIptcData(iptc);
        // The XMP repeats "harbour", which saveWritesMetadata must not find anywhere in an output.
        Exiv2::XmpData xmp;
        xmp["Xmp.dc.subject"] = "harbour";
        xmp["Xmp.dc.creator"] = "Test Photographer";
        file->setXmpData(xmp);
    }
    file->writeMetadata();
    return true;
}

// What exiv2 reads back from an output; iccProfile stays empty when the file has none.
struct WrittenMetadata {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    std::string xmpPacket;
    QByteArray iccProfile;
};

WrittenMetadata readMetadata(const QString& path)
{
    const auto file = Exiv2::ImageFactory::open(nativePath(path));
    file->readMetadata();
    // Aggregate initialisation follows the member order of WrittenMetadata; the profile is filled
    // below only when exiv2 finds one.
    WrittenMetadata m{file->exifData(), file->iptcData(), file->xmpData(), file->xmpPacket(), {}};
    if (file->iccProfileDefined())
        m.iccProfile = QByteArray(reinterpret_cast<const char*>(file->iccProfile()->pData_),
                                  static_cast<int>(file->iccProfile()->size_));
    return m;
}

// A null QString marks an absent key, which loadTurnsUpright tells apart from a record present
// without a value.
QString exifValue(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? QString() : QString::fromStdString(it->toString());
}

// Counts the records of the Thumbnail group (IFD1); an output written from loaded metadata must
// have none.
int thumbnailRecords(const Exiv2::ExifData& exif)
{
    int n = 0;
    for (const Exiv2::Exifdatum& datum : exif)
        n += datum.groupName() == "Thumbnail" ? 1 : 0;
    return n;
}

// Every file and folder below @p dir with its size: what a failed save must
// leave unchanged.
QStringList snapshot(const QString& dir)
{
    // Hidden and system entries are included and subfolders walked, so a leftover temporary file
    // changes the list; sizes show a destination truncated or partly rewritten, and sorting makes
    // the order of the walk irrelevant.
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << QStringLiteral("%1 %2").arg(it.filePath()).arg(it.fileInfo().size());
    }
    entries.sort();
    return entries;
}

// Masking with 07777 drops the file-type bits and keeps permissions with setuid, setgid and
// sticky; a failed stat gives 0.
mode_t fileMode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
// 022 savePermissions expects 0666 & ~022 = 0644 for a new file.
mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The zlib stream of the first IDAT chunk of a PNG file.
QByteArray firstIdat(const QByteArray& png)
{
    // After the 8-byte PNG signature each chunk is a big-endian length, a 4-byte type, the data
    // and a 4-byte CRC, hence the header test at pos + 8 and the step of 12 + length. The first
    // chunk, IHDR, has length 13, so the next starts at 8 + 12 + 13 = 33.
    int pos = 8;
    while (pos + 8 <= png.size()) {
        const auto length = static_cast<int>(
            qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(png.constData() + pos)));
        // Only the first IDAT is needed: it holds the zlib header and the first deflate block
        // header that pngCompressionFromQuality reads.
        if (png.mid(pos + 4, 4) == "IDAT")
            return png.mid(pos + 8, length);
        pos += 12 + length;
    }
    return QByteArray();
}

// Large and incompressible: its encoding does not fit in 64 KiB.
QImage noise(int side)
{
    // The fixed seed gives the same pixels on every run; OR-ing 0xff000000 keeps them opaque.
    // Random pixels hardly compress, which failedOverwriteKeepsOriginal checks for a 400 x 400
    // image.
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

// What libtiff makes of a TIFF file: every directory is read as an image.
struct TiffCheck {
    // Empty also requires that libtiff reported no error at all, not only that each page decoded.
    QString error; // empty when every page decodes
    int pages = 0;
    // Read with TIFFGetFieldDefaulted, so a page without the tag reports the TIFF default instead
    // of 0.
    int compression = 0; // of the first page
    int bitsPerSample = 0;
    int samples = 0;
};

// libtiff's error handler is a process-wide callback with no user data, so the text is kept in
// this global; checkTiff clears it before each check.
QString tiffErrorText;

// Keeps only the first message, truncated to 511 characters by vsnprintf, so the reported text is
// the earliest error.
void recordTiffError(const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (tiffErrorText.isEmpty())
        tiffErrorText = QStringLiteral("%1: %2").arg(module ? module : "", text);
}

// Installs the recording handler and drops warnings, opens the file, decodes every directory in
// turn as RGBA and stops at the first page that fails. The handler stays installed afterwards, so
// tiffPages also writes into tiffErrorText.
TiffCheck checkTiff(const QString& path)
{
    TiffCheck check;
    tiffErrorText.clear();
    TIFFSetErrorHandler(recordTiffError);
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff) {
        check.error = tiffErrorText.isEmpty() ? QStringLiteral("not opened") : tiffErrorText;
        return check;
    }
    do {
        ++check.pages;
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        if (check.pages == 1) {
            uint16_t compression = 0, bits = 0, samples = 0;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
            TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
            TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
            check.compression = compression;
            check.bitsPerSample = bits;
            check.samples = samples;
        }
        // The product is taken in size_t so large pages do not overflow an int before the check
        // below.
        std::vector<uint32_t> pixels(std::size_t(width) * height);
        // A page without a width or height counts as undecodable; the last argument lets
        // TIFFReadRGBAImage continue past errors, which the handler still records.
        if (width == 0 || height == 0
            || !TIFFReadRGBAImage(tiff, width, height, pixels.data(), 0)) {
            check.error = QStringLiteral("page %1 does not decode: %2").arg(check.pages).arg(tiffErrorText);
            break;
        }
    } while (TIFFReadDirectory(tiff));
    // An error reported while opening or reading directories fails the check even when every page
    // decoded.
    if (check.error.isEmpty() && !tiffErrorText.isEmpty())
        check.error = tiffErrorText;
    TIFFClose(tiff);
    return check;
}

// Every page of a TIFF file as libtiff decodes it (RGBA words, top row first).
QList<std::vector<uint32_t>> tiffPages(const QString& path)
{
    // Pages are read with the top-left origin whatever their orientation tag; a page that fails to
    // decode becomes an empty vector, so indices still match page numbers.
    QList<std::vector<uint32_t>> pages;
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return pages;
    do {
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        std::vector<uint32_t> pixels(std::size_t(width) * height);
        if (!TIFFReadRGBAImageOriented(tiff, width, height, pixels.data(), ORIENTATION_TOPLEFT, 0))
            pixels.clear();
        pages << pixels;
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

// A TIFF file of @p pages pages of the scene, each of another shade, opened
// with libtiff's @p mode ("wl", "wb": byte order; "w8": BigTIFF).
// Page @p preview, if any, is marked as a reduced copy (a preview).
bool writeMultiPageTiff(const QString& path, int pages, const char* mode = "w",
                        int compression = COMPRESSION_LZW, int preview = -1)
{
    // Each page is the scene with every channel divided by the page number plus one, so page 0
    // keeps 220 in the red quadrant, page 1 has 110 and page 2 has 73: a page copied from the
    // wrong place cannot compare equal.
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), mode);
    if (!tiff)
        return false;
    // RGB888 rows hold width * 3 bytes, which is the span copied from each scanline.
    const QImage rgb = scene().convertToFormat(QImage::Format_RGB888);
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(rgb.width()));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(rgb.height()));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(compression));
        // The preview has the same size as the other pages; only its subfile type marks it as
        // reduced.
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE,
                     uint32_t(page == preview ? FILETYPE_REDUCEDIMAGE : FILETYPE_PAGE));
        // Page numbers count every page, the preview included, as multiPageTiffKeepsEveryPage
        // expects in the output's first page.
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pages));
        for (int y = 0; y < rgb.height(); ++y) {
            std::vector<uchar> row(rgb.constScanLine(y), rgb.constScanLine(y) + rgb.width() * 3);
            for (uchar& c : row)
                c = uchar(c / (page + 1));
            // Rows are written in order, 0 up to the last, each to the current directory.
            if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0)
                return false;
        }
        // Finishes the page; the next loop pass fills a new directory.
        if (!TIFFWriteDirectory(tiff))
            return false;
    }
    TIFFClose(tiff);
    return true;
}

/*
 * A small grey (monochrome) ICC profile, version 2, named "sGray": a white
 * point and a gamma 2.2 curve.
 */
QByteArray greyIccProfile()
{
    // Writes a value as four big-endian bytes, the byte order ICC profiles use.
    const auto be32 = [](quint32 v) {
        char b[4];
        qToBigEndian(v, b);
        return QByteArray(b, 4);
    };
    QByteArray desc("desc\0\0\0\0", 8);
    desc += be32(6) + QByteArray("sGray\0", 6) + QByteArray(4 + 4 + 2 + 1 + 67, '\0');
    const QByteArray wtpt = QByteArray("XYZ \0\0\0\0", 8) + be32(0x0000F6D6u) + be32(0x00010000u)
        + be32(0x0000D32Du);
    const QByteArray trc("curv\0\0\0\0\0\0\0\x01\x02\x33\0\0", 16); // gamma 2.2
    // Three tags, each written in the table below as its signature, offset and unpadded size.
    const QList<QPair<QByteArray, QByteArray>> tags{{"desc", desc}, {"wtpt", wtpt}, {"kTRC", trc}};

    // The table begins with the tag count; data starts after the 128-byte header, the 4-byte count
    // and 12 bytes per tag: 128 + 4 + 36 = 168.
    QByteArray table = be32(quint32(tags.size()));
    QByteArray data;
    int offset = 128 + 4 + 12 * tags.size();
    for (const auto& t : tags) {
        QByteArray padded = t.second;
        // Each tag's data starts on a 4-byte boundary; the size recorded in the table stays the
        // unpadded one.
        while (padded.size() % 4)
            padded.append('\0');
        table += t.first + be32(quint32(offset)) + be32(quint32(t.second.size()));
        data += padded;
        // Traced: desc is 96 bytes at 168, wtpt 20 bytes at 264, kTRC 16 bytes at 284, so offset
        // ends at 300, the whole profile's size.
        offset += padded.size();
    }
    // The fields of the 128-byte ICC header are filled by position, the rest left zero.
    QByteArray header(128, '\0');
    const auto put = [&header](int at, const QByteArray& bytes) {
        std::memcpy(header.data() + at, bytes.constData(), std::size_t(bytes.size()));
    };
    // The header starts with the total size, 300 bytes here, which must match the bytes returned.
    put(0, be32(quint32(offset)));
    put(8, be32(0x02100000u));
    // A 12-byte string covering three header fields at 12, 16 and 20: device class, colour space
    // and connection space.
    put(12, "mntrGRAYXYZ ");
    // The signature the ICC format requires at offset 36.
    put(36, "acsp");
    put(68, be32(0x0000F6D6u) + be32(0x00010000u) + be32(0x0000D32Du));
    return header + table + data;
}

// Collects what saveImage reports.
struct Messages {
    // The lambda holds this, so a sink must not be called after its Messages is gone; a temporary
    // Messages().sink() argument lives until the end of the call's full expression.
    QStringList texts;
    MessageSink sink()
    {
        return [this](const QString& text) { texts << text; };
    }
};

} // namespace

// Each slot runs between init and cleanup with its own empty temporary folder, reached through
// path().
class TstImageFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadTurnsUpright_data();
    void loadTurnsUpright();
    void loadUnreadableLeavesMetadata();
    void metadataIsAValue();
    void nonAsciiPaths();
    void earlierImagesNeverShow_data();
    void earlierImagesNeverShow();

    void saveWritesMetadata_data();
    void saveWritesMetadata();
    void saveKeepsColourProfile_data();
    void saveKeepsColourProfile();
    void saveIndexed_data();
    void saveIndexed();
    void pngCompressionFromQuality_data();
    void pngCompressionFromQuality();
    void saveBmpWithoutMetadata();

    void saveFailureLeavesNothing_data();
    void saveFailureLeavesNothing();
    void failedOverwriteKeepsOriginal_data();
    void failedOverwriteKeepsOriginal();
    void savePermissions_data();
    void savePermissions();
    void overwriteThroughSymlink();
    void concurrentSaves();

    void readSaysWhy_data();
    void readSaysWhy();
    void jpegReadAsQtReads_data();
    void jpegReadAsQtReads();
    void resultsKeepSourceFormat_data();
    void resultsKeepSourceFormat();
    void multiPageTiffKeepsEveryPage_data();
    void multiPageTiffKeepsEveryPage();
    void metadataKeptAsItWas_data();
    void metadataKeptAsItWas();

private:
    // Joins a name to the current test's folder; only valid between init and cleanup.
    QString path(const QString& name) const { return dir->filePath(name); }

    // Recreated for every test, so entry counts and snapshots start from an empty folder.
    std::unique_ptr<QTemporaryDir> dir;
};

void TstImageFile::initTestCase()
{
    // Silences exiv2's log, which would otherwise report on each deliberately damaged or unusual
    // file.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
}

void TstImageFile::init()
{
    // A new empty folder per test; saveBmpWithoutMetadata and others count the files in it.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TstImageFile::cleanup()
{
    // Destroying the QTemporaryDir removes the folder and what the test left in it.
    dir.reset();
}

void TstImageFile::loadTurnsUpright_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<int>("orientation");
    // The scene's upright pixels are compared only within JPEG tolerance, through differences().
    QTest::addColumn<bool>("upright");    // the upright scene comes back
    QTest::addColumn<bool>("pixelsKept"); // the image exactly as read
    QTest::addColumn<QString>("record");  // null: no orientation record

    // Every row with an orientation value expects the record back as "1", also for the invalid
    // values 9, 0 and 65535: the loaded metadata describes the pixels as they are returned.
    QTest::newRow("1 upright") << "source.jpg" << 1 << true << true << "1";
    QTest::newRow("2 mirrored") << "source.jpg" << 2 << true << false << "1";
    QTest::newRow("3 upside down") << "source.jpg" << 3 << true << false << "1";
    QTest::newRow("4 mirrored upside down") << "source.jpg" << 4 << true << false << "1";
    QTest::newRow("5 mirrored, turned") << "source.jpg" << 5 << true << false << "1";
    QTest::newRow("6 turned right") << "source.jpg" << 6 << true << false << "1";
    QTest::newRow("7 mirrored, turned") << "source.jpg" << 7 << true << false << "1";
    QTest::newRow("8 turned left") << "source.jpg" << 8 << true << false << "1";
    // Values outside 1 to 8 leave the pixels exactly as stored.
    QTest::newRow("9 unknown") << "source.jpg" << 9 << false << true << "1";
    QTest::newRow("0 undefined") << "source.jpg" << 0 << false << true << "1";
    QTest::newRow("65535") << "source.jpg" << 65535 << false << true << "1";
    // No record: value() must stay null, not empty.
    QTest::newRow("absent") << "source.jpg" << int(NoOrientation) << false << true << QString();
    // A record without a value comes back as an empty, non-null string.
    QTest::newRow("without value")
        << "source.jpg" << int(OrientationWithoutValue) << false << true << "";
    // Qt's TIFF reader turns by the orientation tag unless told not to.
    QTest::newRow("6 turned right, tiff") << "source.tif" << 6 << true << false << "1";
    QTest::newRow("8 turned left, png") << "source.png" << 8 << true << false << "1";
    QTest::newRow("5 mirrored, turned, png") << "source.png" << 5 << true << false << "1";
    // A palette keeps its format through the mirror.
    QTest::newRow("7 mirrored, turned, palette png")
        << "palette.png" << 7 << true << false << "1";
}

// Writes a source stored for the orientation, checks the record is really in the file, reads it
// with Qt without turning, then loads it with loadImage and compares pixels, format and metadata.
void TstImageFile::loadTurnsUpright()
{
    QFETCH(QString, sourceName);
    QFETCH(int, orientation);
    QFETCH(bool, upright);
    QFETCH(bool, pixelsKept);
    QFETCH(QString, record);

    const QString source = path(sourceName);
    SourceMetadata m;
    m.orientation = orientation;
    QImage stored = storedFor(orientation);
    // A palette source is made by converting the stored pixels to Indexed8 before saving as PNG.
    if (sourceName.startsWith("palette"))
        stored = stored.convertToFormat(QImage::Format_Indexed8);
    QVERIFY(writeSource(source, stored, m));
    // The source carries an orientation record in every row except NoOrientation.
    QCOMPARE(exifValue(readMetadata(source).exif, "Exif.Image.Orientation").isNull(),
             orientation == NoOrientation);
    // Qt's reader with auto-transform off gives the stored pixels, the reference for the format
    // and for the rows that must not turn.
    QImageReader reader(source);
    reader.setAutoTransform(false);
    const QImage asRead = reader.read();

    ExifMetadata metadata;
    const QImage loaded = loadImage(source, metadata);

    QVERIFY(!loaded.isNull());
    // The format must survive any turn or mirror, Indexed8 included.
    QCOMPARE(loaded.format(), asRead.format());
    const QString diff = differences(loaded, upright ? scene() : storedFor(orientation));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // Without a turn the image must equal the reader's output exactly, so no conversion or
    // re-encode took place.
    if (pixelsKept)
        QCOMPARE(loaded, asRead);
    // QString comparison treats null and empty as equal, hence the separate isNull check on the
    // next line.
    QCOMPARE(metadata.value("Exif.Image.Orientation"), record);
    QCOMPARE(metadata.value("Exif.Image.Orientation").isNull(), record.isNull());
    QCOMPARE(metadata.value("Exif.Image.Make"), QStringLiteral("Tessaly Test Camera"));
    // Thumbnail records are left out of the loaded metadata.
    QVERIFY(metadata.value("Exif.Thumbnail.JPEGInterchangeFormat").isNull());
    QVERIFY(metadata.value("Exif.Thumbnail.Compression").isNull());
    QVERIFY(metadata.value("Exif.Thumbnail.XResolution").isNull());
}

// A failed load must leave the metadata of the previous successful load untouched, both for a file
// that is not an image and for a missing one.
void TstImageFile::loadUnreadableLeavesMetadata()
{
    SourceMetadata m;
    m.orientation = 6;
    QVERIFY(writeSource(path("good.jpg"), storedFor(6), m));
    ExifMetadata metadata;
    QVERIFY(!loadImage(path("good.jpg"), metadata).isNull());
    const int records = metadata.count();
    QVERIFY(records > 0);

    QFile damaged(path("damaged.jpg"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("not an image at all");
    damaged.close();

    QVERIFY(loadImage(path("damaged.jpg"), metadata).isNull());
    QVERIFY(loadImage(path("missing.jpg"), metadata).isNull());
    QCOMPARE(metadata.count(), records);
    QCOMPARE(metadata.value("Exif.Image.Make"), QStringLiteral("Tessaly Test Camera"));
}

// ExifMetadata behaves as a value: copies are independent, a move leaves an empty container that
// can be refilled, and clearing one object never empties another.
void TstImageFile::metadataIsAValue()
{
    SourceMetadata m;
    m.orientation = 3;
    QVERIFY(writeSource(path("a.jpg"), storedFor(3), m));
    ExifMetadata original;
    QVERIFY(!loadImage(path("a.jpg"), original).isNull());

    // Clearing the original afterwards must not touch the copy.
    ExifMetadata copy(original);
    original.clear();
    QVERIFY(original.isEmpty());
    QCOMPARE(copy.value("Exif.Image.Model"), QStringLiteral("TT-1"));

    // The model is read from moved; copy is checked next as moved-from.
    ExifMetadata moved(std::move(copy));
    QCOMPARE(moved.value("Exif.Image.Model"), QStringLiteral("TT-1"));
    // A moved-from container reads as empty and can be filled again.
    QVERIFY(copy.isEmpty());
    QVERIFY(copy.value("Exif.Image.Model").isNull());
    QVERIFY(!loadImage(path("a.jpg"), copy).isNull());
    QCOMPARE(copy.value("Exif.Image.Orientation"), QStringLiteral("1"));

    ExifMetadata assigned;
    // The assignment copies, so clearing moved afterwards leaves assigned full.
    assigned = moved;
    moved.clear();
    // copy was reloaded from the same file, so both must hold the same number of records.
    QCOMPARE(assigned.count(), copy.count());
    QVERIFY(assigned.value("No.Such.Key").isNull());
}

// A folder and file name with an umlaut, Japanese characters and a space must work through Qt,
// exiv2 and saveImage alike.
void TstImageFile::nonAsciiPaths()
{
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("Fotos")));
    const QString source = path(QStringLiteral("Fotos/Überfahrt 東京.jpg"));
    const QString output = path(QStringLiteral("Fotos/Überfahrt 東京-inpainted.jpg"));
    SourceMetadata m;
    m.orientation = 6;
    QVERIFY(writeSource(source, storedFor(6), m));

    ExifMetadata metadata;
    const QImage loaded = loadImage(source, metadata);
    const QString diff = differences(loaded, scene());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QCOMPARE(metadata.value("Exif.Image.Make"), QStringLiteral("Tessaly Test Camera"));

    Messages messages;
    QVERIFY(saveImage(loaded, output, 90, metadata, false, messages.sink()));
    QVERIFY(messages.texts.isEmpty());
    const WrittenMetadata written = readMetadata(output);
    QCOMPARE(exifValue(written.exif, "Exif.Image.Make"), QStringLiteral("Tessaly Test Camera"));
    // The two IPTC datasets that saveImage writes, as saveWritesMetadata checks in detail.
    QCOMPARE(written.iptc.count(), 2L);
}

// A photo-sized JPEG is decoded into the memory of the image given up
// before, uncleared: every pixel must still be the file's, cut short or not.
void TstImageFile::earlierImagesNeverShow_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<double>("kept");

    QTest::newRow("whole") << false << 1.0;
    QTest::newRow("cut in the scan") << false << 0.5;
    QTest::newRow("cut near the start") << false << 0.05;
    QTest::newRow("progressive, cut") << true << 0.5;
}

// Writes a JPEG of 1600 x 1400, cut to the kept fraction, gives up a magenta image from newImage,
// then reads the file with readImageFile. The read must reuse that memory and equal Qt's own
// decode.
void TstImageFile::earlierImagesNeverShow()
{
    QFETCH(bool, progressive);
    QFETCH(double, kept);

    // Large enough to be mapped on its own, and so kept when given up.
    const QSize size(1600, 1400);
    // 1600 x 1400 x 4 bytes is 8,960,000 bytes of pixels.
    QImage photo(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 251));
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(progressive);
        QVERIFY(writer.write(photo));
    }
    QFile file(path("photo.jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A kept fraction of 0.5 writes the first half of the encoded bytes.
    file.write(bytes.left(static_cast<int>(bytes.size() * kept)));
    file.close();

    const uchar* earlierPixels = nullptr;
    {
        // The block ends the image's life, so its memory is given up before readImageFile runs.
        QImage earlier = newImage(size, QImage::Format_RGB32);
        QVERIFY(!earlier.isNull());
        earlier.fill(qRgb(255, 0, 255));
        earlierPixels = earlier.constBits();
    }
    const QImage read = readImageFile(path("photo.jpg"));
    const QImage plain(path("photo.jpg"));
    // Both readers must agree on whether the cut file yields an image at all.
    QCOMPARE(read.isNull(), plain.isNull());
    if (!plain.isNull()) {
        QCOMPARE(read.constBits(), earlierPixels); // the case this is about
        // Qt's image is converted to the format readImageFile chose, so only the pixels are
        // compared.
        QCOMPARE(read, plain.convertToFormat(read.format()));
    }
}

void TstImageFile::saveWritesMetadata_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<bool>("sourceExif");   // Exif, a thumbnail, IPTC and XMP
    QTest::addColumn<bool>("giveMetadata"); // pass what loadImage filled
    QTest::addColumn<QString>("outputName");

    QTest::newRow("jpg to jpg") << "source.jpg" << true << true << "out.jpg";
    QTest::newRow("jpg to png") << "source.jpg" << true << true << "out.png";
    QTest::newRow("jpg to tif") << "source.jpg" << true << true << "out.tif";
    QTest::newRow("png to upper-case PNG") << "source.png" << true << true << "out.PNG";
    QTest::newRow("jpg without exif to jpg") << "source.jpg" << false << true << "out.jpeg";
    QTest::newRow("png without exif to png") << "source.png" << false << true << "out.png";
    QTest::newRow("jpg without exif to tif") << "source.jpg" << false << true << "out.tif";
    // exiv2 puts a TIFF file's Exif thumbnail in a second directory.
    QTest::newRow("tif to tif") << "source.tif" << true << true << "out.tif";
    // Qt copies a PNG's text chunks, the Exif and IPTC among them, into the
    // image and out again: only the metadata given may reach the output.
    QTest::newRow("png, no metadata given") << "source.png" << true << false << "out.png";
}

// The output carries the Exif given (or none), exactly the two IPTC datasets
// in order, and no XMP, whatever the source had.
void TstImageFile::saveWritesMetadata()
{
    QFETCH(QString, sourceName);
    QFETCH(bool, sourceExif);
    QFETCH(bool, giveMetadata);
    QFETCH(QString, outputName);

    const QString source = path(sourceName);
    if (sourceExif) {
        SourceMetadata m;
        m.orientation = 6;
        m.iptcAndXmp = true;
        QVERIFY(writeSource(source, storedFor(6), m));
        // Confirms the source really has XMP and a thumbnail, so their absence in the output is
        // the save's doing.
        QVERIFY(!readMetadata(source).xmp.empty());
        QVERIFY(thumbnailRecords(readMetadata(source).exif) > 0);
    } else {
        QVERIFY(scene().save(source));
    }

    ExifMetadata metadata;
    const QImage loaded = loadImage(source, metadata);
    // loadImage fills the metadata only when the source had Exif.
    QCOMPARE(metadata.isEmpty(), !sourceExif);
    if (!giveMetadata)
        metadata.clear();
    // The copy handed to saveImage is 32-bit, as the batch run makes it.
    const QImage result = loaded.convertToFormat(QImage::Format_RGB32);

    const QString output = path(outputName);
    Messages messages;
    QVERIFY(saveImage(result, output, 90, metadata, false, messages.sink()));
    QVERIFY(messages.texts.isEmpty());

    const QImage reread(output);
    const QString diff = differences(reread, scene());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    if (outputName.endsWith(".tif")) {
        // The Exif and IPTC written into it leave a valid file of one page.
        const TiffCheck check = checkTiff(output);
        QVERIFY2(check.error.isEmpty(), qPrintable(check.error));
        QCOMPARE(check.pages, 1);
    }

    const WrittenMetadata written = readMetadata(output);
    // The pixels are upright, so the orientation is written as 1, and the thumbnail is not
    // carried.
    if (sourceExif && giveMetadata) {
        QCOMPARE(exifValue(written.exif, "Exif.Image.Make"), QStringLiteral("Tessaly Test Camera"));
        QCOMPARE(exifValue(written.exif, "Exif.Image.Model"), QStringLiteral("TT-1"));
        QCOMPARE(exifValue(written.exif, "Exif.Image.Orientation"), QStringLiteral("1"));
        QCOMPARE(thumbnailRecords(written.exif), 0);
    } else if (outputName.endsWith(".tif")) {
        // A TIFF file's own structure is Exif to exiv2; nothing else is there.
        QVERIFY(exifValue(written.exif, "Exif.Image.Make").isNull());
        QVERIFY(exifValue(written.exif, "Exif.Image.Orientation").isNull());
    } else {
        QVERIFY(written.exif.empty());
    }

    // Only these two datasets, in this order: the source's keywords and caption are gone.
    QCOMPARE(written.iptc.count(), 2L);
    auto iptc = written.iptc.begin();
    QCOMPARE(QString::fromStdString(iptc->key()), QStringLiteral("Iptc.Envelope.CharacterSet"));
    QCOMPARE(QString::fromStdString(iptc->toString()), QStringLiteral("UTF-8"));
    ++iptc;
    QCOMPARE(QString::fromStdString(iptc->key()), QStringLiteral("Iptc.Application2.Program"));
    QCOMPARE(QString::fromStdString(iptc->toString()), QStringLiteral("Tessaly"));

    QVERIFY(written.xmp.empty());
    QVERIFY(written.xmpPacket.empty());
    // Searching the raw bytes catches XMP in any form exiv2 might not report and the word
    // "harbour", which the source held in IPTC keywords and in XMP.
    const QByteArray bytes = fileBytes(output);
    QVERIFY(!bytes.contains("XML:com.adobe.xmp"));
    QVERIFY(!bytes.contains("x:xmpmeta"));
    QVERIFY(!bytes.contains("harbour"));
}

void TstImageFile::saveKeepsColourProfile_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<int>("space");

    QTest::newRow("Adobe RGB jpg to jpg") << "source.jpg" << "out.jpg" << int(QColorSpace::AdobeRgb);
    QTest::newRow("Adobe RGB jpg to png") << "source.jpg" << "out.png" << int(QColorSpace::AdobeRgb);
    QTest::newRow("Adobe RGB png to png") << "source.png" << "out.png" << int(QColorSpace::AdobeRgb);
    QTest::newRow("Display P3 png to jpg") << "source.png" << "out.jpg" << int(QColorSpace::DisplayP3);
    QTest::newRow("Display P3 jpg to tiff") << "source.jpg" << "out.tiff" << int(QColorSpace::DisplayP3);
}

// The source's ICC profile reaches the output byte for byte, once, also
// through a turn by the Exif orientation and the batch run's 32-bit copy.
void TstImageFile::saveKeepsColourProfile()
{
    QFETCH(QString, sourceName);
    QFETCH(QString, outputName);
    QFETCH(int, space);

    // The named colour space travels through the data table as an int.
    const QColorSpace colorSpace(static_cast<QColorSpace::NamedColorSpace>(space));
    const QByteArray profile = colorSpace.iccProfile();
    // Guards against an empty or placeholder profile, which would make the comparisons below pass
    // trivially.
    QVERIFY(profile.size() > 100);

    QImage stored = storedFor(6);
    stored.setColorSpace(colorSpace);
    SourceMetadata m;
    m.orientation = 6;
    const QString source = path(sourceName);
    QVERIFY(writeSource(source, stored, m));
    // The source really carries the exact profile before loading.
    QCOMPARE(readMetadata(source).iccProfile, profile);

    ExifMetadata metadata;
    const QImage loaded = loadImage(source, metadata);
    QCOMPARE(loaded.size(), sceneSize);
    // The colour space survives the turn for orientation 6.
    QCOMPARE(loaded.colorSpace(), colorSpace);

    const QString output = path(outputName);
    QVERIFY(saveImage(loaded.convertToFormat(QImage::Format_ARGB32), output, 90, metadata, false,
                      Messages().sink()));
    QCOMPARE(readMetadata(output).iccProfile, profile);
    QCOMPARE(QImage(output).colorSpace(), colorSpace);
    QCOMPARE(QImage(output).colorSpace().iccProfile(), profile);

    const QByteArray bytes = fileBytes(output);
    // Counting the APP2 marker name in JPEG and the iCCP chunk type in PNG makes a profile
    // embedded twice fail.
    if (outputName.endsWith(".jpg"))
        QCOMPARE(bytes.count("ICC_PROFILE"), 1);
    else if (outputName.endsWith(".png"))
        QCOMPARE(bytes.count("iCCP"), 1);
}

void TstImageFile::saveIndexed_data()
{
    QTest::addColumn<bool>("sourceWasIndexed");
    QTest::addColumn<int>("written"); // the format the output reads back in

    QTest::newRow("indexed source") << true << int(QImage::Format_Indexed8);
    QTest::newRow("true-colour source") << false << int(QImage::Format_RGB32);
}

// A palette PNG goes through the batch run as 32-bit and comes out as a
// palette PNG again.
void TstImageFile::saveIndexed()
{
    QFETCH(bool, sourceWasIndexed);
    QFETCH(int, written);

    const QString source = path("palette.png");
    // The scene has exactly four colours, so the palette conversion is exact.
    QVERIFY(scene().convertToFormat(QImage::Format_Indexed8).save(source));
    ExifMetadata metadata;
    const QImage loaded = loadImage(source, metadata);
    QCOMPARE(loaded.format(), QImage::Format_Indexed8);

    // Opaque 32-bit, as the batch run makes it: Qt then finds the four colours
    // again instead of dithering to a fixed palette.
    const QImage result = loaded.convertToFormat(QImage::Format_RGB32);
    QVERIFY(saveImage(result, path("out.png"), 80, metadata, sourceWasIndexed, Messages().sink()));

    const QImage reread(path("out.png"));
    QCOMPARE(int(reread.format()), written);
    // An exact comparison: the four colours must come back unchanged through 32-bit and back to a
    // palette.
    QCOMPARE(reread.convertToFormat(QImage::Format_RGB32), scene());
    QCOMPARE(readMetadata(path("out.png")).iptc.count(), 2L);
}

void TstImageFile::pngCompressionFromQuality_data()
{
    // The zlib header names the level class: 0 for levels 0 and 1, 1 for 2..5,
    // 2 for 6, 3 for 7..9; level 0 stores the data uncompressed.
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("levelClass");
    QTest::addColumn<bool>("stored");

    // Row names give the level each quality must produce; the two columns give what the zlib
    // stream shows of it.
    QTest::newRow("100 -> level 0") << 100 << 0 << true;
    QTest::newRow("80 -> level 1") << 80 << 0 << false;
    QTest::newRow("50 -> level 4") << 50 << 1 << false;
    QTest::newRow("30 -> level 6") << 30 << 2 << false;
    QTest::newRow("10 -> level 8") << 10 << 3 << false;
}

// Saves a PNG with the given quality, finds the first IDAT and reads the zlib and deflate headers
// to learn the compression level used.
void TstImageFile::pngCompressionFromQuality()
{
    QFETCH(int, quality);
    QFETCH(int, levelClass);
    QFETCH(bool, stored);

    const QString output = path("out.png");
    // Scaled up to 256 x 192 so the stream is long enough for the level to matter.
    QVERIFY(saveImage(scene().scaled(256, 192), output, quality, ExifMetadata(), false,
                      Messages().sink()));
    const QByteArray zlib = firstIdat(fileBytes(output));
    QVERIFY(zlib.size() > 3);
    // The top two bits of the second zlib byte are the level class.
    QCOMPARE(static_cast<uchar>(zlib.at(1)) >> 6, levelClass);
    // The first deflate block's type: 0 = stored.
    QCOMPARE(((static_cast<uchar>(zlib.at(2)) >> 1) & 3) == 0, stored);
}

// BMP takes no metadata: the save must succeed silently, equal Qt's own BMP encoding byte for
// byte, and leave just the source and the output in the folder.
void TstImageFile::saveBmpWithoutMetadata()
{
    SourceMetadata m;
    m.orientation = 8;
    QVERIFY(writeSource(path("source.jpg"), storedFor(8), m));
    ExifMetadata metadata;
    const QImage loaded = loadImage(path("source.jpg"), metadata);
    QVERIFY(!metadata.isEmpty());

    Messages messages;
    QVERIFY(saveImage(loaded, path("out.bmp"), 90, metadata, false, messages.sink()));
    QVERIFY(messages.texts.isEmpty());
    const QByteArray bytes = fileBytes(path("out.bmp"));
    QVERIFY(bytes.startsWith("BM"));
    QCOMPARE(bytes, encoded(loaded, "bmp"));
    // Hidden files count too, so a leftover temporary file makes three.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TstImageFile::saveFailureLeavesNothing_data()
{
    QTest::addColumn<QString>("destination");
    // The text after "Cannot write file <path>. ".
    QTest::addColumn<QString>("reason"); // what the message says after the path

    QTest::newRow("missing folder") << "missing/out.jpg" << "No such file or directory";
    QTest::newRow("destination is a folder") << "folder.jpg" << "Filename refers to a directory";
    QTest::newRow("parent is a file") << "plain.txt/out.jpg" << "Not a directory";
    // 300 characters plus ".jpg" exceeds the 255-byte limit for a single name on common Linux file
    // systems.
    QTest::newRow("name too long") << QString(300, QLatin1Char('n')) + ".jpg"
                                   << "File name too long";
    // Without a source whose format could be kept, the name decides.
    QTest::newRow("no suffix") << "scan-inpainted"
                               << "No image format for a name without a suffix";
    // Qt has no writer for this suffix, so the save fails before any file is made.
    QTest::newRow("no writer for the suffix") << "out.xyz" << "No writer for the suffix .xyz";
    // Permission bits do not stop root.
    if (::geteuid() != 0)
        QTest::newRow("read-only folder") << "read-only/out.jpg" << "Permission denied";
}

// Builds obstacles for each destination (a folder named like a file, a read-only folder, a plain
// file used as a parent), snapshots the folder, and expects one message, a matching reason and an
// unchanged snapshot.
void TstImageFile::saveFailureLeavesNothing()
{
    QFETCH(QString, destination);
    QFETCH(QString, reason);

    SourceMetadata m;
    m.orientation = 6;
    QVERIFY(writeSource(path("source.jpg"), storedFor(6), m));
    ExifMetadata metadata;
    const QImage loaded = loadImage(path("source.jpg"), metadata);
    QVERIFY(!loaded.isNull());

    QDir root(dir->path());
    QVERIFY(root.mkdir("folder.jpg"));
    QVERIFY(root.mkdir("read-only"));
    // Owner read and execute only: entries cannot be created inside.
    QVERIFY(QFile::setPermissions(path("read-only"), QFile::ReadOwner | QFile::ExeOwner));
    QFile plain(path("plain.txt"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("text");
    plain.close();
    const QStringList before = snapshot(dir->path());

    const QString target = path(destination);
    Messages messages;
    QString why;
    // A default StoredFormat has no source format to keep, so the destination's name alone decides
    // the format.
    QVERIFY(!saveImage(loaded, target, 90, metadata, false, messages.sink(), StoredFormat(), &why));
    QCOMPARE(messages.texts, QStringList("Cannot write file " + target + ". " + reason));
    // cannotWriteMessage rebuilds the message from the reason returned through why, so both must
    // agree.
    QCOMPARE(messages.texts.first(), cannotWriteMessage(target, why));
    QCOMPARE(snapshot(dir->path()), before);

    // A failing save without a sink only returns false.
    QVERIFY(!saveImage(loaded, target, 90, metadata, false, MessageSink()));
    // Owner write permission is given back to the read-only folder before the folder is removed at
    // cleanup.
    QFile::setPermissions(path("read-only"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

enum WriteFailure { FullDisk, FileSizeLimit, ReadOnlyFileSystem };

void TstImageFile::failedOverwriteKeepsOriginal_data()
{
    QTest::addColumn<int>("failure");
    QTest::newRow("full disk") << int(FullDisk);
    QTest::newRow("file size limit") << int(FileSizeLimit);
    QTest::newRow("read-only file system") << int(ReadOnlyFileSystem);
}

// The write fails after the temporary file exists and part of the image is
// in it: the destination keeps every byte and the folder holds nothing else.
void TstImageFile::failedOverwriteKeepsOriginal()
{
    QFETCH(int, failure);
    const bool ownFileSystem = failure != FileSizeLimit;

    QString folder = dir->path();
    // Its destructor detaches the mount on every way out of the test, QSKIP and failed checks
    // included; MNT_DETACH lets the unmount succeed even if something still uses the folder.
    struct Unmount {
        QByteArray where;
        ~Unmount()
        {
            if (!where.isEmpty())
                ::umount2(where.constData(), MNT_DETACH);
        }
    } unmount;
    if (ownFileSystem) {
        folder = path("tiny");
        QVERIFY(QDir().mkdir(folder));
        const QByteArray where = QFile::encodeName(folder);
        // Mounting needs privileges a normal user lacks, so the test is skipped instead of
        // failing.
        if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("mounting a small file system is not permitted here");
        unmount.where = where;
    }

    const QString target = folder + "/photo.jpg";
    SourceMetadata m;
    m.orientation = 6;
    QVERIFY(writeSource(target, storedFor(6), m));
    const QByteArray original = fileBytes(target);
    QVERIFY(!original.isEmpty());
    ExifMetadata metadata;
    QVERIFY(!loadImage(target, metadata).isNull());
    // The original is written first; only then does the file system become read-only.
    if (failure == ReadOnlyFileSystem)
        QCOMPARE(::mount(nullptr, unmount.where.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);

    const QImage large = noise(400);
    // Over 128 KiB, so it can fit neither in the 64 KiB tmpfs nor under the 64 KiB limit.
    QVERIFY(encoded(large, "jpg", 100).size() > 128 * 1024);

    // Restores the old limit and signal handler from its destructor if a check returns while the
    // limit is still set.
    struct LimitFileSize {
        rlimit old{};
        void (*oldHandler)(int) = nullptr;
        bool active = false;
        ~LimitFileSize()
        {
            if (active) {
                ::setrlimit(RLIMIT_FSIZE, &old);
                std::signal(SIGXFSZ, oldHandler);
            }
        }
    } limit;
    if (failure == FileSizeLimit) {
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit.old), 0);
        rlimit small = limit.old;
        small.rlim_cur = 64 * 1024;
        // Going past the limit sends SIGXFSZ, which would end the process; ignored, the write
        // fails with an error instead.
        limit.oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        limit.active = true;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }

    Messages messages;
    QString why;
    const bool saved =
        saveImage(large, target, 100, metadata, false, messages.sink(), StoredFormat(), &why);
    // The limit is lifted straight after the save, so reading the files and the test's own output
    // below are not limited.
    if (limit.active) {
        ::setrlimit(RLIMIT_FSIZE, &limit.old);
        std::signal(SIGXFSZ, limit.oldHandler);
        limit.active = false;
    }

    QVERIFY(!saved);
    QVERIFY(!why.isEmpty());
    QCOMPARE(messages.texts, QStringList(cannotWriteMessage(target, why)));
    // Every byte of the original is still there and no temporary file remains beside it.
    QCOMPARE(fileBytes(target), original);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                    | QDir::System),
             QStringList("photo.jpg"));
}

// An existing file keeps its mode when overwritten; a new file gets 0666 less the umask.
void TstImageFile::savePermissions_data()
{
    QTest::addColumn<int>("existingMode"); // 0: no file yet
    QTest::newRow("new file") << 0;
    QTest::newRow("existing 0640") << 0640;
    // 0604 gives others more than the group, a mode a default umask such as 022 would never
    // produce, so a file recreated with default bits shows.
    QTest::newRow("existing 0604") << 0604;
}

void TstImageFile::savePermissions()
{
    QFETCH(int, existingMode);

    const QString target = path("out.jpg");
    if (existingMode != 0) {
        QVERIFY(scene().save(target));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), static_cast<mode_t>(existingMode)), 0);
    }
    QVERIFY(saveImage(scene(), target, 90, ExifMetadata(), false, Messages().sink()));
    // With a umask of 022 a new file must be 0644.
    const auto expected = existingMode != 0 ? static_cast<mode_t>(existingMode)
                                            : (0666 & ~currentUmask());
    QCOMPARE(fileMode(target), expected);
    QCOMPARE(readMetadata(target).iptc.count(), 2L);
}

// Overwriting through a symbolic link replaces the file it points to and
// keeps the link.
void TstImageFile::overwriteThroughSymlink()
{
    QVERIFY(QDir(dir->path()).mkdir("photos"));
    const QString real = path("photos/real.jpg");
    QVERIFY(storedFor(3).save(real));
    QVERIFY(QFile::link(real, path("link.jpg")));

    QVERIFY(saveImage(scene(), path("link.jpg"), 90, ExifMetadata(), false, Messages().sink()));
    QVERIFY(QFileInfo(path("link.jpg")).isSymLink());
    const QString diff = differences(QImage(real), scene());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // The IPTC written by saveImage is in the target file.
    QCOMPARE(readMetadata(real).iptc.count(), 2L);
}

// Several workers load and save at once, each with its own metadata.
void TstImageFile::concurrentSaves()
{
    const int workers = 4;
    for (int i = 0; i < workers; ++i) {
        SourceMetadata m;
        m.orientation = 6;
        m.iptcAndXmp = true;
        QVERIFY(writeSource(path(QStringLiteral("source%1.jpg").arg(i)), storedFor(6), m));
    }
    // Failures are counted in an atomic instead of QVERIFY, whose return would only leave the
    // lambda.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        threads.emplace_back([this, i, &failures] {
            for (int round = 0; round < 5; ++round) {
                ExifMetadata metadata;
                const QImage image = loadImage(path(QStringLiteral("source%1.jpg").arg(i)), metadata);
                // Rounds 0, 2 and 4 write JPEG, rounds 1 and 3 PNG, so both outputs exist for the
                // checks below.
                const QString output = path(QStringLiteral("out%1.%2").arg(i).arg(round % 2 ? "png" : "jpg"));
                if (image.size() != sceneSize
                    || !saveImage(image, output, 90, metadata, false, MessageSink()))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(failures.load(), 0);
    for (int i = 0; i < workers; ++i) {
        for (const char* suffix : {"jpg", "png"}) {
            const WrittenMetadata written = readMetadata(path(QStringLiteral("out%1.%2").arg(i).arg(suffix)));
            QCOMPARE(exifValue(written.exif, "Exif.Image.Make"), QStringLiteral("Tessaly Test Camera"));
            QCOMPARE(written.iptc.count(), 2L);
            QVERIFY(written.xmp.empty());
        }
    }
}

namespace {

// A JPEG file of the scene at 256 x 192, large enough to be cut in its scan.
QByteArray sceneJpeg()
{
    // Quality 90 at 256 x 192; readSaysWhy_data checks that more than 400 bytes follow the start
    // of the scan.
    return encoded(scene().scaled(256, 192), "jpg", 90);
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Fails when the file cannot be opened or not every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::string commentOf(const QString& path)
{
    const auto file = Exiv2::ImageFactory::open(nativePath(path));
    file->readMetadata();
    // exiv2's view of the JPEG comment, compared with the comment written.
    return file->comment();
}

} // namespace

void TstImageFile::readSaysWhy_data()
{
    // The values "fifo" and "folder" are not file contents: readSaysWhy makes those special
    // entries instead.
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::addColumn<bool>("readable");     // an image comes back
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QString>("error");     // what ReadStatus::error starts with

    const QByteArray jpeg = sceneJpeg();
    // The start-of-scan marker; every cut below is measured from it.
    const int scan = jpeg.indexOf("\xFF\xDA");
    QVERIFY(scan > 0 && jpeg.size() - scan > 400);
    QTest::newRow("whole JPEG") << jpeg << true << false << QString();
    // Keeps the headers and half of the scan data after the marker.
    QTest::newRow("JPEG cut in its scan")
        << jpeg.left(scan + (jpeg.size() - scan) / 2) << true << true
        << "Premature end of JPEG file";
    // Four bytes inserted just before the start-of-scan marker, which the decoder reports as
    // extraneous.
    QTest::newRow("JPEG with stray bytes before its scan")
        << jpeg.left(scan) + "junk" + jpeg.mid(scan) << true << true
        << "Corrupt JPEG data: 4 extraneous bytes before marker 0xda";
    // Cutting 20 bytes before the scan leaves no start-of-scan marker, so nothing can be decoded.
    QTest::newRow("JPEG cut before its scan")
        << jpeg.left(scan - 20) << false << false << "Invalid JPEG file structure: missing SOS marker";
    QTest::newRow("not an image") << QByteArray("plain text, no picture") << false << false
                                  << "not a JPEG, PNG, TIFF or BMP file";
    QTest::newRow("missing") << QByteArray() << false << false << "No such file or directory";
    QTest::newRow("FIFO") << QByteArray("fifo") << false << false << "not a regular file";
    QTest::newRow("folder") << QByteArray("folder") << false << false << "a folder, not a file";
    // 64 x 64 noise, so half the PNG cuts into compressed pixel data.
    const QByteArray png = encoded(noise(64), "png");
    QTest::newRow("PNG cut short") << png.left(png.size() / 2) << false << false
                                   << "damaged or cut-short PNG data";
    // A text chunk announcing almost 2 GiB in a file of a few hundred bytes.
    QByteArray bomb = png.left(33) + QByteArray("\x7F\xFF\xFF\xF0iTXtDescription\0\0\0\0\0", 26);
    bomb += png.mid(33, 200);
    QTest::newRow("PNG with a chunk past its end") << bomb << false << false
                                                   << "damaged PNG file: a chunk runs past its end";
}

// A cut or corrupt JPEG still shows what could be decoded, but is marked
// damaged with the decoder's words; an unreadable file says why.
void TstImageFile::readSaysWhy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    QFETCH(bool, damaged);
    QFETCH(QString, error);

    // Special files stand in the photo's place; nothing may wait on them.
    const QString file = path("photo.jpg");
    // A FIFO and a folder take the photo's place; an empty byte array leaves no file at all.
    if (bytes == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else if (bytes == "folder")
        QVERIFY(QDir(dir->path()).mkdir("photo.jpg"));
    else if (!bytes.isEmpty())
        QVERIFY(writeBytes(file, bytes));
    ReadStatus status;
    // Preset to the opposite of the expected value and a stale text, so a field left unset fails.
    status.damaged = !damaged; // every field is set by the read
    status.error = QStringLiteral("stale");
    ExifMetadata metadata;
    StoredFormat stored;
    const QImage image = loadImage(file, metadata, &status, &stored);
    QCOMPARE(!image.isNull(), readable);
    QCOMPARE(status.damaged, damaged);
    if (error.isEmpty())
        QVERIFY2(status.error.isEmpty(), qPrintable(status.error));
    else
        QVERIFY2(status.error.startsWith(error), qPrintable(status.error));
    if (readable) {
        QCOMPARE(image.size(), QSize(256, 192));
        // Every readable row is a JPEG, whatever the file's suffix.
        QCOMPARE(stored.format, QByteArray("jpeg"));
    }
}

void TstImageFile::jpegReadAsQtReads_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("progressive");

    const QImage colour = noise(48).scaled(96, 80);
    QTest::newRow("colour") << colour << false;
    QTest::newRow("progressive") << colour << true;
    QTest::newRow("grey") << colour.convertToFormat(QImage::Format_Grayscale8) << false;
    QImage dense = colour;
    // 11811 and 5906 dots per metre differ, so swapped axes would show.
    dense.setDotsPerMeterX(11811); // 300 dpi
    dense.setDotsPerMeterY(5906);
    QTest::newRow("300 x 150 dpi") << dense << false;
    QImage profiled = colour;
    profiled.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    QTest::newRow("Adobe RGB") << profiled << false;
}

// The JPEG decoder gives what Qt's reader gives: format, pixels, resolution
// and colour space.
void TstImageFile::jpegReadAsQtReads()
{
    QFETCH(QImage, image);
    QFETCH(bool, progressive);

    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(progressive);
        QVERIFY(writer.write(image));
    }
    QVERIFY(writeBytes(path("a.jpg"), bytes));
    QImageReader reader(path("a.jpg"));
    // Auto-transform off, as readImageFile returns the stored orientation.
    reader.setAutoTransform(false);
    const QImage qt = reader.read();
    QVERIFY(!qt.isNull());

    ReadStatus status;
    const QImage ours = readImageFile(path("a.jpg"), nullptr, &status);
    QVERIFY(!status.damaged);
    QCOMPARE(ours.format(), qt.format());
    QCOMPARE(ours, qt);
    QCOMPARE(ours.dotsPerMeterX(), qt.dotsPerMeterX());
    QCOMPARE(ours.dotsPerMeterY(), qt.dotsPerMeterY());
    QCOMPARE(ours.colorSpace(), qt.colorSpace());
}

void TstImageFile::resultsKeepSourceFormat_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QByteArray>("sourceBytes");
    QTest::addColumn<QString>("outputName"); // empty: over the source
    QTest::addColumn<QByteArray>("format");  // the format written
    QTest::addColumn<int>("detail");         // TIFF: compression; BMP: bits per pixel
    QTest::addColumn<bool>("exact");         // lossless: every pixel comes back

    const QImage picture = scene().scaled(128, 96);
    const QByteArray jpeg = encoded(picture, "jpg", 95);
    const QByteArray png = encoded(picture, "png");
    // The PNG named .jpg must stay PNG, whether the result overwrites it or is written beside it.
    QTest::newRow("PNG named .jpg, overwritten") << "photo.jpg" << png << "" << QByteArray("png") << 0 << true;
    QTest::newRow("PNG named .jpg, beside it")
        << "photo.jpg" << png << "photo-inpainted.jpg" << QByteArray("png") << 0 << true;
    // Without a suffix only the source's format can decide.
    QTest::newRow("JPEG to a name without a suffix")
        << "scan" << jpeg << "scan-inpainted" << QByteArray("jpeg") << 0 << false;
    QTest::newRow("JPEG to .jfif") << "photo.jfif" << jpeg << "photo-inpainted.jfif"
                                   << QByteArray("jpeg") << 0 << false;
    QTest::newRow("JPEG to .jpe") << "photo.jpe" << jpeg << "" << QByteArray("jpeg") << 0 << false;

    // Every compression is written by the application's own encodeTiff; JPEG compression is lossy
    // and is compared with tolerance.
    const struct {
        const char* name;
        int compression;
        bool exact;
    } tiffs[] = {{"uncompressed TIFF", COMPRESSION_NONE, true},
                 {"LZW TIFF", COMPRESSION_LZW, true},
                 {"Deflate TIFF", COMPRESSION_ADOBE_DEFLATE, true},
                 {"PackBits TIFF", COMPRESSION_PACKBITS, true},
                 {"JPEG-compressed TIFF", COMPRESSION_JPEG, false}};
    for (const auto& t : tiffs) {
        QTest::newRow(t.name) << "scan.tif" << encodeTiff(picture, t.compression, 95) << ""
                              << QByteArray("tiff") << t.compression << t.exact;
    }
    QTest::newRow("grey JPEG-compressed TIFF")
        << "scan.tiff"
        << encodeTiff(picture.convertToFormat(QImage::Format_Grayscale8), COMPRESSION_JPEG, 95)
        << "" << QByteArray("tiff") << int(COMPRESSION_JPEG) << false;
    // Fax compression only takes 1-bit pages, so the picture is thresholded first.
    QTest::newRow("1-bit TIFF, fax")
        << "scan.tif"
        << encodeTiff(picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither),
                      COMPRESSION_CCITTFAX4, 95)
        << "" << QByteArray("tiff") << int(COMPRESSION_CCITTFAX4) << true;

    QTest::newRow("1-bit BMP")
        << "scan.bmp" << encoded(picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither), "bmp")
        << "" << QByteArray("bmp") << 1 << true;
    // Qt stores a palette of up to 16 colours in 4 bits.
    QTest::newRow("4-bit BMP") << "scan.bmp"
                               << encoded(picture.convertToFormat(QImage::Format_Indexed8), "bmp")
                               << "" << QByteArray("bmp") << 4 << true;
    QTest::newRow("24-bit BMP") << "scan.bmp" << encoded(picture, "bmp") << ""
                                << QByteArray("bmp") << 24 << true;
    // The left half gets alpha 64 + y, from 64 to 159 over 96 rows, so a flipped row order changes
    // the pixels; the right half stays opaque.
    QImage translucent = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width() / 2; ++x)
            translucent.setPixel(x, y, qRgba(10, 200, 30, 64 + y));
    QByteArray bmp32;
    {
        // A version 4 header with an alpha mask, as drawing programs write.
        bmp32 = QByteArray(14 + 108, '\0');
        // 14 bytes of file header and a 108-byte version 4 information header, then the pixels;
        // all numbers are little-endian.
        const auto put32 = [&bmp32](int at, quint32 v) { qToLittleEndian(v, bmp32.data() + at); };
        const int w = translucent.width(), h = translucent.height();
        bmp32[0] = 'B';
        bmp32[1] = 'M';
        // The file size: 122 + 128 * 96 * 4 = 49,274 bytes.
        put32(2, quint32(14 + 108 + w * h * 4));
        put32(10, 14 + 108);
        put32(14, 108);
        put32(18, quint32(w));
        put32(22, quint32(h));
        bmp32[26] = 1;  // planes
        bmp32[28] = 32; // bits per pixel
        put32(30, 3);
        put32(34, quint32(w * h * 4));
        // The four channel masks, which match the bytes of a QRgb written little-endian.
        put32(54, 0x00FF0000u);
        put32(58, 0x0000FF00u);
        put32(62, 0x000000FFu);
        put32(66, 0xFF000000u);
        put32(70, 0x73524742u);
        // A positive height means the bottom row comes first, hence the loop from h - 1 down.
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x) {
                char word[4];
                qToLittleEndian(quint32(translucent.pixel(x, y)), word);
                bmp32.append(word, 4);
            }
    }
    QTest::newRow("32-bit BMP with alpha") << "scan.bmp" << bmp32 << "" << QByteArray("bmp") << 32 << true;
}

// A result is written in the format its source is stored in, the same way
// (compression, depth), and is a valid file of that format.
void TstImageFile::resultsKeepSourceFormat()
{
    QFETCH(QString, sourceName);
    QFETCH(QByteArray, sourceBytes);
    QFETCH(QString, outputName);
    QFETCH(QByteArray, format);
    QFETCH(int, detail);
    QFETCH(bool, exact);

    QVERIFY(!sourceBytes.isEmpty());
    const QString source = path(sourceName);
    QVERIFY(writeBytes(source, sourceBytes));
    if (format != "bmp") {
        // A camera's records, which the result carries in its own structure.
        const auto file = Exiv2::ImageFactory::open(nativePath(source));
        file->readMetadata();
        Exiv2::ExifData exif = file->exifData();
        exif["Exif.Image.Make"] = "Tessaly Test Camera";
        // A rational record, whose text "1/250" is checked in the output.
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        file->setExifData(exif);
        file->writeMetadata();
    }
    ExifMetadata metadata;
    ReadStatus status;
    StoredFormat stored;
    const QImage loaded = loadImage(source, metadata, &status, &stored);
    QVERIFY2(!loaded.isNull(), qPrintable(status.error));
    QCOMPARE(stored.format, format);

    // As the batch run hands it over: palette images as 32-bit.
    const bool indexed = loaded.format() == QImage::Format_Indexed8
        || loaded.format() == QImage::Format_Mono || loaded.format() == QImage::Format_MonoLSB;
    const QImage result = indexed ? loaded.convertToFormat(QImage::Format_RGB32) : loaded;
    const QString output = outputName.isEmpty() ? source : path(outputName);
    QString why;
    QVERIFY2(saveImage(result, output, 95, metadata, indexed, MessageSink(), stored, &why),
             qPrintable(why));

    // imageFormatOf identifies the format from the leading bytes, not the name.
    QCOMPARE(imageFormatOf(fileBytes(output).left(16)), format);
    if (format != "bmp") {
        const WrittenMetadata carried = readMetadata(output);
        QCOMPARE(exifValue(carried.exif, "Exif.Image.Make"), QStringLiteral("Tessaly Test Camera"));
        QCOMPARE(exifValue(carried.exif, "Exif.Photo.ExposureTime"), QStringLiteral("1/250"));
        QCOMPARE(carried.iptc.count(), 2L);
    }
    ReadStatus back;
    StoredFormat written;
    const QImage reread = readImageFile(output, nullptr, &back, &written);
    QVERIFY2(!reread.isNull() && !back.damaged, qPrintable(back.error));
    QCOMPARE(reread.size(), loaded.size());
    if (format == "tiff") {
        const TiffCheck check = checkTiff(output);
        QVERIFY2(check.error.isEmpty(), qPrintable(check.error));
        QCOMPARE(check.pages, 1);
        QCOMPARE(check.compression, detail);
        // Both libtiff and readImageFile's StoredFormat must see the source's compression.
        QCOMPARE(written.compression, detail);
    } else if (format == "bmp") {
        // The depth is checked on the loaded source and on the output.
        QCOMPARE(stored.bitsPerPixel, detail);
        QCOMPARE(written.bitsPerPixel, detail);
    }
    if (exact) {
        QCOMPARE(reread.hasAlphaChannel(), loaded.hasAlphaChannel());
        // Compared as ARGB32, so a translucent BMP must keep its alpha exactly.
        QCOMPARE(reread.convertToFormat(QImage::Format_ARGB32),
                 loaded.convertToFormat(QImage::Format_ARGB32));
    } else {
        const QString diff = differences(reread.convertToFormat(QImage::Format_RGB32),
                                         loaded.convertToFormat(QImage::Format_RGB32));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
}

void TstImageFile::multiPageTiffKeepsEveryPage_data()
{
    QTest::addColumn<QString>("mode");   // libtiff's, for the source
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("overwrite"); // the result replaces the source
    // The row with the unknown source is recognised by its data tag, which clears stored.path.
    QTest::addColumn<bool>("kept");      // false: passed over before the fill
    QTest::addColumn<int>("preview");    // the page that is a reduced copy, or -1

    QTest::newRow("3 pages, Intel order, LZW") << "wl" << int(COMPRESSION_LZW) << 3 << true << true << -1;
    QTest::newRow("3 pages, Motorola order, LZW") << "wb" << int(COMPRESSION_LZW) << 3 << true << true << -1;
    QTest::newRow("2 pages, uncompressed, beside it")
        << "wl" << int(COMPRESSION_NONE) << 2 << false << true << -1;
    QTest::newRow("4 pages, Deflate, Motorola order, beside it")
        << "wb" << int(COMPRESSION_ADOBE_DEFLATE) << 4 << false << true << -1;
    // A reduced copy of the first page would still show the object.
    QTest::newRow("3 pages, the second a preview")
        << "wl" << int(COMPRESSION_LZW) << 3 << false << true << 1;
    // Without the file to copy them from, the other pages cannot be kept.
    QTest::newRow("2 pages, source file not known") << "wl" << int(COMPRESSION_LZW) << 2 << true << false << -1;
}

// A TIFF file of several pages keeps every page: the first filled, the others
// byte for byte; the result is a valid file to libtiff. Where the pages
// cannot be copied, the file is passed over before the fill, with the reason.
void TstImageFile::multiPageTiffKeepsEveryPage()
{
    QFETCH(QString, mode);
    QFETCH(int, compression);
    QFETCH(int, pages);
    QFETCH(bool, overwrite);
    QFETCH(bool, kept);
    QFETCH(int, preview);

    const QString source = path("pages.tif");
    QVERIFY(writeMultiPageTiff(source, pages, qPrintable(mode), compression, preview));
    QList<std::vector<uint32_t>> before = tiffPages(source);
    // Every page of the source decodes before the test starts.
    QCOMPARE(before.size(), pages);
    const QByteArray sourceBytes = fileBytes(source);

    ExifMetadata metadata;
    ReadStatus status;
    StoredFormat stored;
    const QImage loaded = loadImage(source, metadata, &status, &stored);
    QVERIFY2(!loaded.isNull(), qPrintable(status.error)); // the first page is shown
    QCOMPARE(stored.pageCount, pages);
    QCOMPARE(stored.path, source);
    // Without the source path the other pages cannot be copied.
    if (QByteArray(QTest::currentDataTag()).contains("not known"))
        stored.path.clear();
    const QString output = overwrite ? source : path("pages-inpainted.tif");
    // Empty when the pages can be kept; otherwise the reason the save reports.
    const QString refusal = writeRefusal(stored, output);
    QCOMPARE(refusal.isEmpty(), kept);

    // The "fill": a black square on the first page.
    QImage result = loaded.convertToFormat(QImage::Format_RGB32);
    // A 16 x 16 black square from (8, 8) to (23, 23), where the first page is the red quadrant, so
    // the filled page cannot equal the original.
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            result.setPixel(x, y, qRgb(0, 0, 0));
    Messages messages;
    QString why;
    const bool saved = saveImage(result, output, 90, metadata, false, messages.sink(), stored, &why);
    QCOMPARE(saved, kept);
    if (!kept) {
        QCOMPARE(why, refusal);
        // With 2 pages the reason must contain "2 pages".
        QVERIFY2(refusal.contains(QString::number(pages) + " pages"), qPrintable(refusal));
        QCOMPARE(messages.texts, QStringList(cannotWriteMessage(output, refusal)));
        QCOMPARE(fileBytes(source), sourceBytes);
        // No file beside the source, hidden or not.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList("pages.tif"));
        return;
    }
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const int announced = pages; // the page numbers count the preview, as the source's do
    // The preview is not written, so the expected pages drop to one fewer, for 3 pages with a
    // preview 2.
    if (preview >= 0) {
        before.removeAt(preview);
        --pages;
    }
    const TiffCheck check = checkTiff(output);
    QVERIFY2(check.error.isEmpty(), qPrintable(check.error));
    QCOMPARE(check.pages, pages);
    QCOMPARE(check.compression, compression);
    // The first two bytes give the byte order, II or MM, and must match the source's.
    QCOMPARE(fileBytes(output).left(2), sourceBytes.left(2)); // the byte order
    {
        // The first page still says it is one of a document's pages.
        TIFF* tiff = TIFFOpen(QFile::encodeName(output).constData(), "r");
        QVERIFY(tiff);
        uint32_t type = 0;
        // Set to values that differ from the expected ones, so a field left unread fails.
        uint16_t number = 99, of = 0;
        QVERIFY(TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &type));
        QVERIFY(TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &number, &of));
        TIFFClose(tiff);
        QCOMPARE(type, uint32_t(FILETYPE_PAGE));
        QCOMPARE(int(number), 0);
        QCOMPARE(int(of), announced);
    }

    const QList<std::vector<uint32_t>> after = tiffPages(output);
    QCOMPARE(after.size(), pages);
    for (int page = 1; page < pages; ++page)
        QVERIFY2(after[page] == before[page], qPrintable(QStringLiteral("page %1 differs").arg(page + 1)));
    // The first page must differ because of the fill.
    QVERIFY(after[0] != before[0]);
    // Every compression here is lossless, so the filled page must come back exactly.
    QCOMPARE(readImageFile(output).convertToFormat(QImage::Format_RGB32), result);
    QCOMPARE(readMetadata(output).iptc.count(), 2L);
}

void TstImageFile::metadataKeptAsItWas_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("greyProfile");

    // A grey image in each format with the synthetic profile from greyIccProfile.
    QTest::newRow("grey JPEG, sGray profile") << "grey.jpg" << QString() << true;
    QTest::newRow("grey PNG, sGray profile") << "grey.png" << QString() << true;
    QTest::newRow("grey TIFF, sGray profile") << "grey.tif" << QString() << true;
    // A comment only in JPEG; the rows with an empty comment add none.
    QTest::newRow("JPEG comment") << "photo.jpg" << "Harbour at dawn: the 6 o'clock ferry" << false;
    QTest::newRow("JPEG comment and grey profile")
        << "grey.jpg" << "Scanned 1962, Tessaly archive" << true;
}

// A grey ICC profile and a JPEG
// comment come back byte for byte, the comment without a "Description: ".
void TstImageFile::metadataKeptAsItWas()
{
    QFETCH(QString, sourceName);
    QFETCH(QString, comment);
    QFETCH(bool, greyProfile);

    const QString source = path(sourceName);
    QVERIFY(scene().convertToFormat(QImage::Format_Grayscale8).save(source));
    const QByteArray profile = greyIccProfile();
    {
        const auto file = Exiv2::ImageFactory::open(nativePath(source));
        file->readMetadata();
        if (greyProfile) {
            Exiv2::DataBuf icc(reinterpret_cast<const Exiv2::byte*>(profile.constData()),
                               profile.size());
            file->setIccProfile(icc, true);
        }
        if (!comment.isEmpty())
            file->setComment(comment.toStdString());
        file->writeMetadata();
    }
    // The source really holds the profile byte for byte before loading.
    if (greyProfile)
        QCOMPARE(readMetadata(source).iccProfile, profile);

    ExifMetadata metadata;
    StoredFormat stored;
    const QImage loaded = loadImage(source, metadata, nullptr, &stored);
    QVERIFY(!loaded.isNull());
    const QString output = path("out-" + sourceName);
    QVERIFY(saveImage(loaded, output, 90, metadata, false, MessageSink(), stored));

    // A file without a profile must not gain one in the output.
    QCOMPARE(readMetadata(output).iccProfile, greyProfile ? profile : QByteArray());
    if (sourceName.endsWith(".jpg")) {
        QCOMPARE(QString::fromStdString(commentOf(output)), comment);
        // The raw bytes are searched, so no label is added to the comment anywhere in the file.
        QVERIFY(!fileBytes(output).contains("Description"));
    }
}

// No GUI application is needed: the tests only use QImage and files.
QTEST_GUILESS_MAIN(TstImageFile)
#include "tst_imagefile.moc"
