#include "app/exifmetadata.h"

#include "jpegcoding.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <exiv2/exiv2.hpp>

#include <memory>

namespace tessaly {

// The records a result is given, as read from a source photo.
enum class Records { None, Camera, CameraTurned, LargeProfile, Comment, Everything };

// The result's bytes as an encoder hands them over.
enum class Coded {
    Plain,              // Qt's writer: a JFIF segment, tables, one scan
    Progressive,        // several scans: only the first one ends the head
    Grey,               // the shortest scan header (one component)
    RestartsBeforeScan, // a short DRI segment right before the scan
    FillBeforeScan,     // FF fill bytes before the scan's marker
    CarriesMetadata,    // Exif, XMP, IPTC, a comment and a profile of its own
    NoScan,             // tables and an end, no scan: exiv2 sees the whole of it
    CutShort,           // cut short before any scan: exiv2 refuses it
    BrokenPhotoshop,    // an APP13 block exiv2 refuses to rewrite
};

} // namespace tessaly

Q_DECLARE_METATYPE(tessaly::Records)
Q_DECLARE_METATYPE(tessaly::Coded)

namespace tessaly {

namespace {

QByteArray qtEncoded(const QImage& image, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// Where the first FF DA marker of a JPEG stream lies, following the
// segments' lengths (a plain chain, as the fixtures make them).
int firstScan(const QByteArray& bytes)
{
    int pos = 2;
    while (pos + 4 <= bytes.size()) {
        while (static_cast<uchar>(bytes[pos + 1]) == 0xff)
            ++pos;
        if (static_cast<uchar>(bytes[pos + 1]) == 0xda)
            return pos;
        pos += 2 + qFromBigEndian<quint16>(bytes.constData() + pos + 2);
    }
    return -1;
}

QByteArray insertedBeforeScan(QByteArray bytes, const QByteArray& segment)
{
    return bytes.insert(firstScan(bytes), segment);
}

// An ICC profile too large for one APP2 segment (three of them): a header
// that states its size, then bytes of no meaning to anyone but this test.
QByteArray largeProfile()
{
    QByteArray profile(150000, '\0');
    QRandomGenerator random(21);
    for (char& c : profile)
        c = static_cast<char>(random.bounded(256));
    qToBigEndian(quint32(profile.size()), profile.data());
    std::memcpy(profile.data() + 36, "acsp", 4);
    return profile;
}

QByteArray withExiv2Metadata(const QByteArray& jpeg, bool camera, int orientation,
                             const QByteArray& icc, const std::string& comment, bool iptcAndXmp)
{
    const auto file = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()),
                                                jpeg.size());
    file->readMetadata();
    Exiv2::ExifData exif;
    if (camera) {
        exif["Exif.Image.Make"] = "Tessaly Test Camera";
        exif["Exif.Image.Model"] = "TT-1";
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    }
    if (orientation > 0)
        exif["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
    file->setExifData(exif);
    if (!icc.isEmpty()) {
        Exiv2::DataBuf buffer(reinterpret_cast<const Exiv2::byte*>(icc.constData()), icc.size());
        file->setIccProfile(buffer, false);
    }
    if (!comment.empty())
        file->setComment(comment);
    if (iptcAndXmp) {
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.Caption"] = "The morning ferry";
        file->setIptcData(iptc);
        Exiv2::XmpData xmp;
        xmp["Xmp.dc.creator"] = "Test Photographer";
        file->setXmpData(xmp);
    }
    file->writeMetadata();
    Exiv2::BasicIo& io = file->io();
    io.open();
    const QByteArray bytes(reinterpret_cast<const char*>(io.mmap()), static_cast<int>(io.size()));
    io.munmap();
    io.close();
    return bytes;
}

// A Photoshop block whose one resource claims more bytes than the block
// holds: exiv2 reads the file, but will not rewrite it.
QByteArray brokenPhotoshopSegment()
{
    QByteArray body("Photoshop 3.0\0", 14);
    body += QByteArray("8BIM\x04\x04\0\0\x00\xff\xff\xff", 12);
    body += QByteArray(20, 'x');
    QByteArray segment("\xff\xed", 2);
    char length[2];
    qToBigEndian(quint16(body.size() + 2), length);
    return segment + QByteArray(length, 2) + body;
}

// The debug messages logged while it lives, passed on to QtTest's log too.
class LoggedMessages {
public:
    LoggedMessages() { previous = qInstallMessageHandler(&LoggedMessages::handle); }
    ~LoggedMessages() { qInstallMessageHandler(previous); }
    LoggedMessages(const LoggedMessages&) = delete;
    LoggedMessages& operator=(const LoggedMessages&) = delete;

