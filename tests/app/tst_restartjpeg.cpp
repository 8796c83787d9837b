// A JPEG photo with restart markers worked on interval by interval: the
// pixels of an area decode as the whole photo's do, the intervals away from
// the hole come back byte for byte, and the others hold the blocks the
// whole-photo path gives.
#include "app/jpegreader.h"
#include "app/losslessjpeg.h"
#include "app/restartjpeg.h"
#include "tests/app/jpegcoding.h"
#include "tests/app/jpegparts.h"

#include <QtTest>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

using namespace tessaly;

namespace {

using namespace jpegtest;

// The steps that may jump keep no object with a destructor alive.
bool transcode(jpeg_decompress_struct& d, jpeg_compress_struct& c, JpegErrors& errors,
               const QByteArray& bytes, unsigned int interval, const jpeg_scan_info* scans,
               unsigned char** buffer, unsigned long* size)
{
    // A longjmp to errors.jump from the error handler lands here with a nonzero value, so any
    // libjpeg failure from here on makes the function return false with the structs half built;
    // the caller destroys them either way.
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&d);
    jpeg_create_compress(&c);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d, TRUE);
    // The quantised DCT blocks are read as they are, not decoded to pixels, so writing them back
    // with jpeg_write_coefficients keeps every block unchanged and only the framing, such as
    // restart markers and scans, differs.
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&d);
    jpeg_mem_dest(&c, buffer, size);
    // Copying the critical parameters carries over sampling factors, quantisation tables and
    // component layout, so the written frame matches the blocks that were read.
    jpeg_copy_critical_parameters(&d, &c);
    c.restart_interval = interval;
    if (scans) {
        c.scan_info = scans;
        // One scan per component, taking the first num_components entries of the caller's array:
        // one entry for a grey photo, three for colour.
        c.num_scans = d.num_components;
    }
    jpeg_write_coefficients(&c, coefficients);
    // Finishing the compressor flushes the last bytes into the memory buffer and sets size; the
    // decompressor is finished afterwards because the coefficient arrays belong to it and must
    // stay alive until they are written.
    jpeg_finish_compress(&c);
    jpeg_finish_decompress(&d);
    return true;
}

// @p bytes (a baseline stream with the standard Huffman tables) with a
// restart marker every @p interval MCUs, and with a scan of its own for each
// component when @p separateScans; the blocks stay as they are.
QByteArray withRestarts(const QByteArray& bytes, int interval, bool separateScans = false)
{
    // Each entry is a sequential single-component scan of component i over all 64 coefficients (Ss
    // 0, Se DCTSIZE2 - 1) with no successive approximation.
    jpeg_scan_info scans[3];
    for (int i = 0; i < 3; ++i)
        scans[i] = jpeg_scan_info{1, {i, 0, 0, 0}, 0, DCTSIZE2 - 1, 0, 0};
    jpeg_decompress_struct d;
    jpeg_compress_struct c;
    JpegErrors errors;
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jumpOnError;
    errors.pub.output_message = quiet;
    d.err = &errors.pub;
    c.err = &errors.pub;
    // With a null buffer, jpeg_mem_dest allocates the output itself with malloc, which is why it
    // is released with std::free below.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = transcode(d, c, errors, bytes, static_cast<unsigned int>(interval),
                              separateScans ? scans : nullptr, &buffer, &size);
    // Both structs are destroyed on success and on failure, since transcode creates them before
    // any step that can fail.
    jpeg_destroy_compress(&c);
    jpeg_destroy_decompress(&d);
    // A failed transcode gives an empty array, which callers treat as "could not write this
    // stream".
    const QByteArray out = ok ? QByteArray(reinterpret_cast<const char*>(buffer), int(size))
                              : QByteArray();
    std::free(buffer);
    return out;
}

