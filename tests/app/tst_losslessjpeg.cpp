// A JPEG photo filled block by block: the blocks away from the hole keep
// their coefficients bit for bit, and their pixels decode as before.
#include "app/batchrun.h"
#include "app/fileversion.h"
#include "app/imagefile.h"
#include "app/jpegpartfill.h"
#include "app/jpegscans.h"
#include "app/losslessjpeg.h"
#include "app/progressivejpeg.h"
#include "app/restartjpeg.h"
#include "app/sequentialjpeg.h"
#include "tests/app/jpegcoding.h"
#include "tests/app/runinputsfixture.h"
#include "engine/qt/qtpixels.h"

#include <QtTest>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include <exiv2/exiv2.hpp>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tessaly;

// libjpeg's allocation of its large objects (its jmemsys.h), which the
// program supplies.
extern "C" {
void* jpeg_get_large(j_common_ptr cinfo, std::size_t sizeofobject);
void jpeg_free_large(j_common_ptr cinfo, void* object, std::size_t sizeofobject);
}

namespace {

using namespace jpegtest;

QImage decoded(const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QImage();
    file.close();
    return readImageFile(path).convertToFormat(QImage::Format_RGB32);
}

QImage maskLayerOf(QSize size, const QRect& hole)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0);
    for (int y = hole.top(); y <= hole.bottom(); ++y)
        for (int x = hole.left(); x <= hole.right(); ++x)
            mask.setPixel(x, y, 0xFFFF0000u);
    return mask;
}

// What a fill gives: the decoded photo with the hole painted over, in grey
// for a grey photo.
QImage filledOf(const QImage& photo, const QRect& hole, bool grey)
{
    QImage filled = photo.convertToFormat(QImage::Format_RGB32);
    for (int y = hole.top(); y <= hole.bottom(); ++y)
        for (int x = hole.left(); x <= hole.right(); ++x)
            filled.setPixel(x, y, grey ? qRgb(160, 160, 160) : qRgb(30 + x % 7, 160, 90 + y % 5));
    return filled;
}

int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the JPEG file at @p path an orientation, a camera make and a comment.
void addExif(const QString& path, int orientation)
{
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    file->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
    exif["Exif.Image.Make"] = "Harbour Optics";
    file->setExifData(exif);
    file->setComment("ferry at dawn");
    file->writeMetadata();
}

// The value of @p key in the file at @p path, read by exiv2 itself.
QString recordOf(const QString& path, const char* key)
{
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    file->readMetadata();
    if (QByteArray(key).startsWith("Iptc.")) {
        const auto it = file->iptcData().findKey(Exiv2::IptcKey(key));
        return it == file->iptcData().end() ? QString() : QString::fromStdString(it->toString());
    }
    if (QByteArray(key) == "Comment")
        return QString::fromStdString(file->comment());
    const auto it = file->exifData().findKey(Exiv2::ExifKey(key));
    return it == file->exifData().end() ? QString() : QString::fromStdString(it->toString());
}

// @p jpeg padded to @p length bytes with a comment segment after its
// start-of-image marker; @p length must exceed its own by 4 at least.
QByteArray paddedTo(const QByteArray& jpeg, int length)
{
    const int pad = length - jpeg.size() - 4;
    QByteArray comment("\xFF\xFE", 2);
    comment.append(char((pad + 2) >> 8)).append(char((pad + 2) & 0xFF));
    comment.append(QByteArray(pad, 'c'));
    return jpeg.left(2) + comment + jpeg.mid(2);
}

// The mean difference of the channels of two images of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                 + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// Waits until the clock the file system stamps times with has ticked past
// the times of @p path (it ticks every few milliseconds), so that a change
// made now shows in them.
void waitForTheFileClock(const QString& path, const QString& scratch)
{
    const FileVersion was = fileVersionOf(path);
    for (;;) {
        QFile file(scratch);
        if (!file.open(QIODevice::WriteOnly) || file.write("t") != 1)
            return;
        file.close();
        if (fileVersionOf(scratch).changedNs > was.changedNs)
            return;
    }
}

} // namespace

class TstLosslessJpeg : public QObject {
    Q_OBJECT

private slots:
    void keepsEveryBlockAwayFromTheHole_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<int>("restartRows");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("hole");

