#include "app/imagefile.h"

#include "app/bmpfile.h"
#include "app/fileattributes.h"
#include "app/jpegreader.h"
#include "app/tifffile.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTransform>
#include <QtEndian>

#include <exiv2/exiv2.hpp>

#include <climits>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include <sys/mman.h>

namespace tessaly {

struct ExifMetadata::Data {
    Exiv2::ExifData exif;
    std::string comment; // a JPEG file's comment, byte for byte
    QByteArray icc;      // the file's ICC profile as stored, of any colour model
};

ExifMetadata::ExifMetadata() = default;
ExifMetadata::~ExifMetadata() = default;
ExifMetadata::ExifMetadata(ExifMetadata&&) noexcept = default;
ExifMetadata& ExifMetadata::operator=(ExifMetadata&&) noexcept = default;

// A null d (default-constructed or moved-from) stands for no records.
ExifMetadata::ExifMetadata(const ExifMetadata& other)
    : d(other.d ? std::make_unique<Data>(*other.d) : nullptr)
{
}

ExifMetadata& ExifMetadata::operator=(const ExifMetadata& other)
{
    if (this != &other)
        d = other.d ? std::make_unique<Data>(*other.d) : nullptr;
    return *this;
}

bool ExifMetadata::isEmpty() const
{
    return !d || d->exif.empty();
}

int ExifMetadata::count() const
{
    return d ? static_cast<int>(d->exif.count()) : 0;
}

void ExifMetadata::clear()
{
    d.reset();
}

QString ExifMetadata::value(const QString& key) const
{
    if (!d)
        return QString();
    try {
        const auto it = d->exif.findKey(Exiv2::ExifKey(key.toStdString()));
        if (it == d->exif.end())
            return QString();
        // A present record without value reads as empty, never as null.
        const QString text = QString::fromStdString(it->toString());
        return text.isNull() ? QStringLiteral("") : text;
    } catch (...) {
        // An unknown key name is not a record of this container.
        return QString();
    }
}

namespace {

// The XMP toolkit registers namespaces in global tables; the lock lets loads
// and saves on several threads share it.
std::recursive_mutex xmpMutex;

void lockXmp(void* data, bool lock)
{
    auto* mutex = static_cast<std::recursive_mutex*>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

// Once per process, before the first metadata step on any thread: exiv2 would
// otherwise print its warnings to standard error, and its XMP toolkit must be
// initialised by one thread only.
void initMetadataLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        try {
            Exiv2::XmpParser::initialize(lockXmp, &xmpMutex);
        } catch (...) {
            qDebug() << "XMP toolkit not initialised";
        }
    });
}

void logMetadataFailure(const char* step, const QString& path)
{
    try {
        throw;
    } catch (const std::exception& e) {
        qDebug() << step << path << e.what();
    } catch (...) {
        qDebug() << step << path;
    }
}

// exiv2 0.27 on this platform opens files by narrow name only; the local
// 8-bit encoding of the path is what the file system knows it by. FileIo
// keeps the name a local file even when it looks like a URL.
Exiv2::Image::AutoPtr openMetadata(const QString& path)
{
    const std::string name = QFile::encodeName(path).toStdString();
    Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(name));
    Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(std::move(io));
    // Opening from an I/O object reports an unknown format by a null image.
    if (!file.get())
        throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType, name);
    return file;
}

/**
 * @p image, stored with Exif orientation @p orientation, as it is seen: turned
 * clockwise on screen (y grows downwards) by 180 (3), 90 (6) or 270 (8)
 * degrees, mirrored left to right (2), upside down (4), about its main
 * diagonal (5: a quarter turn and a mirror) or its other diagonal (7).
 * Unknown values leave it as it is. The colour space is kept, which
 * QImage::transformed drops.
 */
