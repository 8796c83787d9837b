#include "app/exifmetadata.h"

#include <QDebug>
#include <QFile>

#include <exiv2/exiv2.hpp>

#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace tessaly {

namespace {

// What changed between exiv2 0.27 and 0.28 for the calls made here, and
// nowhere else: owning pointers, error codes, buffers and integer values.
#if EXIV2_TEST_VERSION(0, 28, 0)
using ImagePtr = Exiv2::Image::UniquePtr;
using IoPtr = Exiv2::BasicIo::UniquePtr;
using ByteCount = std::size_t;
constexpr auto UnknownFileType = Exiv2::ErrorCode::kerFileContainsUnknownImageType;
constexpr auto UnknownDataType = Exiv2::ErrorCode::kerMemoryContainsUnknownImageType;
constexpr auto CannotOpen = Exiv2::ErrorCode::kerDataSourceOpenFailed;

long firstInteger(const Exiv2::Exifdatum& datum)
{
    return static_cast<long>(datum.toInt64(0));
}

QByteArray iccProfileOf(Exiv2::Image& file)
{
    const Exiv2::DataBuf& icc = file.iccProfile();
    return QByteArray(reinterpret_cast<const char*>(icc.c_data()), static_cast<int>(icc.size()));
}

void setIccProfile(Exiv2::Image& file, const QByteArray& icc)
{
    Exiv2::DataBuf buffer(reinterpret_cast<const Exiv2::byte*>(icc.constData()),
                          static_cast<ByteCount>(icc.size()));
    file.setIccProfile(std::move(buffer), false);
}
#else
using ImagePtr = Exiv2::Image::AutoPtr;
using IoPtr = Exiv2::BasicIo::AutoPtr;
using ByteCount = long;
constexpr auto UnknownFileType = Exiv2::kerFileContainsUnknownImageType;
constexpr auto UnknownDataType = Exiv2::kerMemoryContainsUnknownImageType;
constexpr auto CannotOpen = Exiv2::kerDataSourceOpenFailed;

long firstInteger(const Exiv2::Exifdatum& datum)
{
    return datum.toLong(0);
}

QByteArray iccProfileOf(Exiv2::Image& file)
{
    const Exiv2::DataBuf* icc = file.iccProfile();
    return QByteArray(reinterpret_cast<const char*>(icc->pData_), static_cast<int>(icc->size_));
}

void setIccProfile(Exiv2::Image& file, const QByteArray& icc)
{
    Exiv2::DataBuf buffer(reinterpret_cast<const Exiv2::byte*>(icc.constData()),
                          static_cast<ByteCount>(icc.size()));
    file.setIccProfile(buffer, false);
}
#endif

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

// exiv2 opens files by narrow name only; the local 8-bit encoding of the
// path is what the file system knows it by. FileIo keeps the name a local
// file even when it looks like a URL.
ImagePtr openMetadata(const QString& path)
{
    const std::string name = QFile::encodeName(path).toStdString();
    IoPtr io(new Exiv2::FileIo(name));
    ImagePtr file = Exiv2::ImageFactory::open(std::move(io));
    // Opening from an I/O object reports an unknown format by a null image.
    if (!file.get())
        throw Exiv2::Error(UnknownFileType, name);
    return file;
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

/*
 * What exiv2 reads and rewrites of a JPEG file: everything before the first
 * scan. It stops at the first start-of-scan marker and copies all that
 * follows, from that marker on, byte for byte; a short stream that ends
 * with the scan's header and an end-of-image marker therefore comes back
 * as the new head followed by that same ending.
 */
struct JpegHead {
    QByteArray stream; // the file up to its first scan's header, then FF D9
    int scanStart = 0; // where the first scan's FF DA marker lies in the file
    int scanHeader = 0; // the length of that marker with its segment

    bool isValid() const { return !stream.isEmpty(); }
};

/*
 * The head of the JPEG file @p bytes, found by following the lengths of its
 * marker segments from the start-of-image marker to the first scan; none
 * (and the whole file goes to exiv2, as it did before) for anything that is
 * not that plain chain: bytes between segments, markers without a length,
 * a segment running past the end.
 */
JpegHead jpegHeadOf(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const int size = bytes.size();
    if (size < 4 || data[0] != 0xff || data[1] != 0xd8)
        return JpegHead();
    int pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xff)
            return JpegHead();
        // Fill bytes: any number of FF before the marker's own.
        while (pos + 4 <= size && data[pos + 1] == 0xff)
            ++pos;
        if (pos + 4 > size)
            break;
        const uchar marker = data[pos + 1];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd9))
            return JpegHead();
        const int length = data[pos + 2] << 8 | data[pos + 3];
        if (length < 2 || length > size - pos - 2)
            return JpegHead();
        if (marker == 0xda) {
            JpegHead head;
            head.scanStart = pos;
            head.scanHeader = 2 + length;
            head.stream.reserve(pos + head.scanHeader + 2);
            head.stream.append(bytes.constData(), pos + head.scanHeader);
            head.stream.append("\xff\xd9", 2);
            return head;
        }
        pos += 2 + length;
    }
    return JpegHead();
}

/*
 * Replaces the head of @p bytes by the new head in @p written, exiv2's
 * rewrite of @p head's stream, and keeps every byte of @p bytes from its
 * first scan on. Works in place: the scan's bytes move by the difference
 * of the two heads' sizes, and the array grows (by realloc) or shrinks to
 * the result's size without a second copy of the file. False, with
 * @p bytes untouched, when @p written does not end as the stream did.
 */