        const QSize odd(83, 61); // a multiple of no MCU
        const QRect centre(30, 22, 14, 9);
        QTest::newRow("4:4:4") << 1 << 1 << false << false << 0 << odd << centre;
        QTest::newRow("4:2:2") << 2 << 1 << false << false << 0 << odd << centre;
        QTest::newRow("4:2:0") << 2 << 2 << false << false << 0 << odd << centre;
        QTest::newRow("4:4:0") << 1 << 2 << false << false << 0 << odd << centre;
        QTest::newRow("grey") << 1 << 1 << true << false << 0 << odd << centre;
        QTest::newRow("4:2:0 progressive") << 2 << 2 << false << true << 0 << odd << centre;
        QTest::newRow("grey progressive") << 1 << 1 << true << true << 0 << odd << centre;
        QTest::newRow("4:4:4 progressive") << 1 << 1 << false << true << 0 << odd << centre;
        QTest::newRow("4:2:2 progressive") << 2 << 1 << false << true << 0 << odd << centre;
        QTest::newRow("4:4:0 progressive, top edge")
            << 1 << 2 << false << true << 0 << odd << QRect(30, 0, 9, 4);
        QTest::newRow("4:2:0 progressive, restart markers")
            << 2 << 2 << false << true << 1 << odd << centre;
        QTest::newRow("4:2:0 restart markers") << 2 << 2 << false << false << 1 << odd << centre;
        QTest::newRow("4:2:0 whole MCUs") << 2 << 2 << false << false << 0 << QSize(96, 64)
                                          << QRect(16, 16, 32, 16);
        QTest::newRow("left edge") << 2 << 2 << false << false << 0 << odd << QRect(0, 20, 5, 9);
        QTest::newRow("right edge") << 2 << 2 << false << false << 0 << odd << QRect(78, 20, 5, 9);
        QTest::newRow("top edge") << 2 << 1 << false << false << 0 << odd << QRect(30, 0, 9, 4);
        QTest::newRow("bottom edge") << 2 << 2 << false << true << 0 << odd << QRect(30, 57, 9, 4);
        QTest::newRow("corner, 4:4:4") << 1 << 1 << false << false << 0 << odd
                                       << QRect(80, 58, 3, 3);
        QTest::newRow("one pixel") << 2 << 2 << false << false << 0 << odd << QRect(47, 31, 1, 1);
    }

    void keepsEveryBlockAwayFromTheHole()
    {
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(bool, grey);
        QFETCH(bool, progressive);
        QFETCH(int, restartRows);
        QFETCH(QSize, size);
        QFETCH(QRect, hole);
        Coding how = sampled(h, v, grey);
        how.progressive = progressive;
        how.restartRows = restartRows;
        const QByteArray source = encoded(picture(size), how);
        QVERIFY(!source.isEmpty());
        const QImage photo = decoded(source);
        QCOMPARE(photo.size(), size);
        const QImage mask = maskLayerOf(size, hole);
        const QImage filled = filledOf(photo, hole, grey);

        LosslessJpeg jpeg;
        QString why;
        QVERIFY2(jpeg.read(source, &why), qPrintable(why));
        QCOMPARE(jpeg.mcuSize(), grey ? QSize(8, 8) : QSize(8 * h, 8 * v));
        QVERIFY2(jpeg.replaceMaskedBlocks(filled, mask, &why), qPrintable(why));
        const QByteArray result = jpeg.write(&why);
        QVERIFY2(!result.isEmpty(), qPrintable(why));

        // Block by block: those of MCUs away from the hole are the source's,
        // those of the others the filled photo's, coded as the source was.
        const Blocks before = blocksOf(source);
        const Blocks after = blocksOf(result);
        const Blocks fill = blocksOf(encoded(filled, how));
        QCOMPARE(after.components.size(), before.components.size());
        QCOMPARE(after.progressive, progressive);
        QCOMPARE(after.restartInterval, before.restartInterval);
        const QSize mcu = jpeg.mcuSize();
        int replaced = 0;
        for (std::size_t c = 0; c < before.components.size(); ++c) {
            const Blocks::Component& was = before.components[c];
            const Blocks::Component& is = after.components[c];
            QCOMPARE(is.width, was.width);
            QCOMPARE(is.height, was.height);
            const int across = grey ? 1 : was.h;
            const int down = grey ? 1 : was.v;
            for (int y = 0; y < was.height; ++y)
                for (int x = 0; x < was.width; ++x) {
                    const bool same = std::memcmp(&is.at(x, y), &was.at(x, y), sizeof(Block)) == 0;
                    if (jpeg.touches(mask, x / across, y / down)) {
                        replaced += same ? 0 : 1;
                        QVERIFY(std::memcmp(&is.at(x, y), &fill.components[c].at(x, y),
                                            sizeof(Block)) == 0);
                        continue;
                    }
                    QVERIFY2(same, qPrintable(QStringLiteral("component %1, block %2, %3")
                                                  .arg(c).arg(x).arg(y)));
                }
        }
        QVERIFY(replaced > 0);

        // Pixel by pixel: those of MCUs away from the hole decode as before;
        // with subsampled chroma, the decoder's smoothing of the chroma also
        // reaches one pixel into an MCU from its neighbour.
        const QImage out = decoded(result);
        QCOMPARE(out.size(), size);
        const bool subsampled = !grey && (h > 1 || v > 1);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb got = out.pixel(x, y);
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const int nx = qBound(0, x + dx, size.width() - 1);
                        const int ny = qBound(0, y + dy, size.height() - 1);
                        if ((dx || dy) && !subsampled)
                            continue;
                        near = jpeg.touches(mask, nx / mcu.width(), ny / mcu.height());
                    }
                if (!near)
                    QCOMPARE(got, photo.pixel(x, y));
            }
    }

    // A progressive photo comes back in its own scans, with about its size:
    // each scan coded again with its own tables, extended by the codes the
    // new blocks need, the blocks away from the hole as they were.
    void writesAProgressivePhotoInItsOwnScans_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("ownScript");
        QTest::addRow("4:2:0") << 2 << 2 << false << false;
        QTest::addRow("4:4:4") << 1 << 1 << false << false;
        QTest::addRow("grey") << 1 << 1 << true << false;
        QTest::addRow("4:2:0, a progression of its own") << 2 << 2 << false << true;
    }

    void writesAProgressivePhotoInItsOwnScans()
    {
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(bool, grey);
        QFETCH(bool, ownScript);
        const QSize size(640, 480);
        Coding how = sampled(h, v, grey);
        how.progressive = true;
        // Seven scans: the DC of all three with a bit held back, luma's AC in
        // two bands, the first with a bit held back and refined, and each
        // chroma's AC whole, the DC's last bit; a coder with a progression
        // of its own writes other scans.
        const jpeg_scan_info script[] = {
            {3, {0, 1, 2, 0}, 0, 0, 0, 1},  {1, {0, 0, 0, 0}, 1, 9, 0, 1},
            {1, {0, 0, 0, 0}, 10, 63, 0, 0}, {1, {0, 0, 0, 0}, 1, 9, 1, 0},
            {1, {1, 0, 0, 0}, 1, 63, 0, 0},  {1, {2, 0, 0, 0}, 1, 63, 0, 0},
            {3, {0, 1, 2, 0}, 0, 0, 1, 0}};
        if (ownScript) {
            how.scans = script;
            how.scanCount = 7;
        }
        const QByteArray source = encoded(picture(size), how);
        const QRect hole(300, 200, 60, 20);
        const QImage mask = maskLayerOf(size, hole);

        LosslessJpeg jpeg;
        QString why;
        QVERIFY2(jpeg.read(source, &why), qPrintable(why));
        // Nothing replaced: the same scans, the same blocks.
        const QByteArray untouched = jpeg.write(&why);
        QVERIFY2(!untouched.isEmpty(), qPrintable(why));
        const auto scans = [](const QByteArray& bytes) {
            return jpegScanCount(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
        };
        QCOMPARE(scans(untouched), scans(source));
        QCOMPARE(scans(source), ownScript ? 7 : grey ? 6 : 10);
        const Blocks before = blocksOf(source);
        const Blocks again = blocksOf(untouched);
        for (std::size_t c = 0; c < before.components.size(); ++c)
            QVERIFY(before.components[c].blocks.size() == again.components[c].blocks.size()
                    && std::memcmp(before.components[c].blocks.data(),
                                   again.components[c].blocks.data(),
                                   before.components[c].blocks.size() * sizeof(Block))
                           == 0);
        QVERIFY2(std::abs(untouched.size() - source.size()) <= source.size() / 100,
                 qPrintable(QStringLiteral("%1 bytes against %2")
                                .arg(untouched.size()).arg(source.size())));

        // A hole: its blocks the fill's, the size still about the source's.
        const QImage filled = filledOf(decoded(source), hole, grey);
        QVERIFY2(jpeg.replaceMaskedBlocks(filled, mask, &why), qPrintable(why));
        const QByteArray result = jpeg.write(&why);
        QVERIFY2(!result.isEmpty(), qPrintable(why));
        QCOMPARE(scans(result), scans(source));
        QVERIFY(!decoded(result).isNull());
        const Blocks after = blocksOf(result);
        const Blocks fill = blocksOf(encoded(filled, how));
        for (std::size_t c = 0; c < before.components.size(); ++c) {
            const Blocks::Component& was = before.components[c];
            const int across = grey ? 1 : was.h;
            const int down = grey ? 1 : was.v;
            for (int y = 0; y < was.height; ++y)
                for (int x = 0; x < was.width; ++x) {
                    const Block& expected = jpeg.touches(mask, x / across, y / down)
                        ? fill.components[c].at(x, y)
                        : was.at(x, y);
                    QVERIFY2(std::memcmp(&after.components[c].at(x, y), &expected,
                                         sizeof(Block)) == 0,
                             qPrintable(QStringLiteral("component %1, block %2, %3")
                                            .arg(c).arg(x).arg(y)));
                }
        }
        QVERIFY2(std::abs(result.size() - source.size()) <= source.size() / 100,
                 qPrintable(QStringLiteral("%1 bytes against %2")
                                .arg(result.size()).arg(source.size())));
    }

    // Progressive streams with bytes changed at random: each is refused
    // with a reason, or read and written without reading or writing past
    // anything (the scans are taken apart by the program itself).
    void takesDamagedProgressiveStreamsInStride()
    {
        Coding how = sampled(2, 2, false);
        how.progressive = true;
        const QByteArray source = encoded(picture(QSize(75, 50)), how);
        const QImage mask = maskLayerOf(QSize(75, 50), QRect(20, 20, 10, 10));
        quint32 seed = 4242;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        int written = 0;
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = source;
            const int changes = 1 + int(next() % 3);
            for (int i = 0; i < changes; ++i)
                bytes[int(next() % quint32(bytes.size()))] = char(next() & 0xFF);
            LosslessJpeg jpeg;
            QString why;
            if (!jpeg.read(bytes, &why)) {
                QVERIFY(!why.isEmpty());
                continue;
            }
            if (jpeg.size() != QSize(75, 50))
                continue;
            QImage blank(jpeg.size(), QImage::Format_RGB32);
            blank.fill(Qt::gray);
            const QImage filled = filledOf(blank, QRect(20, 20, 10, 10), false);
            if (jpeg.replaceMaskedBlocks(filled, mask, &why) && !jpeg.write(&why).isEmpty())
                ++written;
        }
        QVERIFY(written > 0);
    }

    // A part of the photo decodes exactly as the whole photo does, at every
    // border and inside, whatever the sampling, progression and size.
    void decodesAPartAsTheWholePhoto_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<int>("restartRows");
        QTest::addColumn<QSize>("size");

        const QSize odd(153, 107); // a multiple of no MCU
        QTest::newRow("4:4:4") << 1 << 1 << false << false << 0 << odd;
        QTest::newRow("4:2:2") << 2 << 1 << false << false << 0 << odd;
        QTest::newRow("4:2:0") << 2 << 2 << false << false << 0 << odd;
        QTest::newRow("4:4:0") << 1 << 2 << false << false << 0 << odd;
        QTest::newRow("grey") << 1 << 1 << true << false << 0 << odd;
        QTest::newRow("4:2:0 progressive") << 2 << 2 << false << true << 0 << odd;
        QTest::newRow("4:4:4 progressive") << 1 << 1 << false << true << 0 << odd;
        QTest::newRow("grey progressive") << 1 << 1 << true << true << 0 << odd;
        QTest::newRow("4:2:0 restart markers") << 2 << 2 << false << false << 1 << odd;
        QTest::newRow("4:2:0 whole MCUs") << 2 << 2 << false << false << 0 << QSize(160, 112);
        QTest::newRow("4:2:0 one MCU") << 2 << 2 << false << false << 0 << QSize(13, 11);
    }

    void decodesAPartAsTheWholePhoto()
    {
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(bool, grey);
        QFETCH(bool, progressive);
        QFETCH(int, restartRows);
        QFETCH(QSize, size);
        Coding how = sampled(h, v, grey);
        how.progressive = progressive;
        how.restartRows = restartRows;
        const QByteArray source = encoded(picture(size), how);
        QVERIFY(!source.isEmpty());
        const QImage photo = decoded(source);
        QCOMPARE(photo.size(), size);
        LosslessJpeg jpeg;
        QString why;
        QVERIFY2(jpeg.read(source, &why), qPrintable(why));

        const int w = size.width(), ht = size.height();
        const QList<QRect> parts = {
            QRect(w / 2 - 10, ht / 2 - 7, 21, 15),   // inside
            QRect(w / 2, ht / 2, 1, 1),              // one pixel
            QRect(0, ht / 2 - 5, 9, 10),             // left border
            QRect(w - 9, ht / 2 - 5, 9, 10),         // right border
            QRect(w / 2 - 5, 0, 10, 9),              // top border
            QRect(w / 2 - 5, ht - 9, 10, 9),         // bottom border
            QRect(0, 0, 20, 17),                     // corners
            QRect(w - 20, 0, 20, 17),
            QRect(0, ht - 17, 20, 17),
            QRect(w - 20, ht - 17, 20, 17),
            QRect(17, 0, 35, ht),                    // top to bottom
            QRect(-5, -5, w + 10, ht + 10),          // more than the photo
        };
        for (const QRect& asked : parts) {
            if (!asked.intersects(QRect(QPoint(0, 0), size)))
                continue; // the small photo has no such part
            QPoint origin(-1, -1);
            const QImage part = jpeg.decodePart(asked, &origin, &why);
            QVERIFY2(!part.isNull(), qPrintable(why));
            QCOMPARE(part.format(), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
            const QRect got(origin, part.size());
            const QRect inside = asked.intersected(QRect(QPoint(0, 0), size));
            QVERIFY2(got.contains(inside), qPrintable(QStringLiteral("part %1,%2 %3x%4")
                                                          .arg(asked.x()).arg(asked.y())
                                                          .arg(asked.width()).arg(asked.height())));
            QVERIFY(QRect(QPoint(0, 0), size).contains(got));
            QCOMPARE(origin.x() % jpeg.mcuSize().width(), 0);
            QCOMPARE(origin.y() % jpeg.mcuSize().height(), 0);
            const QImage rgb = part.convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < part.height(); ++y)
                for (int x = 0; x < part.width(); ++x)
                    if (rgb.pixel(x, y) != photo.pixel(origin.x() + x, origin.y() + y))
                        QFAIL(qPrintable(QStringLiteral("part %1,%2 %3x%4: pixel %5,%6")
                                             .arg(asked.x()).arg(asked.y()).arg(asked.width())
                                             .arg(asked.height()).arg(origin.x() + x)
                                             .arg(origin.y() + y)));
        }
    }

    // A baseline photo keeps its Huffman tables when they code every new
    // block: the untouched blocks keep their very bits and the file its
    // size. Tables made for the photo alone lack the new blocks' symbols,
    // and a progressive photo's tables are for its scans: then the tables
    // are made anew. Either way the stream decodes cleanly.
    void keepsTheHuffmanTablesWhenTheyCodeEveryBlock_data()
    {
        QTest::addColumn<bool>("optimized");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<int>("restartRows");
        QTest::addColumn<bool>("kept");
        QTest::newRow("standard tables") << false << false << 0 << true;
        QTest::newRow("standard tables, restart markers") << false << false << 1 << true;
        QTest::newRow("tables of the photo alone") << true << false << 0 << false;
        QTest::newRow("progressive") << false << true << 0 << false;
    }

    void keepsTheHuffmanTablesWhenTheyCodeEveryBlock()
    {
        QFETCH(bool, optimized);
        QFETCH(bool, progressive);
        QFETCH(int, restartRows);
        QFETCH(bool, kept);
        // A smooth photo, filled with fine detail: its own tables never
        // needed the symbols the detail brings.
        const QSize size(160, 96);
        QImage smooth(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                smooth.setPixel(x, y, qRgb(60 + x / 2, 40 + y, 180 - x / 3));
        Coding how;
        how.optimized = optimized;
        how.progressive = progressive;
        how.restartRows = restartRows;
        const QByteArray source = encoded(smooth, how);
        const QRect hole(60, 30, 24, 20);
        const QImage photo = decoded(source);
        QImage filled = photo;
        for (int y = hole.top(); y <= hole.bottom(); ++y)
            for (int x = hole.left(); x <= hole.right(); ++x)
                filled.setPixel(x, y, (x + y) % 2 ? qRgb(250, 10, 30) : qRgb(5, 240, 200));

        LosslessJpeg jpeg;
        QString why;
        QVERIFY(jpeg.read(source, &why));
        QVERIFY(jpeg.replaceMaskedBlocks(filled, maskLayerOf(size, hole), &why));
        QCOMPARE(jpeg.keepsSourceTables(), kept);
        const QByteArray result = jpeg.write(&why);
        QVERIFY2(!result.isEmpty(), qPrintable(why));
        ReadStatus status;
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("out.jpg"), result));
        const QImage out = readImageFile(dir.filePath("out.jpg"), nullptr, &status);
        QVERIFY2(!out.isNull() && !status.damaged, qPrintable(status.error));
        // Inside the hole, the fill as the photo's coding gives it.
        const QImage fill = decoded(encoded(filled, how));
        for (const QPoint p : {hole.center(), hole.topLeft() + QPoint(5, 4)})
            QCOMPARE(out.pixel(p), fill.pixel(p));
        QCOMPARE(blocksOf(result).restartInterval, blocksOf(source).restartInterval);
        if (kept) {
            // The coded blocks before the hole's first MCU are the source's
            // very bytes.
            const auto scanData = [](const QByteArray& stream) {
                const int sos = stream.indexOf("\xFF\xDA");
                const int length = (uchar(stream.at(sos + 2)) << 8) | uchar(stream.at(sos + 3));
                return stream.mid(sos + 2 + length);
            };
            const QByteArray was = scanData(source);
            const QByteArray is = scanData(result);
            int same = 0;
            while (same < std::min(was.size(), is.size()) && was.at(same) == is.at(same))
                ++same;
            QVERIFY2(same >= 100, qPrintable(QString::number(same)));
        }
    }

    // Where a replaced MCU keeps the photo's pixels, they go through one more
    // quantisation: the bound measured at quality 88.
    void requantisesTheRestOfAReplacedMcuOnce_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<bool>("grey");
        QTest::newRow("4:4:4") << 1 << 1 << false;
        QTest::newRow("4:2:0") << 2 << 2 << false;
        QTest::newRow("grey") << 1 << 1 << true;
    }

    void requantisesTheRestOfAReplacedMcuOnce()
    {
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(bool, grey);
        const Coding how = sampled(h, v, grey);
        const QSize size(83, 61);
        // Smooth shading with a little texture, as most of a photo is.
        QImage smooth(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                smooth.setPixel(x, y, qRgb(60 + x + (x * y) % 5, 40 + 2 * y, 180 - x - y / 2));
        const QByteArray source = encoded(smooth, how);
        const QImage photo = decoded(source);
        // The fill leaves the photo as it was: only the coding changes it.
        const QImage mask = maskLayerOf(size, QRect(3, 3, 77, 55));
        LosslessJpeg jpeg;
        QString why;
        QVERIFY(jpeg.read(source, &why));
        QVERIFY(jpeg.replaceMaskedBlocks(photo, mask, &why));
        const QImage out = decoded(jpeg.write(&why));
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                worst = std::max(worst, channelDifference(out.pixel(x, y), photo.pixel(x, y)));
        qDebug() << "largest difference after one more quantisation:" << worst;
        QVERIFY(worst <= 3);
    }

    void leavesThePhotoAsItWasWithoutAHole()
    {
        const QByteArray source = encoded(picture(QSize(40, 24)), Coding());
        LosslessJpeg jpeg;
        QString why;
        QVERIFY(jpeg.read(source, &why));
        const QImage photo = decoded(source);
        QVERIFY(jpeg.replaceMaskedBlocks(photo, maskLayerOf(photo.size(), QRect()), &why));
        const QByteArray result = jpeg.write(&why);
        const Blocks before = blocksOf(source);
        const Blocks after = blocksOf(result);
        for (std::size_t c = 0; c < before.components.size(); ++c)
            QVERIFY(before.components[c].blocks.size() == after.components[c].blocks.size()
                    && std::memcmp(before.components[c].blocks.data(),
                                   after.components[c].blocks.data(),
                                   sizeof(Block) * before.components[c].blocks.size()) == 0);
        QCOMPARE(decoded(result), photo);
    }

    // The photo is filled upright, as every result is, and written in the
    // frame its file stores: its orientation stays, and so do its blocks.
    void keepsTheStoredFrameAndItsOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        for (int orientation = 1; orientation <= 8; ++orientation)
            QTest::addRow("orientation %d", orientation) << orientation;
    }

    void keepsTheStoredFrameAndItsOrientation()
    {
        QFETCH(int, orientation);
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        const QByteArray bare = encoded(picture(QSize(83, 61)), Coding());
        QVERIFY(writeFile(path, bare));
        addExif(path, orientation);

        ExifMetadata metadata;
        ReadStatus status;
        StoredFormat stored;
        const QImage upright = loadImage(path, metadata, &status, &stored);
        QVERIFY2(!upright.isNull(), qPrintable(status.error));
        QCOMPARE(metadata.storedOrientation(), long(orientation));
        const QRect hole(QPoint(upright.width() / 3, upright.height() / 3), QSize(12, 9));
        const QImage mask = maskLayerOf(upright.size(), hole);
        QImage filled = upright.convertToFormat(QImage::Format_RGB32);
        for (int y = hole.top(); y <= hole.bottom(); ++y)
            for (int x = hole.left(); x <= hole.right(); ++x)
                filled.setPixel(x, y, qRgb(150, 150, 150));

        const QString output = dir.filePath("photo-inpainted.jpg");
        QString why;
        QCOMPARE(saveJpegKeepingBlocks(filled, mask, output, metadata, stored, &why),
                 KeptJpeg::Written);
        // A mask of the hole's part alone, placed where it lies, gives the
        // same file.
        const QRect part = hole.adjusted(-3, -2, 5, 4);
        const QString fromPart = dir.filePath("from-part.jpg");
        QCOMPARE(saveJpegKeepingBlocks(filled, mask.copy(part), fromPart, metadata, stored, &why,
                                       part.topLeft()),
                 KeptJpeg::Written);
        QCOMPARE(fileBytes(fromPart), fileBytes(output));

        // The blocks away from the hole, as stored, are the source's.
        LosslessJpeg jpeg;
        QVERIFY(jpeg.read(bare, &why));
        const QImage storedMask = inStoredFrame(mask, orientation);
        QCOMPARE(storedMask.size(), jpeg.size());
        const Blocks before = blocksOf(fileBytes(path));
        const Blocks after = blocksOf(fileBytes(output));
        int replaced = 0;
        for (std::size_t c = 0; c < before.components.size(); ++c) {
            const Blocks::Component& was = before.components[c];
            const Blocks::Component& is = after.components[c];
            for (int y = 0; y < was.height; ++y)
                for (int x = 0; x < was.width; ++x) {
                    const bool same =
                        std::memcmp(&is.at(x, y), &was.at(x, y), sizeof(Block)) == 0;
                    if (jpeg.touches(storedMask, x / was.h, y / was.v))
                        replaced += same ? 0 : 1;
                    else
                        QVERIFY(same);
                }
        }
        QVERIFY(replaced > 0);

        // Seen upright, the hole is where it was painted (its MCUs hold the
        // photo's detail too, which quantisation spreads a little).
        ExifMetadata again;
        const QImage seen = loadImage(output, again);
        QCOMPARE(seen.size(), upright.size());
        QVERIFY(channelDifference(seen.pixel(hole.center()), qRgb(150, 150, 150)) <= 16);
        QCOMPARE(again.storedOrientation(), long(orientation));
        QCOMPARE(recordOf(output, "Exif.Image.Orientation"), QString::number(orientation));
        // The other metadata as any result has it.
        QCOMPARE(recordOf(output, "Exif.Image.Make"), QStringLiteral("Harbour Optics"));
        QCOMPARE(recordOf(output, "Comment"), QStringLiteral("ferry at dawn"));
        QCOMPARE(recordOf(output, "Iptc.Application2.Program"), QStringLiteral("Tessaly"));
    }

    // A run asked to keep the blocks fills as it always does and keeps every
    // block away from the hole; without being asked, it codes the photo anew.
    void aRunKeepsTheBlocksWhenAsked_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("asked") << true;
        QTest::newRow("not asked") << false;
    }

    void aRunKeepsTheBlocksWhenAsked()
    {
        QFETCH(bool, keep);
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        const QSize size(96, 64);
        QVERIFY(writeFile(path, encoded(picture(size), Coding())));
        const QRect hole(40, 24, 10, 8);
        RunInputs inputs = runInputsFor(size, hole, {path});
        inputs.keepJpegBlocks = keep;
        BatchRun run(inputs);
        QCOMPARE(run.processImage(0, nullptr).outcome, ImageOutcome::Written);
        const QString output = run.outputPath(0);

        LosslessJpeg jpeg;
        QString why;
        QVERIFY(jpeg.read(fileBytes(path), &why));
        const QImage mask = maskLayerOf(size, hole);
        const Blocks before = blocksOf(fileBytes(path));
        const Blocks after = blocksOf(fileBytes(output));
        int kept = 0;
        int away = 0;
        for (std::size_t c = 0; c < before.components.size(); ++c) {
            const Blocks::Component& was = before.components[c];
            for (int y = 0; y < was.height; ++y)
                for (int x = 0; x < was.width; ++x) {
                    if (jpeg.touches(mask, x / was.h, y / was.v))
                        continue;
                    ++away;
                    kept += std::memcmp(&after.components[c].at(x, y), &was.at(x, y),
                                        sizeof(Block)) == 0 ? 1 : 0;
                }
        }
        if (keep)
            QCOMPARE(kept, away);
        else
            QVERIFY(kept < away / 2);
    }

    // A run that keeps the blocks reads a JPEG photo as its blocks and
    // decodes only the part its fill reads; the file it writes is the one it
    // wrote from the whole decoded photo, byte for byte.
    void aRunWritesFromAPartWhatItWroteFromTheWholePhoto_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QRect>("hole"); // upright; the photo is 301 x 203 stored
        // A restart marker every so many MCU rows: a baseline photo is then
        // held as its coded intervals, else as its coded bits; a progressive
        // one as its coded scans.
        QTest::addColumn<int>("restartRows");

        const QRect middle(140, 60, 30, 12);
        QTest::newRow("4:2:0") << 2 << 2 << false << false << 1 << middle << 0;
        QTest::newRow("4:4:4") << 1 << 1 << false << false << 1 << middle << 0;
        QTest::newRow("4:2:2") << 2 << 1 << false << false << 1 << middle << 0;
        QTest::newRow("grey") << 1 << 1 << true << false << 1 << middle << 0;
        QTest::newRow("4:2:0 progressive") << 2 << 2 << false << true << 1 << middle << 0;
        QTest::newRow("left border") << 2 << 2 << false << false << 1 << QRect(0, 80, 14, 20)
                                     << 0;
        QTest::newRow("bottom right corner") << 2 << 2 << false << false << 1
                                             << QRect(280, 190, 21, 13) << 0;
        QTest::newRow("a large hole") << 2 << 2 << false << false << 1 << QRect(60, 40, 120, 90)
                                      << 0;
        for (int orientation : {3, 5, 6, 8})
            QTest::addRow("orientation %d", orientation)
                << 2 << 2 << false << false << orientation << QRect(20, 150, 25, 14) << 0;
        QTest::newRow("restart markers, 4:2:0") << 2 << 2 << false << false << 1 << middle << 1;
        QTest::newRow("restart markers, 4:4:4, two rows")
            << 1 << 1 << false << false << 1 << middle << 2;
        QTest::newRow("restart markers, grey") << 1 << 1 << true << false << 1 << middle << 1;
        QTest::newRow("restart markers, orientation 6")
            << 2 << 2 << false << false << 6 << QRect(20, 150, 25, 14) << 1;
        QTest::newRow("restart markers, bottom right corner")
            << 2 << 2 << false << false << 1 << QRect(280, 190, 21, 13) << 1;
        QTest::newRow("restart markers, progressive")
            << 2 << 2 << false << true << 6 << QRect(20, 150, 25, 14) << 1;
        QTest::newRow("progressive, 4:4:4, orientation 8")
            << 1 << 1 << false << true << 8 << QRect(20, 150, 25, 14) << 0;
        QTest::newRow("progressive, grey, bottom right corner")
            << 1 << 1 << true << true << 1 << QRect(280, 190, 21, 13) << 0;
    }

    void aRunWritesFromAPartWhatItWroteFromTheWholePhoto()
    {
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(bool, grey);
        QFETCH(bool, progressive);
        QFETCH(int, orientation);
        QFETCH(QRect, hole);
        QFETCH(int, restartRows);
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        Coding how = sampled(h, v, grey);
        how.progressive = progressive;
        how.restartRows = restartRows;
        QVERIFY(writeFile(path, encoded(picture(QSize(301, 203)), how)));
        addExif(path, orientation);
        const QSize upright = orientation >= 5 ? QSize(203, 301) : QSize(301, 203);
        RunInputs inputs = runInputsFor(upright, hole, {path});
        inputs.keepJpegBlocks = true;

        // Before: the whole photo decoded, filled and its blocks replaced.
        BatchRun whole(inputs);
        const SourceImage decoded = readSourceImage(path);
        QVERIFY(!decoded.image.isNull());
        const ImageResult before = whole.processImage(0, decoded, nullptr);
        QCOMPARE(before.outcome, ImageOutcome::Written);
        QCOMPARE(before.jpegBlocks, JpegBlocks::Kept);
        const QByteArray wholeBytes = fileBytes(before.outputPath);
        QVERIFY(QFile::remove(before.outputPath));

        // Now: the blocks, and the part the fill reads.
        BatchRun parts(inputs);
        QVERIFY(parts.readsJpegBlocks());
        const SourceImage blocks = parts.readSource(path);
        QVERIFY(blocks.image.isNull());
        QVERIFY(blocks.blocks != nullptr);
        // Held the cheapest way its coding allows.
        QCOMPARE(dynamic_cast<RestartJpeg*>(blocks.blocks.get()) != nullptr,
                 restartRows > 0 && !progressive);
        QCOMPARE(dynamic_cast<SequentialJpeg*>(blocks.blocks.get()) != nullptr,
                 restartRows == 0 && !progressive);
        QCOMPARE(dynamic_cast<ProgressiveJpeg*>(blocks.blocks.get()) != nullptr, progressive);
        QCOMPARE(blocks.size(), upright);
        // Not decoded whole after all: the run says so in the debug output.
        static QStringList debugLines;
        debugLines.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                debugLines << text;
            });
        const ImageResult after = parts.processImage(0, blocks, nullptr);
        qInstallMessageHandler(previous);
        QVERIFY2(debugLines.filter(QStringLiteral("decoded whole")).isEmpty(),
                 qPrintable(debugLines.join(QLatin1Char('\n'))));
        QCOMPARE(after.outcome, ImageOutcome::Written);
        QCOMPARE(after.jpegBlocks, JpegBlocks::Kept);
        QCOMPARE(after.outputPath, before.outputPath);
        QVERIFY(fileBytes(after.outputPath) == wholeBytes);
    }

    // A fill that grows past the part it was given decodes a larger one and
    // goes on: the blocks come out as from the fill of the whole photo.
    void aFillThatGrowsDecodesMore_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("hole");
        QTest::addColumn<int>("margin");
        QTest::addColumn<bool>("grows");
        QTest::newRow("its own margin") << QSize(320, 240) << QRect(150, 100, 24, 16) << 0
                                        << false;
        QTest::newRow("three levels, a margin of 2")
            << QSize(640, 480) << QRect(220, 165, 200, 150) << 2 << true;
        QTest::newRow("three levels, a margin of 6")
            << QSize(640, 480) << QRect(220, 165, 200, 150) << 6 << true;
    }

    void aFillThatGrowsDecodesMore()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, hole);
        QFETCH(int, margin);
        QFETCH(bool, grows);
        const QByteArray source = encoded(picture(size), Coding());
        RunInputs inputs = runInputsFor(size, hole, {});
        const QRect area = hole.adjusted(-40, -40, 40, 40).intersected(QRect(QPoint(), size));
        const auto layerPart = [&area](const QImage& layer) {
            return ConstPixels32(layer.constScanLine(area.top()) + 4 * area.left(), area.width(),
                                 area.height(), layer.bytesPerLine());
        };
        const FillLayers layers{layerPart(inputs.maskLayer), layerPart(inputs.donorLayer),
                                area.x(), area.y()};
        const std::atomic<bool> never{false};
        int levelsDone = 0;

        // The whole photo filled, and its blocks replaced from it.
        LosslessJpeg whole;
        QString why;
        QVERIFY(whole.read(source, &why));
        QImage photo = decoded(source);
        QVERIFY(inpaintImage(pixelsOf(photo), layers, inputs.levelCount, never, {}, levelsDone));
        QVERIFY(whole.replaceMaskedBlocks(photo, inputs.maskLayer, &why));
        const QByteArray expected = whole.write(&why);
        QVERIFY(!expected.isEmpty());

        LosslessJpeg jpeg;
        QVERIFY(jpeg.read(source, &why));
        const JpegBlocksFill filled =
            fillJpegBlocks(jpeg, 1, layers, inputs.levelCount, never, {}, levelsDone, margin);
        QCOMPARE(filled.outcome, JpegBlocksFill::Replaced);
        QCOMPARE(filled.parts > 1, grows);
        // Never the whole photo, where the fill did not need it.
        QVERIFY(filled.decoded.width() < size.width() || filled.decoded.height() < size.height());
        QVERIFY(jpeg.write(&why) == expected);
    }

    // A photo changed between its read and its write would lend the result
    // another photo's blocks: the result is written from the filled pixels
    // instead, and the fallback is told. The two photos have one size and
    // one file length, so that only the file's version tells them apart.
    void fallsBackWhenThePhotoChangedSinceItWasRead_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("another file renamed over it") << "rename";
        QTest::newRow("rewritten in place") << "rewrite";
        QTest::newRow("rewritten, its time put back") << "rewrite, old time";
    }

    void fallsBackWhenThePhotoChangedSinceItWasRead()
    {
        QFETCH(QString, change);
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        const QSize size(96, 64);
        QImage inverted = picture(size);
        inverted.invertPixels();
        QByteArray first = encoded(picture(size), Coding());
        QByteArray second = encoded(inverted, Coding());
        const int length = std::max(first.size(), second.size()) + 16;
        first = paddedTo(first, length);
        second = paddedTo(second, length);
        QVERIFY(writeFile(path, first));
        const QImage firstPhoto = decoded(first);
        const QImage secondPhoto = decoded(second);

        SourceImage source = readSourceImage(path);
        QVERIFY(!source.image.isNull());
        QVERIFY(source.stored.version.known);
        waitForTheFileClock(path, dir.filePath("tick"));
        struct stat was = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &was), 0);
        if (change == QLatin1String("rename")) {
            const QString other = dir.filePath("other.jpg");
            QVERIFY(writeFile(other, second));
            QVERIFY(std::rename(QFile::encodeName(other).constData(),
                                QFile::encodeName(path).constData()) == 0);
        } else {
            QVERIFY(writeFile(path, second));
        }
        if (change == QLatin1String("rewrite, old time")) {
            const timespec times[2] = {was.st_atim, was.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        QCOMPARE(QFileInfo(path).size(), qint64(length));

        const QRect hole(40, 24, 10, 8);
        RunInputs inputs = runInputsFor(size, hole, {path});
        inputs.keepJpegBlocks = true;
        BatchRun run(inputs);
        const ImageResult result = run.processImage(0, std::move(source), nullptr);
        QCOMPARE(result.outcome, ImageOutcome::Written);
        QCOMPARE(result.jpegBlocks, JpegBlocks::ReEncoded);
        QCOMPARE(result.jpegFallback, QStringLiteral("the photo changed since it was read"));
        // The photo that was read and filled, coded anew: none of the other
        // photo's blocks.
        const QImage out = decoded(fileBytes(run.outputPath(0)));
        QCOMPARE(out.size(), size);
        QVERIFY2(meanDifference(out, firstPhoto) < 8,
                 qPrintable(QString::number(meanDifference(out, firstPhoto))));
        QVERIFY(meanDifference(out, secondPhoto) > 60);
    }

    // A photo as it was read keeps its blocks, and says so.
    void tellsThatTheBlocksWereKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        const QSize size(96, 64);
        QVERIFY(writeFile(path, encoded(picture(size), Coding())));
        RunInputs inputs = runInputsFor(size, QRect(40, 24, 10, 8), {path});
        inputs.keepJpegBlocks = true;
        BatchRun run(inputs);
        const ImageResult result = run.processImage(0, nullptr);
        QCOMPARE(result.outcome, ImageOutcome::Written);
        QCOMPARE(result.jpegBlocks, JpegBlocks::Kept);
        QVERIFY(result.jpegFallback.isEmpty());
    }

    // A photo this path cannot keep is left to the decoding and encoding
    // way, and nothing is written.
    void leavesOtherPhotosToTheWholeWay()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        Coding how;
        how.cmyk = true;
        QVERIFY(writeFile(path, encoded(picture(QSize(16, 16)), how)));
        ExifMetadata metadata;
        StoredFormat stored;
        const QImage photo = loadImage(path, metadata, nullptr, &stored);
        QVERIFY(!photo.isNull());
        const QString output = dir.filePath("out.jpg");
        QString why;
        QCOMPARE(saveJpegKeepingBlocks(photo, maskLayerOf(photo.size(), QRect(2, 2, 4, 4)), output,
                                       metadata, stored, &why),
                 KeptJpeg::NotApplicable);
        QCOMPARE(why, QStringLiteral("CMYK colours"));
        QVERIFY(!QFile::exists(output));
    }

    // libjpeg's large objects come from the program's own allocator: mapped
    // on their own from a megabyte on, given back whatever size libjpeg
    // names then (its pools are given back a little smaller than asked).
    void allocatesLibjpegsLargeObjects_data()
    {
        QTest::addColumn<qint64>("asked");
        QTest::addColumn<qint64>("given");
        QTest::newRow("small") << qint64(4000) << qint64(4000);
        QTest::newRow("just under a megabyte") << qint64((1 << 20) - 1) << qint64((1 << 20) - 1);
        QTest::newRow("three megabytes, given back smaller")
            << qint64((3 << 20) + 31) << qint64(3 << 20);
        QTest::newRow("two megabytes and a byte") << qint64((2 << 20) + 1) << qint64(2 << 20);
    }

    void allocatesLibjpegsLargeObjects()
    {
        QFETCH(qint64, asked);
        QFETCH(qint64, given);
        jpeg_decompress_struct cinfo;
        JpegErrors errors;
        jpeg_std_error(&errors.pub);
        cinfo.err = &errors.pub;
        jpeg_create_decompress(&cinfo);
        auto* object = static_cast<unsigned char*>(
            jpeg_get_large(reinterpret_cast<j_common_ptr>(&cinfo), std::size_t(asked)));
        QVERIFY(object != nullptr);
        std::memset(object, 0x5A, std::size_t(asked));
        QCOMPARE(object[asked - 1], uchar(0x5A));
        jpeg_free_large(reinterpret_cast<j_common_ptr>(&cinfo), object, std::size_t(given));
        jpeg_destroy_decompress(&cinfo);
    }

    // A large object's mapping given back serves the next object of its
    // size as it is (libjpeg clears what it needs cleared): the kernel need
    // not clear its pages again for the next photo's coefficients.
    void reusesTheMappingOfALargeObjectGivenBack()
    {
        jpeg_decompress_struct cinfo;
        JpegErrors errors;
        jpeg_std_error(&errors.pub);
        cinfo.err = &errors.pub;
        jpeg_create_decompress(&cinfo);
        const auto common = reinterpret_cast<j_common_ptr>(&cinfo);
        const std::size_t size = (5 << 20) + 123;
        {
            const JpegMappingsKept kept;
            auto* first = static_cast<unsigned char*>(jpeg_get_large(common, size));
            QVERIFY(first != nullptr);
            std::memset(first, 0x5A, size);
            jpeg_free_large(common, first, size);
            auto* second = static_cast<unsigned char*>(jpeg_get_large(common, size));
            QVERIFY(second != nullptr);
            QCOMPARE(second, first);
            QCOMPARE(second[size / 2], uchar(0x5A));
            jpeg_free_large(common, second, size);
        }
        // Once no run keeps them, the mappings go back to the system: the
        // next object is fresh, cleared memory.
        auto* fresh = static_cast<unsigned char*>(jpeg_get_large(common, size));
        QVERIFY(fresh != nullptr);
        QCOMPARE(fresh[size / 2], uchar(0));
        std::memset(fresh, 0x5A, size);
        jpeg_free_large(common, fresh, size);
        auto* again = static_cast<unsigned char*>(jpeg_get_large(common, size));
        QCOMPARE(again[size / 2], uchar(0));
        jpeg_free_large(common, again, size);
        jpeg_destroy_decompress(&cinfo);
    }

    // A result far larger than its source (every block replaced by noise)
    // is written whole: the array it is coded into grows as it fills.
    void writesAResultLargerThanItsSource()
    {
        const QSize size(512, 512);
        QImage smooth(size, QImage::Format_RGB32);
        smooth.fill(qRgb(90, 120, 150));
        const QByteArray source = encoded(smooth, Coding());
        QImage noise(size, QImage::Format_RGB32);
        quint32 state = 7;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                state = state * 1664525u + 1013904223u;
                noise.setPixel(x, y, qRgb(int(state >> 24), int((state >> 16) & 0xFF),
                                          int((state >> 8) & 0xFF)));
            }
        LosslessJpeg jpeg;
        QString why;
        QVERIFY2(jpeg.read(source, &why), qPrintable(why));
        QVERIFY2(jpeg.replaceMaskedBlocks(noise, maskLayerOf(size, QRect(QPoint(), size)), &why),
                 qPrintable(why));
        const QByteArray result = jpeg.write(&why);
        QVERIFY2(!result.isEmpty(), qPrintable(why));
        // More than the array it started with: it grew.
        QVERIFY(result.size() > std::max(source.size() + source.size() / 16, 65536) * 3 / 2);
        const Blocks written = blocksOf(result);
        const Blocks expected = blocksOf(encoded(noise, Coding()));
        QCOMPARE(written.components.size(), expected.components.size());
        for (std::size_t c = 0; c < written.components.size(); ++c)
            QVERIFY(std::memcmp(written.components[c].blocks.data(),
                                expected.components[c].blocks.data(),
                                written.components[c].blocks.size() * sizeof(Block)) == 0);
    }

    // What the path does not take goes the decoding and encoding way.
    void refusesWhatItCannotKeep_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        Coding how;
        how.arithmetic = true;
        const QByteArray arithmetic = encoded(picture(QSize(16, 16)), how);
        if (!arithmetic.isEmpty())
            QTest::newRow("arithmetic coding") << arithmetic << "arithmetic coding";
        how = Coding();
        how.cmyk = true;
        QTest::newRow("CMYK") << encoded(picture(QSize(16, 16)), how) << "CMYK colours";
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture(QSize(8, 8)).save(&buffer, "png");
        QTest::newRow("a PNG file") << png << "Not a JPEG file";
        const QByteArray whole = encoded(picture(QSize(64, 64)), Coding());
        QTest::newRow("cut short") << whole.left(whole.size() / 2) << "damaged JPEG data";
        QTest::newRow("empty") << QByteArray() << "empty file";
        // A scan repeated: as many passes over the photo as it has scans.
        how = Coding();
        how.progressive = true;
        const QByteArray progressive = encoded(picture(QSize(16, 16)), how);
        const int sos = progressive.indexOf("\xFF\xDA");
        const int next = progressive.indexOf("\xFF\xDA", sos + 2);
        QTest::newRow("101 scans")
            << progressive.left(next) + progressive.mid(sos, next - sos).repeated(100)
                   + progressive.mid(next)
            << "a JPEG file of";
        // A quantisation step of 0, which coding the new blocks would
        // divide by.
        QByteArray zeroStep = encoded(picture(QSize(16, 16)), Coding());
        zeroStep[zeroStep.indexOf("\xFF\xDB") + 5] = '\0';
        QTest::newRow("a quantisation step of 0") << zeroStep << "a damaged quantisation table";
    }

    void refusesWhatItCannotKeep()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QVERIFY(!bytes.isEmpty() || reason == QLatin1String("empty file"));
        LosslessJpeg jpeg;
        QString why;
        QVERIFY(!jpeg.read(bytes, &why));
        QVERIFY2(why.startsWith(reason), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TstLosslessJpeg)
#include "tst_losslessjpeg.moc"
