// JPEG files that once made the paths that keep a photo's blocks go wrong
// (a Huffman table's codes written past its lookup table, a coefficient a
// scan does not code, a code a table lacks left out of the result, damaged
// restart intervals): each is refused with a reason, or filled under a hole
// and written as a stream that decodes whole, with the source's pixels away
// from the hole.
#include "app/jpegblocksource.h"
#include "app/losslessjpeg.h"
#include "tests/app/jpegparts.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

using namespace tessaly;
using namespace jpegtest;

class TestDamagedJpegBlocks : public QObject {
    Q_OBJECT

private slots:
    void refusesOrWritesWhole_data() { everyFile(); }

    void refusesOrWritesWhole()
    {
        QFETCH(QString, name);
        const QByteArray source = bytesOf(name);
        QString why;
        const std::unique_ptr<JpegBlockSource> photo = readJpegBlocks(source, &why);
        if (!photo) {
            QVERIFY(!why.isEmpty());
            return;
        }
        // A source that decodes whole decodes so in parts, or says why not
        // (the run then decodes it whole).
        const QImage before = fullDecode(source);
        const QRect whole(QPoint(), photo->size());
        if (!before.isNull()) {
            QPoint at;
            const QImage all = photo->decodePart(whole, &at, &why);
            if (all.isNull())
                QVERIFY(!why.isEmpty());
            else
                QCOMPARE(firstDifference(all, before), QString());
        }
        // A 10 x 10 hole about the middle, painted in strong colours that
        // need codes the photo's tables may lack.
        const QRect hole =
            QRect(whole.width() / 2 - 5, whole.height() / 2 - 5, 10, 10).intersected(whole);
        const QImage mask = maskOf(hole.size());
        const QRect touched = photo->touchedArea(mask, hole.topLeft());
        QPoint origin;
        QImage part = photo->decodePart(touched, &origin, &why);
        if (part.isNull()) {
            QVERIFY(!why.isEmpty());
            return;
        }
        part = part.convertToFormat(QImage::Format_RGB32);
        for (int y = hole.top(); y <= hole.bottom(); ++y)
            for (int x = hole.left(); x <= hole.right(); ++x)
                part.setPixel(x - origin.x(), y - origin.y(),
                              (x + y) % 2 != 0 ? qRgb(255, 20, 200) : qRgb(0, 230, 30));
        if (!photo->replaceMaskedBlocks(part, origin, mask, hole.topLeft(), &why)) {
            QVERIFY(!why.isEmpty());
            return;
        }
        const QByteArray written = photo->write(&why);
        if (written.isEmpty()) {
            QVERIFY(!why.isEmpty());
            return;
        }
        // A source that decodes whole gives a result that does, with its
        // pixels away from the replaced MCUs (and the chroma blended into
        // their neighbours); a damaged interval away from the hole is
        // copied as it is, damage and all.
        const QImage after = fullDecode(written);
        if (before.isNull())
            return;
        QVERIFY2(!after.isNull(), "the result does not decode whole");
        QCOMPARE(after.size(), before.size());
        const QRect changed = touched.adjusted(-4, -4, 4, 4);
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (!changed.contains(x, y) && before.pixel(x, y) != after.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2 changed").arg(x).arg(y)));
    }

    // Held as its coefficients and written with nothing replaced, a photo
    // keeps every coefficient the decoder gave it (a coefficient its scans
    // do not code, or a code its tables lack, is not left out).
    void keepsEveryCoefficient_data() { everyFile(); }

    void keepsEveryCoefficient()
    {
        QFETCH(QString, name);
        const QByteArray source = bytesOf(name);
        LosslessJpeg photo;
        QString why;
        if (!photo.read(source, &why)) {
            QVERIFY(!why.isEmpty());
            return;
        }
        const QByteArray written = photo.write(&why);
        if (written.isEmpty()) {
            QVERIFY(!why.isEmpty());
            return;
        }
        const Blocks before = blocksOf(source);
        const Blocks after = blocksOf(written);
        QCOMPARE(after.components.size(), before.components.size());
        for (std::size_t c = 0; c < before.components.size(); ++c)
            QVERIFY2(after.components[c].blocks.size() == before.components[c].blocks.size()
                         && std::memcmp(after.components[c].blocks.data(),
                                        before.components[c].blocks.data(),
                                        before.components[c].blocks.size() * sizeof(Block))
                                == 0,
                     qPrintable(QStringLiteral("component %1").arg(c)));
    }

private:
    static void everyFile()
    {
        QTest::addColumn<QString>("name");
        const QDir folder(QStringLiteral(TESSALY_TEST_DATA "/jpegblocks"));
        const QStringList names = folder.entryList(QDir::Files, QDir::Name);
        QVERIFY(!names.isEmpty());
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << name;
    }

    static QByteArray bytesOf(const QString& name)
    {
        QFile file(QStringLiteral(TESSALY_TEST_DATA "/jpegblocks/") + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

QTEST_GUILESS_MAIN(TestDamagedJpegBlocks)
#include "tst_damagedjpegblocks.moc"
