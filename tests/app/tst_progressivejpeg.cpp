// A progressive JPEG photo without restart markers worked on as its coded
// scans: a part decodes as the whole photo does, the blocks a fill replaces
// are those the whole-photo path gives, every other block keeps its
// coefficients, and the runs of blocks without codes that reach into the
// hole are cut and coded again around it.
#include "app/jpegscans.h"
#include "app/losslessjpeg.h"
#include "app/progressivejpeg.h"
#include "tests/app/jpegcoding.h"
#include "tests/app/jpegparts.h"

#include <QtTest>

#include <cstring>

using namespace tessaly;
using namespace jpegtest;


// libjpeg's progression, one of its own, or a sequential photo coded in
// several scans (each block whole): a scan for each component, or luma and
// then both chroma components interleaved.
enum class Script { Simple, Own, Sequential, SequentialTwo };
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(ProgressiveJpeg::Coding)

namespace {

// Seven scans: the DC of all three with a bit held back, luma's AC in two
// bands, the first with a bit held back and refined, each chroma's AC
// whole, the DC's last bit.
const jpeg_scan_info ownScript[] = {
    {3, {0, 1, 2, 0}, 0, 0, 0, 1},   {1, {0, 0, 0, 0}, 1, 9, 0, 1},
    {1, {0, 0, 0, 0}, 10, 63, 0, 0}, {1, {0, 0, 0, 0}, 1, 9, 1, 0},
    {1, {1, 0, 0, 0}, 1, 63, 0, 0},  {1, {2, 0, 0, 0}, 1, 63, 0, 0},
    {3, {0, 1, 2, 0}, 0, 0, 1, 0}};

const jpeg_scan_info sequentialScript[] = {
    {1, {0, 0, 0, 0}, 0, 63, 0, 0}, {1, {1, 0, 0, 0}, 0, 63, 0, 0}, {1, {2, 0, 0, 0}, 0, 63, 0, 0}};
const jpeg_scan_info sequentialTwoScript[] = {{1, {0, 0, 0, 0}, 0, 63, 0, 0},
                                              {2, {1, 2, 0, 0}, 0, 63, 0, 0}};

Coding codingOf(int h, int v, bool grey, Script script = Script::Simple, int restartMcus = 0)
{
    Coding how = sampled(h, v, grey);
    how.progressive = script == Script::Simple || script == Script::Own;
    how.restartMcus = restartMcus;
    if (script == Script::Own) {
        how.scans = ownScript;
        how.scanCount = 7;
    } else if (script == Script::Sequential) {
        how.scans = sequentialScript;
        how.scanCount = grey ? 1 : 3;
    } else if (script == Script::SequentialTwo) {
        how.scans = sequentialTwoScript;
        how.scanCount = 2;
    }
    return how;
}

// A smooth picture: most blocks end early in every band, so that the runs
// of blocks without codes run across whole rows of blocks.
QImage smooth(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(60 + x / 4, 120 + y / 5, 200 - (x + y) / 8));
    return image;
}

QImage pictureOf(QSize size, bool isSmooth)
{
    return isSmooth ? smooth(size) : picture(size);
}

// An AC table (a DHT segment's counts and symbols) given codes for symbols
// it has no use for, one of each length past its longest to 16, after its
// own: every code it had stays, and no room is left but the code of all 1
// bits.
void fill(QByteArray& counts, QByteArray& symbols)
{
    int longest = 16;
    while (longest > 1 && counts[longest - 1] == char(0))
        --longest;
    // Long runs of zeros before a small value: no smooth picture's, nor
    // noise's.
    int run = 15, size = 3;
    const auto step = [&] {
        if (--size == 0) {
            --run;
            size = 3;
        }
    };
    for (int length = longest + 1; length <= 16; ++length) {
        while (symbols.contains(char(run << 4 | size)))
            step();
        symbols.append(char(run << 4 | size));
        counts[length - 1] = char(counts[length - 1] + 1);
        step();
    }
}