QImage upright(const QImage& image, long orientation)
{
    int degrees = 0;
    bool mirror = false;
    switch (orientation) {
    case 2: mirror = true; break;
    case 3: degrees = 180; break;
    case 4: degrees = 180; mirror = true; break;
    case 5: degrees = 90; mirror = true; break;
    case 6: degrees = 90; break;
    case 7: degrees = 270; mirror = true; break;
    case 8: degrees = 270; break;
    default: return image;
    }
    const QColorSpace colorSpace = image.colorSpace();
    // Exact quarter turns and mirrors, one after the other: each keeps the
    // pixel format, which one transform of both would not.
    QImage seen = degrees
        ? image.transformed(QTransform().rotate(degrees), Qt::FastTransformation)
        : image;
    if (mirror)
        seen = seen.mirrored(true, false);
    if (seen.colorSpace() != colorSpace)
        seen.setColorSpace(colorSpace);
    return seen;
}

// Tags of the first directory that describe how the source file stored its
// pixels (or carried XMP, IPTC and the ICC profile, which are kept or
// dropped on their own). They would describe nothing, or something false, in
// the result, which is stored in its own way.
bool isStorageTag(uint16_t tag)
{
    switch (tag) {
    case 0x00fe: case 0x00ff: // NewSubfileType, SubfileType
    case 0x0100: case 0x0101: case 0x0102: case 0x0103: // size, bits, compression
    case 0x0106: case 0x0107: case 0x0108: case 0x0109: case 0x010a: // photometric .. fill order
    case 0x0111: case 0x0115: case 0x0116: case 0x0117: // strips, samples
    case 0x0118: case 0x0119: case 0x011c: // sample range, planar
    case 0x0122: case 0x0123: case 0x0124: case 0x0125: // grey response, fax options
    case 0x013d: case 0x0140: // predictor, colour map
    case 0x0142: case 0x0143: case 0x0144: case 0x0145: // tiles
    case 0x014a: case 0x0152: case 0x0153: case 0x0154: case 0x0155: // sub-IFDs .. sample values
    case 0x015b: // JPEG tables
    case 0x0200: case 0x0201: case 0x0202: case 0x0203: case 0x0205: case 0x0206:
    case 0x0207: case 0x0208: case 0x0209: // old-style JPEG
    case 0x0211: case 0x0212: case 0x0214: // YCbCr coefficients, subsampling, reference
    case 0x02bc: // XMP packet
    case 0x83bb: // IPTC
    case 0x8649: // Photoshop image resources (may hold IPTC)
    case 0x8773: // ICC profile, kept on its own
        return true;
    default:
        return false;
    }
}

// Removes from @p exif what belongs to the source file's storage: the other
// images' directories of a TIFF file (other pages, sub-images) and the
// storage tags of the first one.
void dropStorageRecords(Exiv2::ExifData& exif)
{
    for (auto it = exif.begin(); it != exif.end();) {
        const std::string group = it->groupName();
        const bool otherImage = (group.compare(0, 5, "Image") == 0 && group != "Image")
            || group.compare(0, 8, "SubImage") == 0 || group.compare(0, 8, "SubThumb") == 0
            || group == "Thumbnail";
        if (otherImage || (group == "Image" && isStorageTag(it->tag())))
            it = exif.erase(it);
        else
            ++it;
    }
}

// The format a file name's suffix names, among those the program writes;
// empty for any other suffix (".jfif", ".jpe") and for a name without one.
QByteArray formatOfSuffix(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return QByteArrayLiteral("jpeg");
    if (suffix == QLatin1String("png"))
        return QByteArrayLiteral("png");
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return QByteArrayLiteral("tiff");
    if (suffix == QLatin1String("bmp"))
        return QByteArrayLiteral("bmp");
    return QByteArray();
}

// The image as the format stores it: 1-bit BMP and TIFF files stay 1-bit
// when the result still has no more than their two colours.
QImage inStoredDepth(const QImage& image, const StoredFormat& source, bool sourceWasIndexed)
{
    if (!sourceWasIndexed)
        return image;
    const QImage indexed = image.format() == QImage::Format_Indexed8
        ? image : image.convertToFormat(QImage::Format_Indexed8);
    if (source.bitsPerPixel == 1 && indexed.colorCount() <= 2) {
        QVector<QRgb> table = indexed.colorTable();
        while (table.size() < 2)
            table << qRgb(0, 0, 0);
        // Nearest colour of the two, without dithering: every pixel is one
        // of them already.
        return image.convertToFormat(QImage::Format_Mono, table, Qt::ThresholdDither);
    }
    return indexed;
}