// A test photo of @p size coded as @p how says, with a restart marker
// every @p interval MCUs (0: as @p how has it).
QByteArray photoBytes(QSize size, const Coding& how, int interval)
{
    const QByteArray plain = encoded(picture(size), how);
    // An interval of 0 keeps the encoder's own output, so restarts then come only from
    // how.restartRows.
    return interval > 0 ? withRestarts(plain, interval) : plain;
}

// The coded data of each restart interval of a one-scan stream, without
// the markers between them.
QList<QByteArray> intervalsOf(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    // Starting at 2 skips the SOI marker; each marker segment holds a two-byte big-endian length
    // that counts itself but not the two marker bytes, hence the step of 2 plus that length.
    int at = 2;
    while (at + 4 <= bytes.size() && b[at + 1] != 0xDA)
        at += 2 + (b[at + 2] << 8 | b[at + 3]);
    // Skips the SOS header as well, so the scan's coded data starts at at.
    at += 2 + (b[at + 2] << 8 | b[at + 3]);
    QList<QByteArray> intervals;
    int start = at;
    for (; at + 1 < bytes.size(); ++at) {
        // In coded data 0xFF 0x00 is a stuffed data byte, not a marker, so only 0xFF followed by
        // anything else ends an interval.
        if (b[at] != 0xFF || b[at + 1] == 0x00)
            continue;
        intervals.append(bytes.mid(start, at - start));
        // RST0 to RST7 are 0xD0 to 0xD7; any other marker, such as EOI, ends the scan after its
        // last interval is appended.
        if (b[at + 1] < 0xD0 || b[at + 1] > 0xD7)
            break;
        start = at + 2;
        // Together with the loop's own increment this steps over both marker bytes.
        ++at;
    }
    return intervals;
}

// @p bytes without the two-byte marker at the @p n-th restart marker.
QByteArray withoutRestart(const QByteArray& bytes, int n)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    int seen = 0;
    for (int at = 0; at + 1 < bytes.size(); ++at)
        if (b[at] == 0xFF && b[at + 1] >= 0xD0 && b[at + 1] <= 0xD7 && seen++ == n) {
            QByteArray cut = bytes;
            cut.remove(at, 2);
            return cut;
        }
    return QByteArray();
}

// The number of restart markers in the scan: one fewer than its intervals, for example 4 intervals
// have 3 markers between them.
int restartCount(const QByteArray& bytes)
{
    return int(intervalsOf(bytes).size()) - 1;
}

} // namespace

// Each test compares RestartJpeg, which works interval by interval, either with a full libjpeg
// decode of the same stream or with LosslessJpeg, the whole-photo path, on the same inputs.
class TestRestartJpeg : public QObject {
    Q_OBJECT

private slots:
    void decodesAnAreaAsTheWholePhoto_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<int>("interval"); // MCUs; 0: one MCU row
        QTest::addColumn<QSize>("size");

