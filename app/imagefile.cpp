#include "app/imagefile.h"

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

// Exif orientation -> clockwise quarter-turns on screen (y grows downwards).
// The mirrored values 2, 4, 5, 7 and unknown values turn nothing.
int rotationDegrees(long orientation)
{
    switch (orientation) {
    case 3:
        return 180;
    case 6:
        return 90;
    case 8:
        return 270;
    default:
        return 0;
    }
}

QByteArray encodeImage(const QImage& image, const QString& path, int quality)
{
    // The writer is chosen by the lower-cased suffix, as QImage::save(path)
    // does; a name without a suffix has no writer.
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty())
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        qDebug() << "cannot encode" << path << writer.errorString();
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
 * profile's name from the file). Everything else is set here: no XMP, the
 * two IPTC datasets in order, the source's Exif or none.
 */
void addMetadata(QByteArray& bytes, const Exiv2::ExifData* exif, const QString& path)
{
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
// removed and the destination is untouched.
bool writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "cannot open" << path << file.errorString();
        return false;
    }
    // A full disk can end a write short without an error being recorded,
    // and commit() would then install the truncated file.
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        qDebug() << "cannot write" << path << written << "of" << bytes.size() << "bytes written";
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        qDebug() << "cannot write" << path << file.errorString();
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
    if (text.isEmpty() || text == QLatin1String("Unknown error"))
        return QStringLiteral("damaged image data");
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
    if (kind == "jpeg") {
        // Every scan of a progressive image is one more pass over the whole
        // image, so a small file with very many scans could keep the decoder
        // busy for minutes. Photos have about ten.
        const qint64 size = file.size();
        const uchar* data = size > 0 ? file.map(0, size) : nullptr;
        const int scans = data ? jpegScanCount(data, size) : 0;
        if (data)
            file.unmap(const_cast<uchar*>(data));
        if (scans > MaxJpegScans) {
            qDebug() << "refused:" << path << "has" << scans << "scans";
            return refuse(QStringLiteral("a JPEG file of %1 scans, more than %2")
                              .arg(scans).arg(MaxJpegScans));
        }
    }

    // Only the reader of the recognised format runs, whatever the name's
    // suffix says. The only turn is the one loadImage makes: Qt's TIFF reader
    // would otherwise apply the orientation itself.
    QImageReader reader(&file, kind);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid()) {
        qDebug() << "refused:" << path << "has size" << size;
        return refuse(readerErrorText(reader));
    }
    if (qint64(size.width()) * size.height() > MaxImagePixels) {
        qDebug() << "refused:" << path << "has size" << size;
        return refuse(QStringLiteral("%1 × %2 pixels, more than %3 million")
                          .arg(size.width()).arg(size.height()).arg(MaxImagePixels / 1000000));
    }
    if (!couldHold(kind, head, file.size(), size)) {
        qDebug() << "refused:" << path << "is too short for its size" << size;
        return refuse(QStringLiteral("the file is too short for its %1 × %2 pixels")
                          .arg(size.width()).arg(size.height()));
    }
    // The readers decode into an image of the right size and format when
    // given one. Qt's BMP reader leaves the pixels a run-length coded file
    // skips or lacks as they were: in a new image they come out as colour 0.
    // The JPEG reader writes every row, a cut-short file's included, or
    // fails, so its image need not be cleared first.
    QImage image = newImage(size, reader.imageFormat(),
                            kind == "jpeg" ? NewPixels::Overwritten : NewPixels::Cleared);
    if (image.isNull())
        return refuse(QStringLiteral("not enough memory for %1 × %2 pixels")
                          .arg(size.width()).arg(size.height()));
    if (!reader.read(&image))
        image = QImage();
    if (image.isNull()) {
        qDebug() << "cannot read" << path << reader.errorString();
        return refuse(readerErrorText(reader));
    }
    if (format)
        *format = kind;
    if (stored)
        stored->format = kind;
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
        Exiv2::ExifData& exif = metadata.d->exif;
        exif = file->exifData();
        Exiv2::ExifThumb(exif).erase();

        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        // A record without a value component counts as absent.
        if (orientation != exif.end() && orientation->count() > 0) {
            const long value = orientation->toLong(0);
            if (value != 1) {
                if (const int degrees = rotationDegrees(value)) {
                    const QColorSpace colorSpace = image.colorSpace();
                    image = image.transformed(QTransform().rotate(degrees), Qt::FastTransformation);
                    // QImage::transformed drops the colour space; without it
                    // the profile would be lost when the image is written.
                    if (image.colorSpace() != colorSpace)
                        image.setColorSpace(colorSpace);
                }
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
    (void)source;
    (void)reason;
    const QImage written =
        sourceWasIndexed ? image.convertToFormat(QImage::Format_Indexed8) : image;
    QByteArray bytes = encodeImage(written, path, quality);
    bool ok = !bytes.isEmpty();
    if (ok) {
        initMetadataLibrary();
        addMetadata(bytes, sourceMetadata.d ? &sourceMetadata.d->exif : nullptr, path);
        ok = writeFileAtomically(path, bytes);
    }
    if (!ok && onError)
        onError(cannotWriteMessage(path));
    return ok;
}

QString writeRefusal(const StoredFormat& source, const QString& path)
{
    (void)source;
    (void)path;
    return QString();
}

QString cannotWriteMessage(const QString& path, const QString& reason)
{
    const QString message =
        QCoreApplication::translate("MainWindow", "Cannot write file %1.").arg(path);
    return reason.isEmpty() ? message : message + QLatin1Char(' ') + reason;
}

} // namespace tessaly