// @p image encoded as @p format; empty with @p error set on failure.
QByteArray encodeImage(const QImage& image, const QByteArray& format, int quality,
                       const StoredFormat& source, bool bigEndian, QString* error)
{
    if (format == "tiff") {
        // A TIFF source keeps its compression; other results are stored plain.
        const int compression = source.format == "tiff" ? source.compression : 1;
        return encodeTiff(image, compression, quality, error, bigEndian,
                          source.format == "tiff" ? source.pageCount : 1);
    }
    if (format == "bmp" && source.format == "bmp" && source.bitsPerPixel == 32) {
        QByteArray bytes = encodeBmp32(image);
        if (bytes.isEmpty())
            *error = QStringLiteral("too large for a BMP file");
        return bytes;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        *error = writer.errorString();
        return QByteArray();
    }
    return bytes;
}

/**
 * Replaces @p bytes, a complete encoded image, by the same image carrying
 * @p exif and the program's IPTC datasets. On any failure @p bytes is left as
 * it was.
 *
 * The metadata the writer embedded is read first so that its colour profile
 * survives: exiv2 drops a profile it has not read (and for PNG it needs the
 * profile's name from the file). The source's own profile replaces it, byte
 * for byte, also one the pixels' colour space could not hold (a grey one).
 * Everything else is set here: no XMP, the two IPTC datasets in order, the
 * source's Exif or none, and a JPEG result gets the source's comment as it
 * was.
 */
void addMetadata(QByteArray& bytes, const ExifMetadata::Data* source, const QByteArray& format,
                 const QString& path)
{
    const Exiv2::ExifData* exif = source ? &source->exif : nullptr;
    try {
        const auto file = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte*>(bytes.constData()), static_cast<long>(bytes.size()));
        if (!file.get())
            throw Exiv2::Error(Exiv2::kerMemoryContainsUnknownImageType);
        file->readMetadata();

        Exiv2::IptcData iptc; // add() copies the values
        Exiv2::StringValue characterSet("UTF-8");
        Exiv2::StringValue program("Tessaly");
        iptc.add(Exiv2::IptcKey("Iptc.Envelope.CharacterSet"), &characterSet);
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Program"), &program);
        file->setIptcData(iptc);
        if (exif && !exif->empty())
            file->setExifData(*exif);
        else
            file->clearExifData();
        file->clearXmpData();
        file->clearXmpPacket();
        if (format == "jpeg") {
            if (source && !source->comment.empty())
                file->setComment(source->comment);
            else
                file->clearComment();
        }
        if (source && !source->icc.isEmpty() && format != "bmp") {
            Exiv2::DataBuf icc(reinterpret_cast<const Exiv2::byte*>(source->icc.constData()),
                               static_cast<long>(source->icc.size()));
            file->setIccProfile(icc, false);
        }
        file->writeMetadata();

        Exiv2::BasicIo& io = file->io();
        if (io.open() != 0)
            throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, io.path());
        const long size = static_cast<long>(io.size());
        const Exiv2::byte* data = io.mmap();
        QByteArray withMetadata(reinterpret_cast<const char*>(data), static_cast<int>(size));
        io.munmap();
        io.close();
        bytes = std::move(withMetadata);
    } catch (...) {
        logMetadataFailure("metadata not written to", path);
    }
}