bool spliceHead(QByteArray& bytes, const JpegHead& head, const QByteArray& written)
{
    const int ending = head.scanHeader + 2; // the scan's header and FF D9
    const int newHead = written.size() - ending;
    if (newHead < 2
        || std::memcmp(written.constData() + newHead, head.stream.constData() + head.scanStart,
                       static_cast<std::size_t>(ending)) != 0)
        return false;
    const int oldSize = bytes.size();
    const auto rest = static_cast<std::size_t>(oldSize - head.scanStart);
    if (newHead > head.scanStart)
        bytes.resize(oldSize + newHead - head.scanStart);
    char* data = bytes.data();
    std::memmove(data + newHead, data + head.scanStart, rest);
    std::memcpy(data, written.constData(), static_cast<std::size_t>(newHead));
    if (newHead < head.scanStart)
        bytes.resize(oldSize + newHead - head.scanStart);
    return true;
}

} // namespace

struct ExifMetadata::Data {
    Exiv2::ExifData exif;
    std::string comment; // a JPEG file's comment, byte for byte
    QByteArray icc;      // the file's ICC profile as stored, of any colour model
    long orientation = 1; // as the file stored it; the record says 1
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

long ExifMetadata::read(const QString& path, const QByteArray& format)
{
    clear();
    initMetadataLibrary();
    long stored = 1;
    try {
        const auto file = openMetadata(path);
        // Metadata is read only by the parser of the format the pixels were
        // decoded as.
        if (file->imageType() != metadataTypeOf(format))
            throw Exiv2::Error(UnknownFileType, file->io().path());
        file->readMetadata();
        d = std::make_unique<Data>();
        if (format == "jpeg")
            d->comment = file->comment();
        if (file->iccProfileDefined())
            d->icc = iccProfileOf(*file);
        Exiv2::ExifData& exif = d->exif;
        exif = file->exifData();
        Exiv2::ExifThumb(exif).erase();
        dropStorageRecords(exif);

        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        // A record without a value component counts as absent.
        if (orientation != exif.end() && orientation->count() > 0) {
            const long value = firstInteger(*orientation);
            if (value != 1) {
                orientation->setValue("1");
                stored = value;
                d->orientation = value;
            }
        }
    } catch (...) {
        logMetadataFailure("metadata not read from", path);
    }
    return stored;
}

long ExifMetadata::storedOrientation() const
{
    return d ? d->orientation : 1;
}

/*
 * The metadata the writer embedded is read first so that its colour profile
 * survives: exiv2 drops a profile it has not read (and for PNG it needs the
 * profile's name from the file). The source's own profile replaces it, byte
 * for byte, also one the pixels' colour space could not hold (a grey one).
 * Everything else is set here: no XMP, the two IPTC datasets in order, the
 * source's Exif or none, and a JPEG result gets the source's comment as it
 * was.
 *
 * A JPEG file's metadata all lies before its first scan: exiv2 is given
 * only that head (see JpegHead), which it copies and rewrites, and the
 * scan's bytes are moved behind the new head in place.
 */
void ExifMetadata::writeInto(QByteArray& bytes, const QByteArray& format,
                             const QString& path, bool storedOrientation) const
{
    write(bytes, format, path, storedOrientation, format == "jpeg" ? HeadOnly : WholeFile);
}

void ExifMetadata::write(QByteArray& bytes, const QByteArray& format, const QString& path,
                         bool storedOrientation, Stream stream) const
{
    initMetadataLibrary();
    try {
        const JpegHead head = stream == HeadOnly ? jpegHeadOf(bytes) : JpegHead();
        if (!head.isValid()) {
            bytes = withRecords(bytes.constData(), bytes.size(), format, storedOrientation);
            return;
        }
        const QByteArray written = withRecords(head.stream.constData(), head.stream.size(),
                                               format, storedOrientation);
        if (!spliceHead(bytes, head, written)) {
            // Never seen: exiv2 copies what follows the first scan's marker
            // as it is. Should it not, the whole file gives the same result.
            qDebug() << "metadata head not spliced, writing the whole file" << path;
            bytes = withRecords(bytes.constData(), bytes.size(), format, storedOrientation);
        }
    } catch (...) {
        logMetadataFailure("metadata not written to", path);
    }
}

// The complete image file @p data carrying these records; throws what exiv2
// throws when it refuses the file.
QByteArray ExifMetadata::withRecords(const char* data, int size, const QByteArray& format,
                                     bool storedOrientation) const
{
    const Data* source = d.get();
    const Exiv2::ExifData* exif = source ? &source->exif : nullptr;
    Exiv2::ExifData turned;
    if (storedOrientation && source && source->orientation != 1) {
        turned = source->exif;
        turned["Exif.Image.Orientation"] = static_cast<uint16_t>(source->orientation);
        exif = &turned;
    }
    const auto file = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(data),
                                                static_cast<ByteCount>(size));
    if (!file.get())
        throw Exiv2::Error(UnknownDataType);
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
    if (source && !source->icc.isEmpty() && format != "bmp")
        setIccProfile(*file, source->icc);
    file->writeMetadata();

    Exiv2::BasicIo& io = file->io();
    if (io.open() != 0)
        throw Exiv2::Error(CannotOpen, io.path());
    const auto written = io.size();
    const Exiv2::byte* bytes = io.mmap();
    QByteArray withMetadata(reinterpret_cast<const char*>(bytes), static_cast<int>(written));
    io.munmap();
    io.close();
    return withMetadata;
}

} // namespace tessaly
