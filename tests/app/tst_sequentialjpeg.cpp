// A baseline JPEG photo without restart markers worked on as its coded
// bits: a part decodes as the whole photo does, the blocks a fill replaces
// are those the whole-photo path gives, and every other block keeps its
// coefficients, and its very bits where the photo's tables code the new
// blocks.
#include "app/losslessjpeg.h"
#include "app/sequentialjpeg.h"
#include "tests/app/jpegcoding.h"
#include "tests/app/jpegparts.h"

#include <QtTest>

#include <cstring>

using namespace tessaly;
using namespace jpegtest;

Q_DECLARE_METATYPE(SequentialJpeg::Coding)

namespace {

Coding codingOf(int h, int v, bool grey, bool optimized)
{
    Coding how = sampled(h, v, grey);
    how.optimized = optimized;
    return how;
}

int commonPrefix(const QByteArray& a, const QByteArray& b)
{
    int n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

} // namespace

class TestSequentialJpeg : public QObject {
    Q_OBJECT

private slots:
    void decodesAPartAsTheWholePhoto_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("optimized");
        QTest::addColumn<QSize>("size");

        const QSize odd(203, 141); // a multiple of no MCU
        QTest::newRow("4:4:4") << 1 << 1 << false << false << odd;
        QTest::newRow("4:2:2") << 2 << 1 << false << false << odd;
        QTest::newRow("4:2:0") << 2 << 2 << false << false << odd;
        QTest::newRow("4:2:0, whole MCUs") << 2 << 2 << false << false << QSize(96, 64);
        QTest::newRow("4:4:0") << 1 << 2 << false << false << odd;
        QTest::newRow("grey") << 1 << 1 << true << false << odd;
        QTest::newRow("4:2:0, tables of the photo alone") << 2 << 2 << false << true << odd;
        QTest::newRow("one MCU") << 2 << 2 << false << false << QSize(13, 9);
    }

    void decodesAPartAsTheWholePhoto()
    {
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(bool, grey);
        QFETCH(bool, optimized);
        QFETCH(QSize, size);
        const QByteArray source = encoded(picture(size), codingOf(h, v, grey, optimized));
        const QImage whole = fullDecode(source);
        QCOMPARE(whole.size(), size);

        SequentialJpeg jpeg;
        QString why;
        QVERIFY2(jpeg.read(source, &why), qPrintable(why));
        QCOMPARE(jpeg.size(), size);
        QCOMPARE(jpeg.mcuSize(), grey ? QSize(8, 8) : QSize(8 * h, 8 * v));
        const QString amiss = partAmiss(jpeg, whole);
        QVERIFY2(amiss.isEmpty(), qPrintable(amiss));
    }

    // With nothing replaced, the stream comes back as it was, byte for byte.
    void writesAnUntouchedPhotoBack()
    {
        for (const bool optimized : {false, true}) {
            const QByteArray source =
                encoded(picture(QSize(203, 141)), codingOf(2, 2, false, optimized));
            SequentialJpeg jpeg;
            QString why;
            QVERIFY2(jpeg.read(source, &why), qPrintable(why));
            QCOMPARE(jpeg.write(&why), source);
            QCOMPARE(jpeg.coding(), SequentialJpeg::Coding::Copied);
        }
    }

    void replacesTheBlocksOfTheHole_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("optimized");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("hole");
        QTest::addColumn<SequentialJpeg::Coding>("coding");