// The destination is replaced only by a complete file: QSaveFile writes a
// temporary file beside it and renames it over the destination on commit
// (following a symbolic link to its target, and giving the new file the
// permissions of the file it replaces). On failure the temporary file is
// removed and the destination is untouched. Before it takes its place, the
// new file is given the owner, permissions, extended attributes and ACL of
// the file it replaces, or else of @p attributesFrom (its source photo).
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                         const QString& attributesFrom)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "cannot open" << path << file.errorString();
        *error = file.errorString();
        return false;
    }
    // A full disk can end a write short without an error being recorded,
    // and commit() would then install the truncated file.
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        qDebug() << "cannot write" << path << written << "of" << bytes.size() << "bytes written";
        *error = file.errorString().isEmpty() || file.error() == QFileDevice::NoError
            ? QStringLiteral("only %1 of %2 bytes could be written (disk full or file too large)")
                  .arg(qMax<qint64>(0, written))
                  .arg(bytes.size())
            : file.errorString();
        file.cancelWriting();
        file.commit();
        return false;
    }
    const QString like = QFileInfo::exists(path) ? path : attributesFrom;
    if (!like.isEmpty()) {
        const QString missed = copyFileAttributes(like, file.handle());
        if (!missed.isEmpty())
            qDebug() << "not carried to" << path << "from" << like << ":" << missed;
    }
    if (!file.commit()) {
        qDebug() << "cannot write" << path << file.errorString();
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

QByteArray imageFormatOf(const QByteArray& head)
{
    const auto startsWith = [&head](const char* magic, int length) {
        return head.size() >= length && std::memcmp(head.constData(), magic, std::size_t(length)) == 0;
    };
    if (startsWith("\xFF\xD8\xFF", 3))
        return QByteArrayLiteral("jpeg");
    if (startsWith("\x89PNG\r\n\x1A\n", 8))
        return QByteArrayLiteral("png");
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4))
        return QByteArrayLiteral("tiff");
    if (startsWith("BM", 2))
        return QByteArrayLiteral("bmp");
    return QByteArray();
}

int jpegScanCount(const uchar* data, qint64 size)
{
    int scans = 0;
    qint64 i = 2; // past the start-of-image marker
    while (i + 1 < size) {
        if (data[i] != 0xFF || data[i + 1] == 0xFF) {
            ++i; // fill bytes, and stray bytes the decoder skips too
            continue;
        }
        const uchar marker = data[i + 1];
        if (marker == 0xD9) // end of image
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2; // markers without a length
            continue;
        }
        if (i + 3 >= size)
            break;
        i += 2 + (qint64(data[i + 2]) << 8 | data[i + 3]);
        if (marker != 0xDA)
            continue;
        ++scans;
        // The scan's coded data runs to the next marker: an 0xFF followed by
        // anything but a stuffed zero or a restart marker.
        while (i + 1 < size) {
            const auto* next = static_cast<const uchar*>(
                std::memchr(data + i, 0xFF, std::size_t(size - i - 1)));
            if (!next)
                return scans;
            i = next - data;
            const uchar after = data[i + 1];
            if (after != 0x00 && !(after >= 0xD0 && after <= 0xD7))
                break;
            i += 2;
        }
    }
    return scans;
}

namespace {

// Pixel memory of at least this size is mapped on its own, in huge pages.
constexpr std::size_t HugeImageBytes = std::size_t(8) << 20;

struct Mapping {
    void* address;
    std::size_t length;
};

/**
 * The mapping of the image given up last, kept for the next image.
 *
 * A run reads one photo-sized image after another. Giving the memory back
 * and mapping it anew has the kernel clear every page again, and on virtual
 * machines that costs far more than the clearing itself; with two jobs
 * faulting at once it was a tenth of a second per photo. A kept mapping is
 * cleared here instead.
 */
class MappingPool {
public:
    static MappingPool& instance()
    {
        // Never destroyed: images may be given up while statics are.
        static auto* pool = new MappingPool;
        return *pool;
    }

    /// The kept mapping when it has at least @p length bytes, and not much
    /// more, cleared if @p clear; null otherwise.
    Mapping* take(std::size_t length, bool clear)
    {
        Mapping* found = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (kept_ && kept_->length >= length && kept_->length - length <= length / 8)
                std::swap(found, kept_);
        }
        if (found && clear)
            std::memset(found->address, 0, length);
        return found;
    }