    static QStringList texts;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        texts << text;
        if (previous)
            previous(type, context, text);
    }
    static QtMessageHandler previous;
};

QStringList LoggedMessages::texts;
QtMessageHandler LoggedMessages::previous = nullptr;

struct ReadBack {
    QString make;
    QString orientation;
    QStringList iptc;
    bool xmp = false;
    std::string comment;
    QByteArray icc;
};

ReadBack readBack(const QByteArray& jpeg)
{
    const auto file = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()),
                                                jpeg.size());
    file->readMetadata();
    ReadBack r;
    const Exiv2::ExifData& exif = file->exifData();
    const auto make = exif.findKey(Exiv2::ExifKey("Exif.Image.Make"));
    if (make != exif.end())
        r.make = QString::fromStdString(make->toString());
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != exif.end())
        r.orientation = QString::fromStdString(orientation->toString());
    for (const Exiv2::Iptcdatum& datum : file->iptcData())
        r.iptc << QString::fromStdString(datum.key() + "=" + datum.toString());
    r.xmp = !file->xmpData().empty() || !file->xmpPacket().empty();
    r.comment = file->comment();
    if (file->iccProfileDefined())
        r.icc = QByteArray(reinterpret_cast<const char*>(file->iccProfile()->pData_),
                           static_cast<int>(file->iccProfile()->size_));
    return r;
}

} // namespace

class TstExifMetadata : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void jpegHeadAsWholeFile_data();
    void jpegHeadAsWholeFile();

private:
    static void writeWhole(const ExifMetadata& m, QByteArray& bytes, bool storedOrientation)
    {
        m.write(bytes, "jpeg", QStringLiteral("whole.jpg"), storedOrientation,
                ExifMetadata::WholeFile);
    }

    ExifMetadata recordsOf(Records records);
    QByteArray codedAs(Coded coded);

    QTemporaryDir dir;
};

void TstExifMetadata::initTestCase()
{
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    QVERIFY(dir.isValid());
}