// @p bytes with every AC table filled so.
QByteArray withAcTablesFull(const QByteArray& bytes)
{
    QByteArray out = bytes.left(2);
    int at = 2;
    while (at + 4 <= bytes.size()) {
        const auto marker = uchar(bytes[at + 1]);
        if (marker == 0xD9)
            break;
        const int length = 2 + (uchar(bytes[at + 2]) << 8 | uchar(bytes[at + 3]));
        if (marker == 0xC4) {
            QByteArray tables;
            for (int t = at + 4; t < at + length;) {
                const char kind = bytes[t];
                QByteArray counts = bytes.mid(t + 1, 16);
                int count = 0;
                for (const char c : counts)
                    count += uchar(c);
                QByteArray symbols = bytes.mid(t + 17, count);
                t += 17 + count;
                if (uchar(kind) >> 4 == 1)
                    fill(counts, symbols);
                tables.append(kind).append(counts).append(symbols);
            }
            out.append(char(0xFF)).append(char(0xC4));
            out.append(char((2 + tables.size()) >> 8)).append(char((2 + tables.size()) & 0xFF));
            out.append(tables);
        } else {
            out.append(bytes.mid(at, length));
        }
        at += length;
        if (marker == 0xDA) { // the coded data, to the next marker
            int end = at;
            while (end + 1 < bytes.size()
                   && !(bytes[end] == char(0xFF) && bytes[end + 1] != char(0)))
                ++end;
            out.append(bytes.mid(at, end - at));
            at = end;
        }
    }
    return out.append("\xFF\xD9", 2);
}