    /// Keeps @p mapping in place of the one kept before, which is unmapped.
    /// One is enough: each job gives its photo up just before reading the
    /// next, and every one kept adds a photo to the memory a program holds.
    void give(Mapping* mapping)
    {
        Mapping* dropped = mapping;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::swap(dropped, kept_);
        }
        if (dropped) {
            ::munmap(dropped->address, dropped->length);
            delete dropped;
        }
    }

private:
    std::mutex mutex_;
    Mapping* kept_ = nullptr;
};

void unmapImage(void* info)
{
    MappingPool::instance().give(static_cast<Mapping*>(info));
}

} // namespace

// Fresh and kept mappings are cleared to zeros; small images are cleared.
QImage newImage(QSize size, QImage::Format format, NewPixels pixels)
{
    if (!size.isValid() || format == QImage::Format_Invalid)
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = (qint64(size.width()) * depth + 31) / 32 * 4;
    const qint64 bytes = bytesPerLine * size.height();
    if (bytes < qint64(HugeImageBytes) || bytesPerLine > INT_MAX) {
        QImage image(size, format);
        if (!image.isNull())
            image.fill(0);
        return image;
    }
    const auto length = static_cast<std::size_t>(bytes);
    Mapping* mapping = MappingPool::instance().take(length, pixels == NewPixels::Cleared);
    if (!mapping) {
        void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (address == MAP_FAILED)
            return QImage(size, format);
#ifdef MADV_HUGEPAGE
        ::madvise(address, length, MADV_HUGEPAGE);
#endif
        mapping = new Mapping{address, length};
    }
    QImage image(static_cast<uchar*>(mapping->address), size.width(), size.height(),
                 static_cast<int>(bytesPerLine), format, unmapImage, mapping);
    if (image.isNull())
        unmapImage(mapping);
    return image;
}

namespace {

// Whether a file of @p fileSize bytes can hold the image of @p size its header
// announces. Decoders fill in what a cut-short file lacks, so without this a
// file of a few bytes could cost the memory and time of a huge image.
bool couldHold(const QByteArray& format, const QByteArray& head, qint64 fileSize, QSize size)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    if (format == "bmp" && head.size() >= 34) {
        const auto u16 = [&head](int at) { return qFromLittleEndian<quint16>(head.constData() + at); };
        const auto u32 = [&head](int at) { return qFromLittleEndian<quint32>(head.constData() + at); };
        const bool core = u32(14) == 12; // the oldest header: no compression
        const quint32 bits = core ? u16(24) : u16(28);
        const quint32 compression = core ? 0 : u32(30);
        if (compression == 0 || compression == 3) { // rows stored as they are
            const qint64 row = (qint64(size.width()) * bits + 31) / 32 * 4;
            return fileSize >= qint64(u32(10)) + row * size.height();
        }
        return fileSize * 256 >= pixels; // run-length coded: 255 pixels in two bytes
    }
    if (format == "jpeg")
        return fileSize * 1024 >= pixels; // every 8 x 8 block takes some bits
    if (format == "png")
        return fileSize * 16384 >= pixels; // deflate packs at most 1032 bytes in one
    return true;
}

// Whether every chunk of the PNG stream @p data before its image data lies
// within the file, as a whole file's do.
bool pngChunksFit(const uchar* data, qint64 size)
{
    qint64 at = 8;
    while (at + 8 <= size) {
        const qint64 length = qFromBigEndian<quint32>(data + at);
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0)
            return true;
        at += 12 + length;
        if (at > size)
            return false;
    }
    return true;
}

// exiv2's type for each format the program reads.
int metadataTypeOf(const QByteArray& format)
{
    if (format == "jpeg")
        return Exiv2::ImageType::jpeg;
    if (format == "png")
        return Exiv2::ImageType::png;
    if (format == "tiff")
        return Exiv2::ImageType::tiff;
    if (format == "bmp")
        return Exiv2::ImageType::bmp;
    return Exiv2::ImageType::none;
}

