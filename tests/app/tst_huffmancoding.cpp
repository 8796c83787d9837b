// The bit writer's copy of coded data, at every bit offset of the data and
// of the writer: what every block kept as it was goes through.
#include "app/huffmancoding.h"

#include <QtTest>

#include <vector>

using namespace tessaly;

class TestHuffmanCoding : public QObject {
    Q_OBJECT

private slots:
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