        const QSize odd(203, 141);
        const QRect centre(90, 60, 30, 12);
        const auto copied = SequentialJpeg::Coding::Copied;
        QTest::newRow("4:2:0") << 2 << 2 << false << false << odd << centre << copied;
        QTest::newRow("4:4:4") << 1 << 1 << false << false << odd << centre << copied;
        QTest::newRow("4:2:2") << 2 << 1 << false << false << odd << centre << copied;
        QTest::newRow("4:4:0") << 1 << 2 << false << false << odd << centre << copied;
        QTest::newRow("grey") << 1 << 1 << true << false << odd << centre << copied;
        QTest::newRow("top-left corner")
            << 2 << 2 << false << false << odd << QRect(0, 0, 9, 5) << copied;
        QTest::newRow("bottom-right corner")
            << 2 << 2 << false << false << odd << QRect(195, 135, 8, 6) << copied;
        QTest::newRow("left edge")
            << 2 << 2 << false << false << odd << QRect(0, 40, 5, 40) << copied;
        QTest::newRow("right edge")
            << 1 << 1 << false << false << odd << QRect(200, 40, 3, 9) << copied;
        QTest::newRow("bottom edge, grey")
            << 1 << 1 << true << false << odd << QRect(20, 138, 60, 3) << copied;
        QTest::newRow("one pixel")
            << 2 << 2 << false << false << odd << QRect(47, 31, 1, 1) << copied;
        QTest::newRow("every row")
            << 2 << 2 << false << false << odd << QRect(100, 0, 20, 141) << copied;
        QTest::newRow("4:2:0, tables of the photo alone")
            << 2 << 2 << false << true << odd << centre << SequentialJpeg::Coding::Appended;
        QTest::newRow("4:4:4, tables of the photo alone")
            << 1 << 1 << false << true << odd << centre << SequentialJpeg::Coding::Recoded;
        QTest::newRow("grey, tables of the photo alone")
            << 1 << 1 << true << true << odd << QRect(0, 100, 40, 41) << copied;
    }

    void replacesTheBlocksOfTheHole()
    {
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(bool, grey);
        QFETCH(bool, optimized);
        QFETCH(QSize, size);
        QFETCH(QRect, hole);
        QFETCH(SequentialJpeg::Coding, coding);
        const QByteArray source = encoded(picture(size), codingOf(h, v, grey, optimized));
        const QImage filled = filledOf(fullDecode(source), hole);
        // The fill's pixels as the run has them: a window around the hole.
        const QRect window = hole.adjusted(-20, -20, 20, 20).intersected(QRect(QPoint(), size));
        const QImage part = filled.copy(window);
        const QImage mask = maskOf(hole.size());

        SequentialJpeg jpeg;
        QString why;
        QVERIFY2(jpeg.read(source, &why), qPrintable(why));
        QVERIFY2(jpeg.replaceMaskedBlocks(part, window.topLeft(), mask, hole.topLeft(), &why),
                 qPrintable(why));
        const QByteArray result = jpeg.write(&why);
        QVERIFY2(!result.isEmpty(), qPrintable(why));
        QVERIFY(!fullDecode(result).isNull());
        // Standard tables code every block; the tables of a photo alone
        // get the codes they lack, after theirs where there is room.
        QCOMPARE(jpeg.coding(), coding);

        // The whole-photo path on the same inputs.
        LosslessJpeg whole;
        QVERIFY2(whole.read(source, &why), qPrintable(why));
        QVERIFY2(whole.replaceMaskedBlocks(part, window.topLeft(), mask, hole.topLeft(), &why),
                 qPrintable(why));
        const QByteArray reference = whole.write(&why);
        QVERIFY2(!reference.isEmpty(), qPrintable(why));

        // Every block as the whole-photo path has it, and those of the MCUs
        // away from the hole as the source has them.
        const Blocks before = blocksOf(source);
        const Blocks after = blocksOf(result);
        const Blocks expected = blocksOf(reference);
        QCOMPARE(after.progressive, false);
        int replaced = 0;
        const auto underHole = [&](int column, int row) {
            return whole.touches(mask, column, row, hole.topLeft());
        };
        const QString amiss = firstBlockAmiss(before, after, expected, grey, underHole, &replaced);
        QVERIFY2(amiss.isEmpty(), qPrintable(amiss));
        QVERIFY(replaced > 0);
        // With the source's tables both paths code every block alike; with
        // codes added to them the blocks away from the hole keep their bits,
        // and the size stays about the whole-photo path's.
        if (jpeg.coding() == SequentialJpeg::Coding::Copied && whole.keepsSourceTables())
            QCOMPARE(result, reference);
        QVERIFY2(std::abs(result.size() - reference.size()) <= reference.size() / 100 + 16,
                 qPrintable(QStringLiteral("%1 bytes against %2")
                                .arg(result.size()).arg(reference.size())));
        // Above the hole's rows the stream is the source's, byte for byte,
        // when the tables stayed.
        if (jpeg.coding() == SequentialJpeg::Coding::Copied) {
            const int rowsAbove = hole.top() / jpeg.mcuSize().height();
            const int rows = (size.height() + jpeg.mcuSize().height() - 1) / jpeg.mcuSize().height();
            QVERIFY2(commonPrefix(result, source) >= source.size() * rowsAbove / rows / 2,
                     qPrintable(QStringLiteral("%1 bytes the same of %2")
                                    .arg(commonPrefix(result, source)).arg(source.size())));
        }
        // The part decodes as the result does.
        QPoint origin;
        const QImage decoded = jpeg.decodePart(hole, &origin, &why);
        QVERIFY2(!decoded.isNull(), qPrintable(why));
        QCOMPARE(firstDifference(decoded, fullDecode(result).copy(QRect(origin, decoded.size()))),
                 QString());
    }

    // The rows after the hole are copied bit for bit at a new bit offset:
    // with the hole at the top, the bytes after it are the source's
    // shifted, yet every block decodes as before.
    void copiesTheRowsAfterTheHoleAtAnyBitOffset()
    {
        const QSize size(160, 160);
        const QByteArray source = encoded(picture(size), codingOf(2, 2, false, false));
        for (int shade = 0; shade < 8; ++shade) {
            QImage filled = fullDecode(source).convertToFormat(QImage::Format_RGB32);
            const QRect hole(16 + shade * 8, 0, 8, 8);
            for (int y = hole.top(); y <= hole.bottom(); ++y)
                for (int x = hole.left(); x <= hole.right(); ++x)
                    filled.setPixel(x, y, qRgb(shade * 30, 255 - shade * 20, (x * y) % 256));
            SequentialJpeg jpeg;
            QString why;
            QVERIFY2(jpeg.read(source, &why), qPrintable(why));
            QVERIFY2(jpeg.replaceMaskedBlocks(filled, QPoint(), maskOf(hole.size()),
                                              hole.topLeft(), &why),
                     qPrintable(why));
            const QByteArray result = jpeg.write(&why);
            QCOMPARE(jpeg.replacedRows(), 1);
            const Blocks before = blocksOf(source);
            const Blocks after = blocksOf(result);
            QCOMPARE(after.components.size(), std::size_t(3));
            // Every block from the second MCU row on is the source's.
            for (std::size_t c = 0; c < 3; ++c) {
                const int firstRow = c == 0 ? 2 : 1;
                const auto& was = before.components[c];
                const auto& is = after.components[c];
                for (int y = firstRow; y < was.height; ++y)
                    for (int x = 0; x < was.width; ++x)
                        QVERIFY(std::memcmp(&is.at(x, y), &was.at(x, y), sizeof(Block)) == 0);
            }
            QVERIFY(!fullDecode(result).isNull());
        }
    }

    // Two holes replaced one after the other, the second in rows the first
    // already replaced, give what one pass over both gives.
    void replacesTwiceAsOnce()
    {
        const QSize size(203, 141);
        const QByteArray source = encoded(picture(size), codingOf(2, 2, false, false));
        const TwiceAndOnce written = replacedTwiceAndOnce<SequentialJpeg>(source);
        QVERIFY2(!written.twice.isEmpty(), qPrintable(written.error));
        QCOMPARE(written.twice, written.once);
    }

    // Streams with bytes changed at random: each is refused with a reason,
    // or taken only when the full decode finds it whole, and then decodes
    // as it does.
    void takesDamagedStreamsInStride()
    {
        const QByteArray source = encoded(picture(QSize(75, 50)), codingOf(2, 2, false, false));
        int taken = 0, refused = 0;
        const QString amiss = damagedStreamAmiss<SequentialJpeg>(source, 12345, &taken, &refused);
        QVERIFY2(amiss.isEmpty(), qPrintable(amiss));
        QVERIFY(taken > 0);
        QVERIFY(refused > 0);
    }

    void refusesWhatItCannotTake_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");

        const QSize size(80, 64);
        const Coding plain = sampled(2, 2, false);
        const QByteArray bytes = encoded(picture(size), plain);
        Coding progressive = plain;
        progressive.progressive = true;
        Coding restarted = plain;
        restarted.restartRows = 1;
        Coding arithmetic = plain;
        arithmetic.arithmetic = true;
        Coding cmyk = plain;
        cmyk.cmyk = true;

        QTest::newRow("progressive") << encoded(picture(size), progressive)
                                     << "progressive coding";
        QTest::newRow("a restart interval") << encoded(picture(size), restarted)
                                            << "a restart interval";
        QTest::newRow("arithmetic coding") << encoded(picture(size), arithmetic)
                                           << "arithmetic coding";
        QTest::newRow("CMYK") << encoded(picture(size), cmyk) << "CMYK colours";
        QByteArray zeroStep = bytes;
        zeroStep[zeroStep.indexOf("\xFF\xDB") + 5 + 10] = 0;
        QTest::newRow("a quantisation step of 0") << zeroStep << "damaged quantisation table";
        // The first Huffman table's counts made to overflow their lengths.
        QByteArray badTable = bytes;
        badTable[badTable.indexOf("\xFF\xC4") + 5 + 1] = char(5);
        QTest::newRow("a damaged Huffman table") << badTable << "Huffman table";
        QTest::newRow("cut short") << bytes.left(bytes.size() - 40) << "cut short";
        QByteArray early = bytes;
        early.insert(bytes.size() - 300, QByteArray("\xFF\xD9", 2));
        QTest::newRow("the data ends early") << early.left(bytes.size() - 298)
                                             << "damaged JPEG data in MCU row";
        QByteArray rst = bytes;
        rst.insert(bytes.size() - 300, QByteArray("\xFF\xD0", 2));
        QTest::newRow("a restart marker") << rst << "restart markers without a restart interval";
        QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1a\n....") << "not a JPEG";
        QTest::newRow("empty") << QByteArray() << "empty";
    }

    void refusesWhatItCannotTake()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        if (bytes.isEmpty() && reason != "empty")
            QSKIP("libjpeg cannot write such a stream here");
        SequentialJpeg jpeg;
        QString why;
        QVERIFY(!jpeg.read(bytes, &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TestSequentialJpeg)
#include "tst_sequentialjpeg.moc"