// The records of a source photo made for @p records, read as a run reads them.
ExifMetadata TstExifMetadata::recordsOf(Records records)
{
    ExifMetadata metadata;
    if (records == Records::None)
        return metadata;
    const bool camera = records != Records::LargeProfile && records != Records::Comment;
    const int orientation = records == Records::CameraTurned || records == Records::Everything ? 6 : 0;
    const QByteArray icc = records == Records::LargeProfile || records == Records::Everything
        ? largeProfile()
        : QByteArray();
    const std::string comment = records == Records::Comment || records == Records::Everything
        ? "Harbour at dawn: the 6 o'clock ferry"
        : "";
    const QByteArray source = withExiv2Metadata(qtEncoded(jpegtest::picture(QSize(40, 24)), false),
                                                camera, orientation, icc, comment,
                                                records == Records::Everything);
    const QString path = dir.filePath(QStringLiteral("source.jpg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(source) != source.size())
        return metadata;
    file.close();
    metadata.read(path, "jpeg");
    return metadata;
}

QByteArray TstExifMetadata::codedAs(Coded coded)
{
    const QImage image = jpegtest::picture(QSize(120, 72));
    const QByteArray plain = qtEncoded(image, false);
    switch (coded) {
    case Coded::Plain:
        return plain;
    case Coded::Progressive:
        return qtEncoded(image, true);
    case Coded::Grey:
        return qtEncoded(image.convertToFormat(QImage::Format_Grayscale8), false);
    case Coded::RestartsBeforeScan: {
        jpegtest::Coding how;
        how.restartRows = 1;
        return jpegtest::encoded(image, how);
    }
    case Coded::FillBeforeScan:
        return insertedBeforeScan(plain, QByteArray("\xff\xff\xff", 3));
    case Coded::CarriesMetadata: {
        QImage profiled = image;
        profiled.setColorSpace(QColorSpace::AdobeRgb);
        return withExiv2Metadata(qtEncoded(profiled, false), true, 3, QByteArray(),
                                 "the encoder's own comment", true);
    }
    case Coded::NoScan:
        return plain.left(firstScan(plain)) + QByteArray("\xff\xd9", 2);
    case Coded::CutShort:
        return plain.left(firstScan(plain));
    case Coded::BrokenPhotoshop:
        return insertedBeforeScan(plain, brokenPhotoshopSegment());
    }
    return QByteArray();
}

void TstExifMetadata::jpegHeadAsWholeFile_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<Coded>("coded");
    QTest::addColumn<bool>("storedOrientation");
    QTest::addColumn<bool>("written"); // exiv2 takes the file

    QTest::newRow("no records") << Records::None << Coded::Plain << false << true;
    QTest::newRow("Exif") << Records::Camera << Coded::Plain << false << true;
    QTest::newRow("Exif, orientation reset") << Records::CameraTurned << Coded::Plain << false << true;
    QTest::newRow("Exif, orientation kept") << Records::CameraTurned << Coded::Plain << true << true;
    QTest::newRow("profile over three segments") << Records::LargeProfile << Coded::Plain << false << true;
    QTest::newRow("comment") << Records::Comment << Coded::Plain << false << true;
    QTest::newRow("everything, progressive") << Records::Everything << Coded::Progressive << true << true;
    QTest::newRow("Exif, grey") << Records::Camera << Coded::Grey << false << true;
    QTest::newRow("Exif, restart interval before the scan")
        << Records::Camera << Coded::RestartsBeforeScan << false << true;
    QTest::newRow("everything, restart interval before the scan")
        << Records::Everything << Coded::RestartsBeforeScan << true << true;
    QTest::newRow("Exif, fill bytes before the scan")
        << Records::Camera << Coded::FillBeforeScan << false << true;
    QTest::newRow("encoder's own metadata replaced")
        << Records::Everything << Coded::CarriesMetadata << false << true;
    QTest::newRow("encoder's own metadata, no records")
        << Records::None << Coded::CarriesMetadata << false << true;
    QTest::newRow("no scan") << Records::Camera << Coded::NoScan << false << true;
    QTest::newRow("refused: cut short") << Records::Camera << Coded::CutShort << false << false;
    QTest::newRow("refused: broken Photoshop block")
        << Records::Everything << Coded::BrokenPhotoshop << false << false;
}

/*
 * A JPEG result gets its metadata by way of its head alone: byte for byte
 * what exiv2 writes when given the whole file, every byte from the first
 * scan on the encoder's, and the records read back as they were set. A
 * file exiv2 refuses keeps its bytes.
 */
void TstExifMetadata::jpegHeadAsWholeFile()
{
    QFETCH(Records, records);
    QFETCH(Coded, coded);
    QFETCH(bool, storedOrientation);
    QFETCH(bool, written);

    const ExifMetadata metadata = recordsOf(records);
    QCOMPARE(metadata.isEmpty(), records == Records::None || records == Records::LargeProfile
                                     || records == Records::Comment);
    const QByteArray input = codedAs(coded);
    QVERIFY(input.size() > 100);

    QByteArray whole = input;
    writeWhole(metadata, whole, storedOrientation);
    QByteArray bytes = input;
    LoggedMessages::texts.clear();
    {
        const LoggedMessages logged;
        metadata.writeInto(bytes, "jpeg", QStringLiteral("head.jpg"), storedOrientation);
    }
    // Only the head went to exiv2, never the whole file after it.
    QVERIFY2(LoggedMessages::texts.filter(QStringLiteral("whole file")).isEmpty(),
             qPrintable(LoggedMessages::texts.join('\n')));

    if (!written) {
        QCOMPARE(whole, input);
        QCOMPARE(bytes, input);
        return;
    }
    QVERIFY(whole != input);
    QCOMPARE(bytes.size(), whole.size());
    QVERIFY(bytes == whole); // not QCOMPARE: no 100 kB in the log

    const int scan = firstScan(input);
    if (scan > 0) {
        const int tail = input.size() - scan;
        QVERIFY(bytes.right(tail) == input.right(tail));
        QCOMPARE(firstScan(bytes), bytes.size() - tail);
        // A whole JPEG stream still, with the encoder's blocks.
        const jpegtest::Blocks result = jpegtest::blocksOf(bytes);
        const jpegtest::Blocks encoded = jpegtest::blocksOf(input);
        QVERIFY(!result.components.empty());
        QCOMPARE(result.components.size(), encoded.components.size());
        for (std::size_t c = 0; c < result.components.size(); ++c) {
            const auto& blocks = result.components[c].blocks;
            QCOMPARE(blocks.size(), encoded.components[c].blocks.size());
            QVERIFY(std::memcmp(blocks.data(), encoded.components[c].blocks.data(),
                                blocks.size() * sizeof(jpegtest::Block)) == 0);
        }
    }

    const ReadBack back = readBack(bytes);
    QCOMPARE(back.iptc, QStringList({QStringLiteral("Iptc.Envelope.CharacterSet=UTF-8"),
                                     QStringLiteral("Iptc.Application2.Program=Tessaly")}));
    QVERIFY(!back.xmp);
    const bool camera = records == Records::Camera || records == Records::CameraTurned
        || records == Records::Everything;
    QCOMPARE(back.make, camera ? QStringLiteral("Tessaly Test Camera") : QString());
    const bool turned = records == Records::CameraTurned || records == Records::Everything;
    QCOMPARE(back.orientation, !turned ? QString() : QString(storedOrientation ? "6" : "1"));
    const bool commented = records == Records::Comment || records == Records::Everything;
    QCOMPARE(QString::fromStdString(back.comment),
             commented ? QStringLiteral("Harbour at dawn: the 6 o'clock ferry") : QString());
    if (records == Records::LargeProfile || records == Records::Everything) {
        QVERIFY(back.icc == largeProfile());
        QCOMPARE(bytes.count("ICC_PROFILE"), 3);
    }
}

} // namespace tessaly

QTEST_GUILESS_MAIN(tessaly::TstExifMetadata)
#include "tst_exifmetadata.moc"