// Why a file could not be opened, in the system's words ("Permission
// denied", "No such file or directory").
QString openErrorText(const QFile& file)
{
    const QString text = file.errorString();
    return text.isEmpty() ? QStringLiteral("cannot be opened") : text;
}

// The decoder's reason, or a plain one when it gives none.
QString readerErrorText(const QImageReader& reader)
{
    // Qt's generic texts say nothing a user could act on.
    const QString text = reader.errorString();
    if (text.isEmpty() || text == QLatin1String("Unknown error")
        || text == QLatin1String("Unable to read image data"))
        return QStringLiteral("damaged or cut-short %1 data")
            .arg(QString::fromLatin1(reader.format()).toUpper());
    return text;
}

} // namespace

QImage readImageFile(const QString& path, QByteArray* format, ReadStatus* status,
                     StoredFormat* stored)
{
    ReadStatus unused;
    ReadStatus& result = status ? *status : unused;
    result = ReadStatus();
    const auto refuse = [&result](const QString& why) {
        result.error = why;
        return QImage();
    };
    // Opening a FIFO would wait for a writer, and a device could be read
    // for ever: only regular files are opened.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        qDebug() << "not a regular file:" << path;
        return refuse(info.isDir() ? QStringLiteral("a folder, not a file")
                                   : QStringLiteral("not a regular file"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "cannot open" << path << file.errorString();
        return refuse(openErrorText(file));
    }
    const QByteArray head = file.peek(64);
    const QByteArray kind = imageFormatOf(head);
    if (kind.isEmpty()) {
        qDebug() << "not a JPEG, PNG, TIFF or BMP file:" << path;
        return refuse(QStringLiteral("not a JPEG, PNG, TIFF or BMP file"));
    }
    StoredFormat how;
    how.format = kind;
    how.path = path;
    if (kind == "bmp" && head.size() >= 30)
        how.bitsPerPixel = qFromLittleEndian<quint16>(
            head.constData() + (qFromLittleEndian<quint32>(head.constData() + 14) == 12 ? 24 : 28));

    // JPEG, PNG and TIFF files are looked at in a mapping of the whole file.
    const qint64 fileSize = file.size();
    const uchar* data = nullptr;
    if ((kind == "jpeg" || kind == "tiff" || kind == "png") && fileSize > 0)
        data = file.map(0, fileSize);
    struct Unmap {
        QFile& file;
        const uchar* data;
        ~Unmap()
        {
            if (data)
                file.unmap(const_cast<uchar*>(data));
        }
    } unmap{file, data};

    if (kind == "jpeg" && data) {
        // Every scan of a progressive image is one more pass over the whole
        // image, so a small file with very many scans could keep the decoder
        // busy for minutes. Photos have about ten.
        const int scans = jpegScanCount(data, fileSize);
        if (scans > MaxJpegScans) {
            qDebug() << "refused:" << path << "has" << scans << "scans";
            return refuse(QStringLiteral("a JPEG file of %1 scans, more than %2")
                              .arg(scans).arg(MaxJpegScans));
        }
    }
    if (kind == "png" && data && !pngChunksFit(data, fileSize)) {
        // libpng would allocate (and clear) what such a chunk announces, up
        // to 2 GiB, for a file of a few bytes.
        qDebug() << "refused:" << path << "has a chunk past its end";
        return refuse(QStringLiteral("damaged PNG file: a chunk runs past its end"));
    }
    if (kind == "tiff" && data) {
        const TiffLayout layout = tiffLayoutOf(data, fileSize);
        how.compression = layout.compression;
        how.bitsPerPixel = layout.bitsPerPixel;
        how.pageCount = qMax(1, layout.pageCount);
    }

    // Only the reader of the recognised format runs, whatever the name's
    // suffix says: libjpeg for JPEG files, whose warnings tell a damaged
    // file, Qt's readers for the others. The only turn is the one loadImage
    // makes: Qt's TIFF reader would otherwise apply the orientation itself.
    std::unique_ptr<JpegReader> jpeg;
    std::unique_ptr<QImageReader> reader;
    QSize size;
    QImage::Format pixelFormat = QImage::Format_Invalid;
    if (kind == "jpeg") {
        jpeg = std::make_unique<JpegReader>(data, data ? fileSize : 0);
        if (!jpeg->readHeader()) {
            qDebug() << "refused:" << path << jpeg->errorString();
            return refuse(jpeg->errorString());
        }
        size = jpeg->size();
        pixelFormat = jpeg->format();
    } else {
        reader = std::make_unique<QImageReader>(&file, kind);
        reader->setAutoDetectImageFormat(false);
        reader->setAutoTransform(false);
        size = reader->size();
        pixelFormat = reader->imageFormat();
        if (!size.isValid()) {
            qDebug() << "refused:" << path << "has size" << size;
            return refuse(readerErrorText(*reader));
        }
    }
    if (qint64(size.width()) * size.height() > MaxImagePixels) {
        qDebug() << "refused:" << path << "has size" << size;
        return refuse(QStringLiteral("%1 × %2 pixels, more than %3 million")
                          .arg(size.width()).arg(size.height()).arg(MaxImagePixels / 1000000));
    }
    if (!couldHold(kind, head, fileSize, size)) {
        qDebug() << "refused:" << path << "is too short for its size" << size;
        return refuse(QStringLiteral("the file is too short for its %1 × %2 pixels")
                          .arg(size.width()).arg(size.height()));
    }
    // The readers decode into an image of the right size and format when
    // given one. Qt's BMP reader leaves the pixels a run-length coded file
    // skips or lacks as they were: in a new image they come out as colour 0.
    // The JPEG reader writes every row, a cut-short file's included, or
    // fails, so its image need not be cleared first.
    QImage image = newImage(size, pixelFormat,
                            jpeg ? NewPixels::Overwritten : NewPixels::Cleared);
    if (image.isNull())
        return refuse(QStringLiteral("not enough memory for %1 × %2 pixels")
                          .arg(size.width()).arg(size.height()));
    if (jpeg) {
        if (!jpeg->read(image)) {
            qDebug() << "cannot read" << path << jpeg->errorString();
            return refuse(jpeg->errorString());
        }
        if (jpeg->damaged()) {
            // What could be decoded is shown; a run passes the file over.
            qDebug() << "damaged:" << path << jpeg->warning();
            result.damaged = true;
            result.error = jpeg->warning();
        }
    } else if (!reader->read(&image) || image.isNull()) {
        qDebug() << "cannot read" << path << reader->errorString();
        return refuse(readerErrorText(*reader));
    }
    if (format)
        *format = kind;
    if (stored)
        *stored = how;
    return image;
}

QImage loadImage(const QString& path, ExifMetadata& metadata, ReadStatus* status,
                 StoredFormat* stored)
{
    QByteArray format;
    QImage image = readImageFile(path, &format, status, stored);
    if (image.isNull())
        return QImage();
    metadata.clear();

    initMetadataLibrary();
    try {
        const auto file = openMetadata(path);
        // Metadata is read only by the parser of the format the pixels were
        // decoded as.
        if (file->imageType() != metadataTypeOf(format))
            throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType, file->io().path());
        file->readMetadata();
        metadata.d = std::make_unique<ExifMetadata::Data>();
        if (format == "jpeg")
            metadata.d->comment = file->comment();
        if (file->iccProfileDefined()) {
            const Exiv2::DataBuf* icc = file->iccProfile();
            metadata.d->icc = QByteArray(reinterpret_cast<const char*>(icc->pData_), int(icc->size_));
        }
        Exiv2::ExifData& exif = metadata.d->exif;
        exif = file->exifData();
        Exiv2::ExifThumb(exif).erase();
        dropStorageRecords(exif);

        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        // A record without a value component counts as absent.
        if (orientation != exif.end() && orientation->count() > 0) {
            const long value = orientation->toLong(0);
            if (value != 1) {
                image = upright(image, value);
                orientation->setValue("1");
            }
        }
    } catch (...) {
        logMetadataFailure("metadata not read from", path);
    }
    return image;
}

