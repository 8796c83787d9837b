// Huffman tables read from a file, and the bit writer's copy of coded data
// at every bit offset of the data and of the writer: what every block kept
// as it was goes through.
#include "app/huffmancoding.h"

#include <QtTest>

#include <vector>

using namespace tessaly;

class TestHuffmanCoding : public QObject {
    Q_OBJECT

private slots:
    // A table's codes must fit their lengths and leave each length's
    // all-ones code free, as a decoder checks them; a table whose codes
    // overrun is refused before any is noted.
    void takesOnlyTablesWhoseCodesFit_data()
    {
        QTest::addColumn<QByteArray>("counts"); // codes of each length, 1 on
        QTest::addColumn<bool>("fits");
        const auto counts = [](std::initializer_list<std::pair<int, int>> lengths) {
            QByteArray out(16, 0);
            for (const auto& [length, count] : lengths)
                out[length - 1] = char(count);
            return out;
        };
        QTest::newRow("one of each length") << counts({{1, 1}, {2, 1}, {3, 1}, {4, 1}}) << true;
        QTest::newRow("255 of 8 bits") << counts({{8, 255}}) << true;
        QTest::newRow("two of 1 bit") << counts({{1, 2}}) << false;
        QTest::newRow("the all-ones code of 2 bits") << counts({{1, 1}, {2, 2}}) << false;
        QTest::newRow("200 of 3 bits") << counts({{3, 200}}) << false;
        QTest::newRow("the all-ones code of 9 bits") << counts({{7, 127}, {9, 4}}) << false;
        QTest::newRow("all but the all-ones code of 9 bits") << counts({{7, 127}, {9, 3}}) << true;
        QTest::newRow("none") << counts({}) << false;
    }

    void takesOnlyTablesWhoseCodesFit()
    {
        QFETCH(QByteArray, counts);
        QFETCH(bool, fits);
        uchar symbols[256];
        for (int i = 0; i < 256; ++i)
            symbols[i] = uchar(i);
        HuffmanTable table;
        QCOMPARE(table.set(reinterpret_cast<const uchar*>(counts.constData()), symbols), fits);
        if (fits) {
            // Every code decodes to its symbol.
            for (int symbol = 0; symbol < 256 && table.has(symbol); ++symbol) {
                int length = 0;
                const quint64 bits = quint64(table.code(symbol)) << (64 - table.length(symbol));
                QCOMPARE(table.decode(bits, length), symbol);
                QCOMPARE(length, table.length(symbol));
            }
        }
    }

    // Bits copied come out as the same bits put one at a time: the same
    // bytes, each 0xFF followed by a stuffed 0, at any offset of either
    // side, short runs and runs of whole bytes alike.
    void copiesBitsAsTheyArePut_data()
    {
        QTest::addColumn<int>("written"); // bits the writer holds before the copy
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("count");
        for (const int count : {5, 300, 4099})
            for (int written = 0; written < 8; ++written)
                for (int from = 0; from < 8; ++from)
                    QTest::addRow("%d bits from bit %d after %d", count, from, written)
                        << written + 8 * (count % 3) << from << count;
    }

    void copiesBitsAsTheyArePut()
    {
        QFETCH(int, written);
        QFETCH(int, from);
        QFETCH(int, count);
        // Data rich in 0xFF bytes, then the 8 readable bytes a copy may read.
        std::vector<uchar> data(std::size_t(count / 8 + 2));
        quint32 seed = quint32(count * 131 + from);
        for (uchar& byte : data) {
            seed = seed * 1664525u + 1013904223u;
            byte = (seed >> 29) == 0 ? uchar(seed >> 8) : uchar(0xFF);
        }
        data.insert(data.end(), 8, 0);

        const auto bitAt = [&](int at) {
            return (data[std::size_t(at >> 3)] >> (7 - (at & 7))) & 1u;
        };
        QByteArray copied, put;
        BitWriter copier(&copied), putter(&put);
        for (int i = 0; i < written; ++i) {
            copier.put(quint32(i) & 1u, 1);
            putter.put(quint32(i) & 1u, 1);
        }
        copier.copy(data.data(), from, from + count);
        for (int i = 0; i < count; ++i)
            putter.put(bitAt(from + i), 1);
        copier.put(0x5, 3);
        putter.put(0x5, 3);
        copier.finish();
        putter.finish();
        QCOMPARE(copied.toHex(), put.toHex());
    }
};

QTEST_GUILESS_MAIN(TestHuffmanCoding)
#include "tst_huffmancoding.moc"