        // With 16 by 16 MCUs, 203 by 141 gives 13 MCUs a row (the last one 11 pixels wide) and 9
        // rows, the last 13 pixels high.
        const QSize odd(203, 141); // a multiple of no MCU
        QTest::newRow("4:4:4, interval 1") << 1 << 1 << false << 1 << QSize(61, 45);
        QTest::newRow("4:2:2, interval 5") << 2 << 1 << false << 5 << odd;
        QTest::newRow("4:2:0, one row") << 2 << 2 << false << 0 << odd;
        QTest::newRow("4:2:0, interval 1") << 2 << 2 << false << 1 << odd;
        // Seven does not divide 13, so intervals start partway along a row and run on into the
        // next.
        QTest::newRow("4:2:0, interval 7 across rows") << 2 << 2 << false << 7 << odd;
        // Thirty MCUs cover more than two rows of 13.
        QTest::newRow("4:2:0, interval 30 over rows") << 2 << 2 << false << 30 << odd;
        // 96 by 64 is exactly 6 by 4 MCUs of 16 pixels, so no MCU is partly outside the photo.
        QTest::newRow("4:2:0, whole MCUs") << 2 << 2 << false << 3 << QSize(96, 64);
        QTest::newRow("4:4:0, interval 3") << 1 << 2 << false << 3 << odd;
        QTest::newRow("grey, interval 4") << 1 << 1 << true << 4 << QSize(100, 67);
        // Intervals that divide the row: only those around the area are read.
        QTest::newRow("4:4:4, interval 4 of 24") << 1 << 1 << false << 4 << QSize(192, 141);
        // 4:2:2 has 16 by 8 MCUs, so 185 pixels need 12 MCUs a row, 4 intervals of 3.
        QTest::newRow("4:2:2, interval 3 of 12") << 2 << 1 << false << 3 << QSize(185, 77);
        // Grey MCUs are 8 by 8, so 200 pixels give 25 MCUs, 5 intervals of 5.
        QTest::newRow("grey, interval 5 of 25") << 1 << 1 << true << 5 << QSize(200, 67);
    }

    void decodesAnAreaAsTheWholePhoto()
    {
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(bool, grey);
        QFETCH(int, interval);
        QFETCH(QSize, size);
        Coding how = sampled(h, v, grey);
        // Interval 0 asks the encoder for one restart per MCU row; any other value is added
        // afterwards by withRestarts.
        how.restartRows = interval == 0 ? 1 : 0;
        const QByteArray source = photoBytes(size, how, interval);
        QVERIFY(!source.isEmpty());
        const QImage whole = fullDecode(source);
        QCOMPARE(whole.size(), size);

        RestartJpeg jpeg;
        QString why;
        QVERIFY2(jpeg.read(source, &why), qPrintable(why));
        QCOMPARE(jpeg.size(), size);
        // A grey photo has one component, so its MCU is a single 8 by 8 block whatever h and v
        // say.
        QCOMPARE(jpeg.mcuSize(), grey ? QSize(8, 8) : QSize(8 * h, 8 * v));
        const int w = size.width(), ht = size.height();
        // The areas cover the whole photo, single pixels, single rows and columns at each edge,
        // one area reaching past the bottom-right corner, one aligned exactly on an MCU and one
        // straddling four MCUs.
        const QList<QRect> areas{
            QRect(0, 0, w, ht),            QRect(0, 0, 1, 1),
            QRect(0, 0, w, 1),             QRect(0, ht - 1, w, 1),
            QRect(0, 0, 1, ht),            QRect(w - 1, 0, 1, ht),
            QRect(w - 5, ht - 5, 5, 5),    QRect(w - 10, ht - 10, 50, 50), // clipped
            QRect(37, 29, 50, 20),         QRect(16, 16, 16, 16),
            QRect(15, 15, 2, 2),           QRect(7, ht / 2, w - 14, 3),
        };
        for (const QRect& area : areas) {
            const QImage part = jpeg.decode(area, &why);
            QVERIFY2(!part.isNull(), qPrintable(why));
            // The clipped area is compared with only its part inside the photo, so decode is
            // expected to clip the same way.
            const QImage expected = whole.copy(area.intersected(whole.rect()));
            const QString difference = firstDifference(part, expected);
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QStringLiteral("area %1,%2 %3x%4: %5")
                                    .arg(area.x()).arg(area.y()).arg(area.width())
                                    .arg(area.height()).arg(difference)));
        }
    }

    void replacesOnlyTheIntervalsOfTheHole_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<int>("interval"); // MCUs; 0: one MCU row
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("hole");

        const QSize odd(203, 141);
        // With 16 by 16 MCUs this hole spans x 90 to 119 and y 60 to 71, MCU columns 5 to 7 in
        // rows 3 and 4.
        const QRect centre(90, 60, 30, 12);
        QTest::newRow("4:2:0, one row") << 2 << 2 << false << 0 << odd << centre;
        QTest::newRow("4:2:0, interval 1") << 2 << 2 << false << 1 << odd << centre;
        QTest::newRow("4:2:0, interval 7 across rows") << 2 << 2 << false << 7 << odd << centre;
        QTest::newRow("4:2:0, interval 30 over rows") << 2 << 2 << false << 30 << odd << centre;
        QTest::newRow("4:4:4, interval 5") << 1 << 1 << false << 5 << odd << centre;
        QTest::newRow("4:2:2, interval 4") << 2 << 1 << false << 4 << odd << centre;
        QTest::newRow("4:4:0, interval 3") << 1 << 2 << false << 3 << odd << centre;
        QTest::newRow("grey, interval 6") << 1 << 1 << true << 6 << odd << centre;
        QTest::newRow("4:4:4, interval 4 of 24") << 1 << 1 << false << 4 << QSize(192, 141)
                                                 << centre;
        QTest::newRow("4:2:0, interval 2 of 12, right edge")
            << 2 << 2 << false << 2 << QSize(185, 141) << QRect(170, 50, 15, 40);
        QTest::newRow("grey, interval 5 of 25, across intervals")
            << 1 << 1 << true << 5 << QSize(200, 67) << QRect(30, 10, 60, 30);
        QTest::newRow("top-left corner") << 2 << 2 << false << 5 << odd << QRect(0, 0, 9, 5);
        QTest::newRow("bottom-right corner") << 2 << 2 << false << 5 << odd
                                             << QRect(195, 135, 8, 6);
        QTest::newRow("left edge, one row") << 2 << 2 << false << 0 << odd << QRect(0, 40, 5, 40);
        QTest::newRow("right edge") << 1 << 1 << false << 3 << odd << QRect(200, 40, 3, 9);
        QTest::newRow("bottom edge, grey") << 1 << 1 << true << 0 << odd << QRect(20, 138, 60, 3);
        QTest::newRow("one pixel") << 2 << 2 << false << 7 << odd << QRect(47, 31, 1, 1);
    }

    void replacesOnlyTheIntervalsOfTheHole()
    {
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(bool, grey);
        QFETCH(int, interval);
        QFETCH(QSize, size);
        QFETCH(QRect, hole);
        Coding how = sampled(h, v, grey);
        how.restartRows = interval == 0 ? 1 : 0;
        const QByteArray source = photoBytes(size, how, interval);
        QVERIFY(!source.isEmpty());
        // The hole is filled in a full decode, and only a window around it is handed over, so the
        // replacement must work from pixels given at an offset rather than from the whole photo.
        const QImage filled = filledOf(fullDecode(source), hole);
        // The fill's pixels as the run has them: a window around the hole.
        const QRect window = hole.adjusted(-20, -20, 20, 20).intersected(QRect(QPoint(), size));
        const QImage part = filled.copy(window);
        const QImage mask = maskOf(hole.size());

        RestartJpeg jpeg;
        QString why;
        QVERIFY2(jpeg.read(source, &why), qPrintable(why));
        // The window's top-left places part in the photo and the hole's top-left places the mask,
        // which is only the hole's size.
        QVERIFY2(jpeg.replaceMaskedBlocks(part, window.topLeft(), mask, hole.topLeft(), &why),
                 qPrintable(why));
        const QByteArray result = jpeg.write(&why);
        QVERIFY2(!result.isEmpty(), qPrintable(why));
        QVERIFY(!fullDecode(result).isNull());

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
        // The restart interval stays the one the source declares.
        QCOMPARE(after.restartInterval, before.restartInterval);
        int replaced = 0;
        // LosslessJpeg's own rule decides which MCUs the hole touches, so both paths are judged by
        // the same set.
        const auto underHole = [&](int column, int row) {
            return whole.touches(mask, column, row, hole.topLeft());
        };
        const QString amiss = firstBlockAmiss(before, after, expected, grey, underHole, &replaced);
        QVERIFY2(amiss.isEmpty(), qPrintable(amiss));
        QVERIFY(replaced > 0);

        // Interval by interval: byte for byte the source's, but for those
        // holding a touched MCU.
        const QList<QByteArray> was = intervalsOf(source);
        const QList<QByteArray> is = intervalsOf(result);
        QCOMPARE(is.size(), was.size());
        // MCUs a row and rows, rounded up to count partial MCUs at the right and bottom edges: 203
        // over 16 gives 13, 141 over 16 gives 9.
        const int perRow = (size.width() + jpeg.mcuSize().width() - 1) / jpeg.mcuSize().width();
        const int rows = (size.height() + jpeg.mcuSize().height() - 1) / jpeg.mcuSize().height();
        std::vector<bool> touched(std::size_t(was.size()), false);
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < perRow; ++column)
                if (whole.touches(mask, column, row, hole.topLeft()))
                    touched[std::size_t((row * perRow + column) / jpeg.restartInterval())] = true;
        int changed = 0;
        // Untouched intervals must match byte for byte; touched ones may stay equal if their new
        // blocks happen to code the same way, so only at least one changed one is required.
        for (int k = 0; k < was.size(); ++k) {
            if (!touched[std::size_t(k)])
                QVERIFY2(is[k] == was[k], qPrintable(QStringLiteral("interval %1").arg(k)));
            else
                changed += is[k] != was[k] ? 1 : 0;
        }
        QVERIFY(changed > 0);
        // replacedIntervals must report exactly the intervals that hold a touched MCU, not more.
        QCOMPARE(jpeg.replacedIntervals(), int(std::count(touched.begin(), touched.end(), true)));
        // Every restart marker in its place.
        QCOMPARE(restartCount(result), restartCount(source));
        // The result must also read back as a restart stream.
        RestartJpeg again;
        QVERIFY2(again.read(result, &why), qPrintable(why));
    }

    // Two holes replaced one after the other, the second in rows whose
    // intervals the first one already replaced, give what one pass over
    // both gives.
    void replacesTwiceAsOnce()
    {
        // With interval 7 on 13 MCUs a row, both holes lie in intervals that cross row boundaries.
        const QSize size(203, 141);
        Coding how = sampled(2, 2, false);
        const QByteArray source = photoBytes(size, how, 7);
        const QRect first(40, 40, 30, 10), second(60, 45, 40, 30);
        // One picture holds both fills: the first hole filled by filledOf, the second painted with
        // a striped colour so its blocks surely change.
        QImage filled = filledOf(fullDecode(source), first);
        for (int y = second.top(); y <= second.bottom(); ++y)
            for (int x = second.left(); x <= second.right(); ++x)
                filled.setPixel(x, y, qRgb(200, 40 + x % 11, 10));
        // A mask as large as the photo, 255 inside either hole and 0 elsewhere, placed at the
        // origin for the single pass.
        QImage both(size, QImage::Format_Grayscale8);
        both.fill(0);
        for (const QRect& hole : {first, second})
            for (int y = hole.top(); y <= hole.bottom(); ++y)
                std::memset(both.scanLine(y) + hole.left(), 255, std::size_t(hole.width()));

        QString why;
        RestartJpeg twice;
        QVERIFY2(twice.read(source, &why), qPrintable(why));
        // The photo-sized picture is given with its origin at the photo's corner, so only the mask
        // position differs between the two passes.
        QVERIFY2(twice.replaceMaskedBlocks(filled, QPoint(), maskOf(first.size()), first.topLeft(),
                                           &why),
                 qPrintable(why));
        QVERIFY2(twice.replaceMaskedBlocks(filled, QPoint(), maskOf(second.size()),
                                           second.topLeft(), &why),
                 qPrintable(why));
        RestartJpeg once;
        QVERIFY2(once.read(source, &why), qPrintable(why));
        QVERIFY2(once.replaceMaskedBlocks(filled, QPoint(), both, QPoint(), &why), qPrintable(why));
        const QByteArray a = twice.write(&why);
        QVERIFY2(!a.isEmpty(), qPrintable(why));
        // Replacing the overlapping second hole on top of the first gives the same bytes as
        // replacing both at once.
        QCOMPARE(a, once.write(&why));
        // The area decodes as the result does.
        const QImage decoded = twice.decode(QRect(30, 30, 80, 60), &why);
        QVERIFY2(!decoded.isNull(), qPrintable(why));
        QCOMPARE(firstDifference(decoded, fullDecode(a).copy(30, 30, 80, 60)), QString());
    }

    // Tables made for the source's own blocks lack codes a new block needs:
    // the stream is then written by the caller's other path.
    void refusesToWriteWhatItsTablesCannotCode()
    {
        Coding how = sampled(2, 2, false);
        // Optimised Huffman tables hold codes only for symbols the source's blocks use, so a
        // filled block can need a code they lack.
        how.optimized = true;
        how.restartRows = 1;
        const QByteArray source = encoded(picture(QSize(96, 64)), how);
        RestartJpeg jpeg;
        QString why;
        QVERIFY2(jpeg.read(source, &why), qPrintable(why));
        const QImage filled = filledOf(fullDecode(source), QRect(20, 20, 20, 20));
        QVERIFY2(jpeg.replaceMaskedBlocks(filled, QPoint(), maskOf(QSize(20, 20)), QPoint(20, 20),
                                          &why),
                 qPrintable(why));
        // Cleared so the reason checked below comes from write and not from an earlier call.
        why.clear();
        QVERIFY(jpeg.write(&why).isEmpty());
        QVERIFY2(why.contains("Huffman tables"), qPrintable(why));
    }

    // A damaged interval spoils the areas that read it, not the others.
    void tellsADamagedInterval()
    {
        const QSize size(96, 96);
        // 96 by 96 in 4:2:0 gives 6 by 6 MCUs, so an interval of 6 is one MCU row and there are 6
        // intervals.
        const QByteArray source = photoBytes(size, sampled(2, 2, false), 6); // one row each
        QList<QByteArray> intervals = intervalsOf(source);
        QCOMPARE(intervals.size(), 6);
        // The fourth row's data cut to a few bytes: its MCUs run into the
        // next marker.
        QByteArray damaged = source;
        // The first match of the fourth interval's bytes in the stream; the cut keeps its first 4
        // bytes.
        const int at = damaged.indexOf(intervals[3]);
        damaged.remove(at + 4, intervals[3].size() - 4);
        RestartJpeg jpeg;
        QString why;
        QVERIFY2(jpeg.read(damaged, &why), qPrintable(why));
        // Rows 3 of the MCUs cover y 48 to 63, so this area needs the damaged interval.
        QVERIFY(jpeg.decode(QRect(10, 50, 20, 4), &why).isNull());
        QVERIFY2(why.contains("damaged"), qPrintable(why));
        // The top 16 rows read only the first interval.
        const QImage top = jpeg.decode(QRect(0, 0, 32, 16), &why);
        QVERIFY2(!top.isNull(), qPrintable(why));
        QCOMPARE(firstDifference(top, fullDecode(source).copy(0, 0, 32, 16)), QString());
        // A hole in the first row: the damaged row is not decoded but
        // copied as it is.
        const QImage filled = filledOf(top, QRect(10, 0, 20, 5));
        QVERIFY2(jpeg.replaceMaskedBlocks(filled, QPoint(), maskOf(QSize(20, 5)), QPoint(10, 0),
                                          &why),
                 qPrintable(why));
        const QByteArray result = jpeg.write(&why);
        QVERIFY2(!result.isEmpty(), qPrintable(why));
        const QList<QByteArray> out = intervalsOf(result);
        QCOMPARE(out.size(), 6);
        QVERIFY(out[0] != intervals[0]);
        // The damaged interval is copied as its 4 remaining bytes, neither decoded nor recoded.
        QCOMPARE(out[3], intervals[3].left(4));
        QCOMPARE(out[5], intervals[5]);
        // A hole in the damaged row is refused.
        QVERIFY(!jpeg.replaceMaskedBlocks(filled, QPoint(0, 48), maskOf(QSize(20, 5)),
                                          QPoint(10, 50), &why));
        QVERIFY2(why.contains("damaged"), qPrintable(why));
    }

    // Streams with bytes changed at random: each is refused with a reason,
    // or worked on without reading or writing past anything.
    void takesDamagedStreamsInStride()
    {
        Coding how = sampled(2, 2, false);
        // 75 by 50 in 4:2:0 gives 5 by 4 MCUs, with a restart every 3 of them.
        const QByteArray source = photoBytes(QSize(75, 50), how, 3);
        const QImage filled = filledOf(fullDecode(source), QRect(20, 20, 10, 10));
        const QImage mask = maskOf(QSize(10, 10));
        quint32 seed = 12345;
        // A linear congruential generator with a fixed seed, so every run changes the same bytes;
        // the shift drops the low bits, which vary least.
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        int taken = 0;
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes = source;
            const int changes = 1 + int(next() % 3);
            for (int i = 0; i < changes; ++i)
                bytes[int(next() % quint32(bytes.size()))] = char(next() & 0xFF);
            if (round % 4 == 0)
                bytes.truncate(int(next() % quint32(bytes.size())));
            RestartJpeg jpeg;
            QString why;
            if (!jpeg.read(bytes, &why)) {
                QVERIFY(!why.isEmpty());
                continue;
            }
            ++taken;
            why.clear();
            // A decode may fail on damaged data, but only with a reason.
            if (jpeg.decode(QRect(QPoint(), jpeg.size()), &why).isNull())
                QVERIFY(!why.isEmpty());
            // The fill and mask are made for a 75 by 50 photo, so replacement is tried only when
            // the damaged header still gives that size; write's result is not checked, only that
            // it returns.
            if (jpeg.size() == QSize(75, 50)
                && jpeg.replaceMaskedBlocks(filled, QPoint(), mask, QPoint(20, 20), &why))
                jpeg.write(&why);
        }
        QVERIFY(taken > 0);
    }

    // With intervals that divide the row, a damaged interval beside the
    // window, in the same rows, is neither decoded nor coded anew.
    void readsOnlyTheIntervalsOfTheWindow()
    {
        const QSize size(192, 96); // 12 MCUs a row: 4 intervals of 3
        // 192 by 96 in 4:2:0 gives 12 by 6 MCUs; with 3 MCUs an interval each row holds 4
        // intervals.
        const QByteArray source = photoBytes(size, sampled(2, 2, false), 3);
        const QList<QByteArray> intervals = intervalsOf(source);
        QCOMPARE(intervals.size(), 24);
        // The last interval of the third row cut to a few bytes.
        QByteArray damaged = source;
        // Interval 11 is the fourth of MCU row 2, columns 9 to 11, x 144 to 191 and y 32 to 47.
        damaged.remove(damaged.indexOf(intervals[11]) + 4, intervals[11].size() - 4);
        RestartJpeg jpeg;
        QString why;
        QVERIFY2(jpeg.read(damaged, &why), qPrintable(why));

        // This area is MCU column 0 of row 2, in interval 8, which is whole.
        const QImage left = jpeg.decode(QRect(0, 32, 16, 16), &why);
        QVERIFY2(!left.isNull(), qPrintable(why));
        QCOMPARE(firstDifference(left, fullDecode(source).copy(0, 32, 16, 16)), QString());
        // Column 11 of the same row lies in the damaged interval.
        QVERIFY(jpeg.decode(QRect(176, 32, 16, 16), &why).isNull());
        QVERIFY2(why.contains("damaged"), qPrintable(why));

        const QImage filled = filledOf(left, QRect(4, 4, 8, 8));
        // The hole at (4, 36) touches only the MCU at column 0 of row 2, so interval 8 is the only
        // one recoded.
        QVERIFY2(jpeg.replaceMaskedBlocks(filled, QPoint(0, 32), maskOf(QSize(8, 8)),
                                          QPoint(4, 36), &why),
                 qPrintable(why));
        const QByteArray result = jpeg.write(&why);
        QVERIFY2(!result.isEmpty(), qPrintable(why));
        const QList<QByteArray> out = intervalsOf(result);
        QCOMPARE(out.size(), 24);
        QCOMPARE(jpeg.replacedIntervals(), 1);
        QVERIFY(out[8] != intervals[8]);
        QCOMPARE(out[11], intervals[11].left(4));
        // The neighbours of interval 8, one of them in the row above, stay byte for byte as they
        // were.
        for (const int k : {7, 9, 10, 12})
            QCOMPARE(out[k], intervals[k]);
    }

    void refusesWhatItCannotTake_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");

        const QSize size(80, 64);
        Coding rows = sampled(2, 2, false);
        // 80 by 64 in 4:2:0 gives 5 by 4 MCUs, one interval a row, so three restart markers
        // separate the four intervals.
        rows.restartRows = 1; // 4 intervals
        const QByteArray restarted = encoded(picture(size), rows);
        Coding progressive = rows;
        progressive.progressive = true;
        Coding arithmetic = rows;
        arithmetic.arithmetic = true;
        Coding cmyk = rows;
        cmyk.cmyk = true;

        QTest::newRow("progressive") << encoded(picture(size), progressive)
                                     << "progressive coding";
        QTest::newRow("no restart interval") << encoded(picture(size), sampled(2, 2, false))
                                             << "no restart interval";
        QTest::newRow("a restart marker missing inside")
            << withoutRestart(restarted, 1) << "restart markers out of order";
        QTest::newRow("the last restart marker missing")
            << withoutRestart(restarted, 2) << "restart markers missing";
        QTest::newRow("arithmetic coding") << encoded(picture(size), arithmetic)
                                           << "arithmetic coding";
        QTest::newRow("CMYK") << encoded(picture(size), cmyk) << "CMYK colours";
        QTest::newRow("a scan for each component")
            << withRestarts(encoded(picture(size), sampled(2, 2, false)), 5, true)
            << "a scan that does not hold every component";
        // The frame's sample precision set to 12 bits.
        QByteArray twelve = restarted;
        // In a SOF0 segment the two marker bytes and the two length bytes come first, so offset 4
        // is the sample precision.
        twelve[twelve.indexOf("\xFF\xC0") + 4] = 12;
        QTest::newRow("12-bit") << twelve << "12-bit samples";
        // A step of 0 in the first table, which coding new blocks would
        // divide by.
        QByteArray zeroStep = restarted;
        // In a DQT segment offset 4 holds the table's precision and number and the 64 entries
        // start at offset 5, so this zeroes entry 10 of the first table.
        zeroStep[zeroStep.indexOf("\xFF\xDB") + 5 + 10] = 0;
        QTest::newRow("a quantisation step of 0") << zeroStep << "damaged quantisation table";
        // Dropping the last 40 bytes loses the end of the final interval and the EOI marker.
        QTest::newRow("cut short") << restarted.left(restarted.size() - 40)
                                   << "cut short";
        // Starts with the PNG file signature.
        QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1a\n....") << "not a JPEG";
        QTest::newRow("empty") << QByteArray() << "empty";
    }

    void refusesWhatItCannotTake()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // Only the "empty" row is empty on purpose; an empty stream from any other row means the
        // helper could not produce that coding with the libjpeg at hand.
        if (bytes.isEmpty() && reason != "empty")
            QSKIP("libjpeg cannot write such a stream here");
        RestartJpeg jpeg;
        QString why;
        QVERIFY(!jpeg.read(bytes, &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
    }
};

// A main without a GUI application.
QTEST_GUILESS_MAIN(TestRestartJpeg)
#include "tst_restartjpeg.moc"