bool saveImage(const QImage& image, const QString& path, int quality,
               const ExifMetadata& sourceMetadata, bool sourceWasIndexed,
               const MessageSink& onError, const StoredFormat& source, QString* reason)
{
    // Every output name of a run carries its source's suffix, so the
    // source's format is the one to write: a PNG named .jpg stays a PNG, and
    // "scan-inpainted" or a ".jfif" name, which name no writer, come out
    // as their sources are. Without a source the suffix decides.
    const QByteArray format = source.format.isEmpty() ? formatOfSuffix(path) : source.format;
    QString why = writeRefusal(source, path);
    bool ok = why.isEmpty();
    // A TIFF file of several pages: the result is its filled first page
    // followed by the others, copied from the file as it is now.
    const bool otherPages = ok && format == "tiff" && source.pageCount > 1;
    QByteArray sourceBytes;
    if (otherPages) {
        QFile file(source.path);
        if (file.open(QIODevice::ReadOnly))
            sourceBytes = file.readAll();
        if (sourceBytes.isEmpty()) {
            why = QStringLiteral("the other pages of %1 cannot be read: %2")
                      .arg(source.path, openErrorText(file));
            ok = false;
        }
    }
    QByteArray bytes;
    if (ok) {
        const QImage written = inStoredDepth(image, source, sourceWasIndexed);
        bytes = encodeImage(written, format, quality, source, sourceBytes.startsWith("MM"), &why);
        ok = !bytes.isEmpty();
        if (!ok && why.isEmpty())
            why = QStringLiteral("the %1 encoder failed").arg(QString::fromLatin1(format).toUpper());
    }
    if (ok) {
        initMetadataLibrary();
        addMetadata(bytes, sourceMetadata.d.get(), format, path);
    }
    if (ok && otherPages) {
        int previews = 0;
        bytes = withOtherPages(bytes, sourceBytes, &why, &previews);
        // Never fewer pages than the source had (less its previews).
        const TiffLayout joined = tiffLayoutOf(reinterpret_cast<const uchar*>(bytes.constData()),
                                               bytes.size());
        const int expected = source.pageCount - previews;
        if (!bytes.isEmpty() && joined.pageCount != expected)
            why = QStringLiteral("only %1 of its %2 pages could be kept")
                      .arg(joined.pageCount)
                      .arg(expected);
        ok = !bytes.isEmpty() && joined.pageCount == expected;
    }
    if (ok)
        ok = writeFileAtomically(path, bytes, &why, source.path);
    if (!ok) {
        qDebug() << "not written:" << path << why;
        if (reason)
            *reason = why;
        if (onError)
            onError(cannotWriteMessage(path, why));
    }
    return ok;
}