int scanCount(const QByteArray& bytes)
{
    return jpegScanCount(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

} // namespace

class TestProgressiveJpeg : public QObject {
    Q_OBJECT

private slots:
    void decodesAPartAsTheWholePhoto_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("isSmooth");
        // A restart marker every so many MCUs (blocks, in a scan of one
        // component).
        QTest::addColumn<int>("restart");

        const QSize odd(203, 141); // a multiple of no MCU
        const auto simple = Script::Simple;
        QTest::newRow("4:2:0") << 2 << 2 << false << simple << odd << false << 0;
        QTest::newRow("4:4:4") << 1 << 1 << false << simple << odd << false << 0;
        QTest::newRow("4:2:2") << 2 << 1 << false << simple << odd << false << 0;
        QTest::newRow("4:4:0") << 1 << 2 << false << simple << odd << false << 0;
        QTest::newRow("grey") << 1 << 1 << true << simple << odd << false << 0;
        QTest::newRow("4:2:0, whole MCUs")
            << 2 << 2 << false << simple << QSize(96, 64) << false << 0;
        QTest::newRow("4:2:0, a progression of its own")
            << 2 << 2 << false << Script::Own << odd << false << 0;
        QTest::newRow("4:2:0, smooth") << 2 << 2 << false << simple << odd << true << 0;
        QTest::newRow("grey, smooth") << 1 << 1 << true << simple << odd << true << 0;
        QTest::newRow("one MCU") << 2 << 2 << false << simple << QSize(13, 9) << false << 0;
        QTest::newRow("restart markers, a row of MCUs")
            << 2 << 2 << false << simple << odd << false << 13;
        QTest::newRow("restart markers, 5 MCUs") << 1 << 1 << false << simple << odd << true << 5;
        QTest::newRow("restart markers, grey") << 1 << 1 << true << simple << odd << false << 7;
        QTest::newRow("sequential, a scan a component")
            << 2 << 2 << false << Script::Sequential << odd << false << 0;
        QTest::newRow("sequential, luma then chroma, restart markers")
            << 2 << 1 << false << Script::SequentialTwo << odd << false << 4;
    }

    void decodesAPartAsTheWholePhoto()
    {
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(bool, grey);
        QFETCH(Script, script);
        QFETCH(QSize, size);
        QFETCH(bool, isSmooth);
        QFETCH(int, restart);
        const QByteArray source =
            encoded(pictureOf(size, isSmooth), codingOf(h, v, grey, script, restart));
        const QImage whole = fullDecode(source);
        QCOMPARE(whole.size(), size);

        ProgressiveJpeg jpeg;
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
        for (const auto& [script, restart] :
             {std::pair(Script::Simple, 0), std::pair(Script::Own, 0),
              std::pair(Script::Simple, 5)}) {
            const QByteArray source =
                encoded(picture(QSize(203, 141)), codingOf(2, 2, false, script, restart));
            ProgressiveJpeg jpeg;
            QString why;
            QVERIFY2(jpeg.read(source, &why), qPrintable(why));
            QCOMPARE(jpeg.write(&why), source);
            QCOMPARE(jpeg.coding(), ProgressiveJpeg::Coding::Copied);
        }
    }

    void replacesTheBlocksOfTheHole_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<Script>("script");
        QTest::addColumn<bool>("isSmooth");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<QRect>>("holes");
        QTest::addColumn<int>("restart"); // MCUs, as above

        const QSize odd(203, 141);
        const QList<QRect> centre{QRect(90, 60, 30, 12)};
        const auto simple = Script::Simple;
        QTest::newRow("4:2:0") << 2 << 2 << false << simple << false << odd << centre << 0;
        QTest::newRow("4:4:4") << 1 << 1 << false << simple << false << odd << centre << 0;
        QTest::newRow("4:2:2") << 2 << 1 << false << simple << false << odd << centre << 0;
        QTest::newRow("4:4:0") << 1 << 2 << false << simple << false << odd << centre << 0;
        QTest::newRow("grey") << 1 << 1 << true << simple << false << odd << centre << 0;
        QTest::newRow("a progression of its own")
            << 2 << 2 << false << Script::Own << false << odd << centre << 0;
        QTest::newRow("top-left corner")
            << 2 << 2 << false << simple << false << odd << QList<QRect>{QRect(0, 0, 9, 5)} << 0;
        QTest::newRow("bottom-right corner")
            << 2 << 2 << false << simple << false << odd << QList<QRect>{QRect(195, 135, 8, 6)}
            << 0;
        QTest::newRow("right edge")
            << 1 << 1 << false << simple << false << odd << QList<QRect>{QRect(200, 40, 3, 9)} << 0;
        QTest::newRow("one pixel")
            << 2 << 2 << false << simple << false << odd << QList<QRect>{QRect(47, 31, 1, 1)} << 0;
        QTest::newRow("every row")
            << 2 << 2 << false << simple << false << odd << QList<QRect>{QRect(100, 0, 20, 141)}
            << 0;
        // Runs that reach into the hole's rows, go on past them, and span
        // the rows between two holes.
        QTest::newRow("smooth") << 2 << 2 << false << simple << true << odd << centre << 0;
        QTest::newRow("smooth, grey") << 1 << 1 << true << simple << true << odd << centre << 0;
        QTest::newRow("smooth, 4:4:4, two holes")
            << 1 << 1 << false << simple << true << QSize(320, 240)
            << QList<QRect>{QRect(40, 40, 30, 10), QRect(200, 150, 50, 30)} << 0;
        QTest::newRow("smooth, two holes a row apart")
            << 2 << 2 << false << simple << true << QSize(320, 240)
            << QList<QRect>{QRect(40, 40, 30, 10), QRect(200, 66, 50, 10)} << 0;
        QTest::newRow("smooth, a progression of its own")
            << 2 << 2 << false << Script::Own << true << QSize(320, 240) << centre << 0;
        // Intervals copied whole, and intervals with the hole's rows in them
        // coded again.
        QTest::newRow("restart markers, a row of MCUs")
            << 2 << 2 << false << simple << false << odd << centre << 13;
        QTest::newRow("restart markers, 5 MCUs")
            << 2 << 2 << false << simple << false << odd << centre << 5;
        QTest::newRow("restart markers, smooth, 4:4:4, two holes")
            << 1 << 1 << false << simple << true << QSize(320, 240)
            << QList<QRect>{QRect(40, 40, 30, 10), QRect(200, 150, 50, 30)} << 7;
        QTest::newRow("sequential, a scan a component")
            << 2 << 2 << false << Script::Sequential << false << odd << centre << 0;
        QTest::newRow("sequential, 4:4:4, luma then chroma")
            << 1 << 1 << false << Script::SequentialTwo << false << odd << centre << 0;
        QTest::newRow("sequential, restart markers, right edge")
            << 2 << 2 << false << Script::Sequential << false << odd
            << QList<QRect>{QRect(195, 40, 8, 9)} << 3;
        QTest::newRow("restart markers, grey, bottom edge")
            << 1 << 1 << true << simple << false << odd << QList<QRect>{QRect(20, 138, 60, 3)}
            << 11;
    }

    void replacesTheBlocksOfTheHole()
    {
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(bool, grey);
        QFETCH(Script, script);
        QFETCH(bool, isSmooth);
        QFETCH(QSize, size);
        QFETCH(QList<QRect>, holes);
        QFETCH(int, restart);
        const QByteArray source =
            encoded(pictureOf(size, isSmooth), codingOf(h, v, grey, script, restart));
        QImage filled = fullDecode(source).convertToFormat(QImage::Format_RGB32);
        QImage mask(size, QImage::Format_Grayscale8);
        mask.fill(0);
        for (const QRect& hole : holes) {
            filled = filledOf(filled, hole);
            for (int y = hole.top(); y <= hole.bottom(); ++y)
                std::memset(mask.scanLine(y) + hole.left(), 255, std::size_t(hole.width()));
        }

        ProgressiveJpeg jpeg;
        QString why;
        QVERIFY2(jpeg.read(source, &why), qPrintable(why));
        for (const QRect& hole : holes) {
            // The fill's pixels as the run has them: a window around the hole.
            const QRect window = hole.adjusted(-20, -20, 20, 20).intersected(QRect(QPoint(), size));
            QVERIFY2(jpeg.replaceMaskedBlocks(filled.copy(window), window.topLeft(),
                                              mask.copy(hole), hole.topLeft(), &why),
                     qPrintable(why));
        }
        const QByteArray result = jpeg.write(&why);
        QVERIFY2(!result.isEmpty(), qPrintable(why));
        QVERIFY(!fullDecode(result).isNull());
        QVERIFY(jpeg.coding() != ProgressiveJpeg::Coding::Recoded);
        QCOMPARE(scanCount(result), scanCount(source));

        // The whole-photo path on the same inputs.
        LosslessJpeg whole;
        QVERIFY2(whole.read(source, &why), qPrintable(why));
        QVERIFY2(whole.replaceMaskedBlocks(filled, QPoint(), mask, QPoint(), &why),
                 qPrintable(why));
        const QByteArray reference = whole.write(&why);
        QVERIFY2(!reference.isEmpty(), qPrintable(why));

        // Every block as the whole-photo path has it, and those of the MCUs
        // away from the hole as the source has them.
        const Blocks before = blocksOf(source);
        const Blocks after = blocksOf(result);
        const Blocks expected = blocksOf(reference);
        QCOMPARE(after.progressive, before.progressive);
        int replaced = 0;
        const auto underHole = [&](int column, int row) {
            return whole.touches(mask, column, row);
        };
        const QString amiss = firstBlockAmiss(before, after, expected, grey, underHole, &replaced);
        QVERIFY2(amiss.isEmpty(), qPrintable(amiss));
        QVERIFY(replaced > 0);
        // No larger than the whole-photo path's, whose tables take codes
        // for every symbol a scan may need (with restart markers it makes
        // its own progression with tables made for it, and it codes a
        // sequential photo anew with such tables: then about the source's).
        const bool sequential = script == Script::Sequential || script == Script::SequentialTwo;
        const int bound = restart > 0 || sequential
            ? std::max(reference.size(), source.size()) * 105 / 100
            : reference.size() * 101 / 100;
        QVERIFY2(result.size() <= bound + 64,
                 qPrintable(QStringLiteral("%1 bytes against %2")
                                .arg(result.size()).arg(reference.size())));
        // The part decodes as the result does.
        QPoint origin;
        const QImage decoded = jpeg.decodePart(holes.front(), &origin, &why);
        QVERIFY2(!decoded.isNull(), qPrintable(why));
        QCOMPARE(firstDifference(decoded, fullDecode(result).copy(QRect(origin, decoded.size()))),
                 QString());
    }

    // Where a scan's table lacks a code the new blocks need, it is added
    // after the table's own where there is room; where there is none, the
    // table is made anew and the scan's symbols are given its codes.
    void codesWhatTheTablesLack_data()
    {
        QTest::addColumn<bool>("withoutRoom");
        QTest::addColumn<ProgressiveJpeg::Coding>("coding");
        QTest::newRow("room") << false << ProgressiveJpeg::Coding::Appended;
        QTest::newRow("no room") << true << ProgressiveJpeg::Coding::Recoded;
    }

    void codesWhatTheTablesLack()
    {
        QFETCH(bool, withoutRoom);
        QFETCH(ProgressiveJpeg::Coding, coding);
        const QSize size(203, 141);
        const QByteArray coded = encoded(smooth(size), codingOf(2, 2, false));
        const QByteArray source = withoutRoom ? withAcTablesFull(coded) : coded;
        QVERIFY(!source.isEmpty());
        // Noise in the hole: coefficients the smooth photo's tables lack.
        const QRect hole(40, 40, 80, 60);
        QImage filled = fullDecode(source).convertToFormat(QImage::Format_RGB32);
        quint32 seed = 7;
        for (int y = hole.top(); y <= hole.bottom(); ++y)
            for (int x = hole.left(); x <= hole.right(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                filled.setPixel(x, y, seed >> 8);
            }
        const QImage mask = maskOf(hole.size());
        ProgressiveJpeg jpeg;
        QString why;
        QVERIFY2(jpeg.read(source, &why), qPrintable(why));
        QVERIFY2(jpeg.replaceMaskedBlocks(filled, QPoint(), mask, hole.topLeft(), &why),
                 qPrintable(why));
        const QByteArray result = jpeg.write(&why);
        QVERIFY2(!result.isEmpty(), qPrintable(why));
        QCOMPARE(jpeg.coding(), coding);
        LosslessJpeg whole;
        QVERIFY2(whole.read(source, &why), qPrintable(why));
        QVERIFY2(whole.replaceMaskedBlocks(filled, QPoint(), mask, hole.topLeft(), &why),
                 qPrintable(why));
        const Blocks after = blocksOf(result);
        const Blocks expected = blocksOf(whole.write(&why));
        QCOMPARE(after.components.size(), expected.components.size());
        for (std::size_t c = 0; c < expected.components.size(); ++c)
            QVERIFY(after.components[c].blocks.size() == expected.components[c].blocks.size()
                    && std::memcmp(after.components[c].blocks.data(),
                                   expected.components[c].blocks.data(),
                                   expected.components[c].blocks.size() * sizeof(Block))
                           == 0);
        QCOMPARE(scanCount(result), scanCount(source));
    }

    // Two holes replaced one after the other, the second in rows the first
    // already replaced, give what one pass over both gives.
    void replacesTwiceAsOnce()
    {
        const QSize size(203, 141);
        const QByteArray source = encoded(picture(size), codingOf(2, 2, false));
        const TwiceAndOnce written = replacedTwiceAndOnce<ProgressiveJpeg>(source);
        QVERIFY2(!written.twice.isEmpty(), qPrintable(written.error));
        QCOMPARE(written.twice, written.once);
    }

    // Streams with bytes changed at random: each is refused with a reason,
    // or taken only when the full decode finds it whole, and then decodes
    // as it does.
    void takesDamagedStreamsInStride()
    {
        const QByteArray source = encoded(picture(QSize(75, 50)), codingOf(2, 2, false));
        int taken = 0, refused = 0;
        const QString amiss = damagedStreamAmiss<ProgressiveJpeg>(source, 54321, &taken, &refused);
        QVERIFY2(amiss.isEmpty(), qPrintable(amiss));
        QVERIFY(taken > 0);
        QVERIFY(refused > 0);
    }

    void refusesWhatItCannotTake_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");

        const QSize size(80, 64);
        const Coding plain = codingOf(2, 2, false);
        const QByteArray bytes = encoded(picture(size), plain);
        Coding arithmetic = plain;
        arithmetic.arithmetic = true;
        Coding cmyk = plain;
        cmyk.cmyk = true;
        // The last bit of luma's low AC never comes.
        static const jpeg_scan_info unfinished[] = {{3, {0, 1, 2, 0}, 0, 0, 0, 0},
                                                    {1, {0, 0, 0, 0}, 1, 63, 0, 1},
                                                    {1, {1, 0, 0, 0}, 1, 63, 0, 0},
                                                    {1, {2, 0, 0, 0}, 1, 63, 0, 0}};
        Coding incomplete = plain;
        incomplete.scans = unfinished;
        incomplete.scanCount = 4;

        QByteArray outOfTurn = encoded(picture(size), codingOf(2, 2, false, Script::Simple, 2));
        outOfTurn[outOfTurn.indexOf("\xFF\xD1") + 1] = char(0xD3);
        QTest::newRow("a restart marker out of its turn") << outOfTurn << "out of their order";
        QTest::newRow("arithmetic coding") << encoded(picture(size), arithmetic)
                                           << "arithmetic coding";
        QTest::newRow("CMYK") << encoded(picture(size), cmyk) << "CMYK colours";
        QTest::newRow("coefficients short of bits")
            << encoded(picture(size), incomplete) << "leave coefficients incomplete";
        QByteArray zeroStep = bytes;
        zeroStep[zeroStep.indexOf("\xFF\xDB") + 5 + 10] = 0;
        QTest::newRow("a quantisation step of 0") << zeroStep << "damaged quantisation table";
        QByteArray badTable = bytes;
        badTable[badTable.indexOf("\xFF\xC4") + 5 + 1] = char(5);
        QTest::newRow("a damaged Huffman table") << badTable << "Huffman table";
        QTest::newRow("cut short") << bytes.left(bytes.size() - 40) << "cut short";
        QByteArray early = bytes;
        early.insert(bytes.lastIndexOf("\xFF\xDA") - 40, QByteArray("\xFF\xD9", 2));
        QTest::newRow("a scan ends early") << early << "damaged JPEG data";
        // The first scan (the DC of all three) naming luma twice.
        QByteArray twice = bytes;
        const int scan = twice.indexOf("\xFF\xDA");
        twice[scan + 7] = twice[scan + 5];
        QTest::newRow("a component twice in a scan") << twice << "damaged scan header";
        // 80 x 64 announced as 8000 x 6400.
        QByteArray huge = bytes;
        const int frame = huge.indexOf("\xFF\xC2");
        huge[frame + 5] = char(6400 >> 8);
        huge[frame + 6] = char(6400 & 0xFF);
        huge[frame + 7] = char(8000 >> 8);
        huge[frame + 8] = char(8000 & 0xFF);
        QTest::newRow("a size the file is too short for") << huge << "too short for its";
        QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1a\n....") << "not a JPEG";
        QTest::newRow("empty") << QByteArray() << "not a JPEG";
    }

    void refusesWhatItCannotTake()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        ProgressiveJpeg jpeg;
        QString why;
        QVERIFY(!jpeg.read(bytes, &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TestProgressiveJpeg)
#include "tst_progressivejpeg.moc"