QString writeRefusal(const StoredFormat& source, const QString& path)
{
    // The other pages are copied from the source file, counted up to a
    // limit: what cannot be kept whole is not filled.
    if (source.format == "tiff" && source.pageCount > 1
        && (source.path.isEmpty() || source.pageCount >= MaxTiffPages))
        return QStringLiteral("a TIFF file of %1%2 pages, whose other pages cannot be kept")
            .arg(source.pageCount >= MaxTiffPages ? QStringLiteral("at least ") : QString())
            .arg(source.pageCount);
    if (source.format.isEmpty() && formatOfSuffix(path).isEmpty()) {
        const QString suffix = QFileInfo(path).suffix();
        return suffix.isEmpty() ? QStringLiteral("no image format for a name without a suffix")
                                : QStringLiteral("no writer for the suffix .%1").arg(suffix);
    }
    return QString();
}

QString cannotWriteMessage(const QString& path, const QString& reason)
{
    const QString message =
        QCoreApplication::translate("MainWindow", "Cannot write file %1.").arg(path);
    if (reason.isEmpty())
        return message;
    // The reason follows as a sentence of its own, in the words of the system
    // or decoder: "... out.jpg. Permission denied".
    QString sentence = reason;
    sentence[0] = sentence[0].toUpper();
    return message + QLatin1Char(' ') + sentence;
}

} // namespace tessaly
