// tessaly-cli --keep-jpeg: the blocks of a JPEG photo away from the hole come
// back bit for bit, and every photo that cannot keep them is written by
// re-encoding, said on its line and counted in the summary.
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

struct JpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void jumpOnError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

void quiet(j_common_ptr) {}

enum class Kind { Plain, Cmyk, Arithmetic };

// A picture with detail everywhere, so that every block has coefficients.
QImage picture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 3 + y) % 256, (y * 5 + (x * x) % 37) % 256,
                                      (x * y / 3 + 40) % 256));
    return image;
}

// The coding steps that may jump keep no object with a destructor alive.
bool compress(jpeg_compress_struct& c, JpegErrors& errors, const QImage& rgb, Kind kind,
              unsigned char** buffer, unsigned long* size, std::vector<unsigned char>& row)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, buffer, size);
    c.image_width = static_cast<JDIMENSION>(rgb.width());
    c.image_height = static_cast<JDIMENSION>(rgb.height());
    c.input_components = kind == Kind::Cmyk ? 4 : 3;
    c.in_color_space = kind == Kind::Cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 88, TRUE);
    c.arith_code = kind == Kind::Arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            const auto at = static_cast<std::size_t>(x * c.input_components);
            row[at] = static_cast<unsigned char>(qRed(p));
            row[at + 1] = static_cast<unsigned char>(qGreen(p));
            row[at + 2] = static_cast<unsigned char>(qBlue(p));
            if (kind == Kind::Cmyk)
                row[at + 3] = 200;
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&c, &line, 1);
    }
    jpeg_finish_compress(&c);
    return true;
}

// @p image coded as a 4:2:0 JPEG of quality 88 (CMYK: 4:4:4:4); empty when
// this libjpeg cannot code it so.
QByteArray encoded(const QImage& image, Kind kind)
{
    jpeg_compress_struct c;
    JpegErrors errors;
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jumpOnError;
    errors.pub.output_message = quiet;
    c.err = &errors.pub;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> row(static_cast<std::size_t>(image.width()) * 4);
    const bool ok = compress(c, errors, image, kind, &buffer, &size, row);
    jpeg_destroy_compress(&c);
    const QByteArray bytes = ok ? QByteArray(reinterpret_cast<const char*>(buffer), int(size))
                                : QByteArray();
    std::free(buffer);
    return bytes;
}

/// One 8 x 8 block of quantised coefficients.
struct Block {
    JCOEF coefficients[DCTSIZE2];
};

/// A stream's quantised coefficients: per component its sampling, its size
/// in blocks and its blocks row by row.
struct Component {
    int h = 1, v = 1, width = 0, height = 0;
    std::vector<Block> blocks;
    const Block& at(int x, int y) const
    {
        return blocks[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

bool readBlocks(jpeg_decompress_struct& d, JpegErrors& errors, const QByteArray& bytes,
                std::vector<Component>* out)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
    out->resize(std::size_t(d.num_components));
    for (int c = 0; c < d.num_components; ++c) {
        Component& component = (*out)[std::size_t(c)];
        component.h = d.comp_info[c].h_samp_factor;
        component.v = d.comp_info[c].v_samp_factor;
        component.width = static_cast<int>(d.comp_info[c].width_in_blocks);
        component.height = static_cast<int>(d.comp_info[c].height_in_blocks);
        component.blocks.resize(std::size_t(component.width) * std::size_t(component.height));
        for (int y = 0; y < component.height; ++y) {
            JBLOCKARRAY row = d.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&d),
                                                        arrays[c], JDIMENSION(y), 1, FALSE);
            std::memcpy(&component.blocks[std::size_t(y) * std::size_t(component.width)], row[0],
                        sizeof(Block) * std::size_t(component.width));
        }
    }
    jpeg_finish_decompress(&d);
    return true;
}

std::vector<Component> blocksOf(const QByteArray& bytes)
{
    jpeg_decompress_struct d;
    JpegErrors errors;
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jumpOnError;
    errors.pub.output_message = quiet;
    d.err = &errors.pub;
    std::vector<Component> blocks;
    if (!readBlocks(d, errors, bytes, &blocks))
        blocks.clear();
    jpeg_destroy_decompress(&d);
    return blocks;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size();
}

const QSize PhotoSize(200, 120);
const QRect Hole(90, 50, 23, 11);

// The window's mask file: opaque red over the hole, transparent elsewhere.
QString writeMask(const QTemporaryDir& dir)
{
    QImage mask(PhotoSize, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    for (int y = Hole.top(); y <= Hole.bottom(); ++y)
        for (int x = Hole.left(); x <= Hole.right(); ++x)
            mask.setPixel(x, y, qRgba(255, 0, 0, 255));
    const QString path = dir.filePath(QStringLiteral("mask.png"));
    return mask.save(path) ? path : QString();
}

struct Run {
    int exitCode = -1;
    QList<QJsonObject> lines; // standard output, one object a line
    QString said;             // standard error
};

Run runCli(const QStringList& arguments)
{
    Run run;
    QProcess cli;
    cli.start(QStringLiteral(TESSALY_CLI), arguments);
    if (!cli.waitForFinished(60000))
        return run;
    run.exitCode = cli.exitCode();
    for (const QByteArray& line : cli.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            run.lines << QJsonDocument::fromJson(line).object();
    run.said = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

// The photo line of @p name among @p lines.
QJsonObject photoLine(const QList<QJsonObject>& lines, const QString& name)
{
    for (const QJsonObject& line : lines)
        if (line.value(QStringLiteral("type")).toString() == QLatin1String("photo")
            && QFileInfo(line.value(QStringLiteral("input")).toString()).fileName() == name)
            return line;
    return QJsonObject();
}

} // namespace

class TstCliKeepJpeg : public QObject {
    Q_OBJECT

private slots:
    void keepsEveryBlockAwayFromTheHole();
    void countsThePhotosThatFellBack();
};

void TstCliKeepJpeg::keepsEveryBlockAwayFromTheHole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    const QByteArray source = encoded(picture(PhotoSize), Kind::Plain);
    QVERIFY(writeFile(photo, source));
    const QString mask = writeMask(dir);
    QVERIFY(!mask.isEmpty());
    const QString out = dir.filePath(QStringLiteral("out"));
    const Run run = runCli({QStringLiteral("--keep-jpeg"), QStringLiteral("--json"),
                            QStringLiteral("--quiet"), QStringLiteral("--mask"), mask,
                            QStringLiteral("--mode"), QStringLiteral("folder"),
                            QStringLiteral("--output-dir"), out, photo});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject line = photoLine(run.lines, QStringLiteral("photo.jpg"));
    QCOMPARE(line.value(QStringLiteral("outcome")).toString(), QStringLiteral("written"));
    QCOMPARE(line.value(QStringLiteral("keepJpeg")).toString(), QStringLiteral("kept"));

    const std::vector<Component> before = blocksOf(source);
    const std::vector<Component> after = blocksOf(fileBytes(QDir(out).filePath("photo.jpg")));
    QCOMPARE(after.size(), std::size_t(3));
    QCOMPARE(before.size(), std::size_t(3));
    // 4:2:0: an MCU is 16 x 16 pixels, two by two luma blocks and one block
    // of each chroma component.
    const QRect touched(Hole.left() / 16, Hole.top() / 16, Hole.right() / 16 - Hole.left() / 16 + 1,
                        Hole.bottom() / 16 - Hole.top() / 16 + 1);
    int kept = 0, changed = 0;
    for (std::size_t c = 0; c < before.size(); ++c) {
        const Component& was = before[c];
        const Component& is = after[c];
        QCOMPARE(is.width, was.width);
        QCOMPARE(is.height, was.height);
        for (int y = 0; y < was.height; ++y)
            for (int x = 0; x < was.width; ++x) {
                const bool same = std::memcmp(&is.at(x, y), &was.at(x, y), sizeof(Block)) == 0;
                if (touched.contains(x / was.h, y / was.v)) {
                    changed += same ? 0 : 1;
                    continue;
                }
                kept += same ? 1 : 0;
                QVERIFY2(same, qPrintable(QStringLiteral("component %1, block %2, %3")
                                              .arg(c).arg(x).arg(y)));
            }
    }
    QVERIFY(kept > 0);
    QVERIFY(changed > 0);
}

void TstCliKeepJpeg::countsThePhotosThatFellBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QImage image = picture(PhotoSize);
    QStringList photos;
    photos << dir.filePath(QStringLiteral("a-plain.jpg"));
    QVERIFY(writeFile(photos.last(), encoded(image, Kind::Plain)));
    photos << dir.filePath(QStringLiteral("b-cmyk.jpg"));
    QVERIFY(writeFile(photos.last(), encoded(image, Kind::Cmyk)));
    // Arithmetic coding where this libjpeg codes it.
    const QByteArray arithmetic = encoded(image, Kind::Arithmetic);
    if (!arithmetic.isEmpty()) {
        photos << dir.filePath(QStringLiteral("c-arithmetic.jpg"));
        QVERIFY(writeFile(photos.last(), arithmetic));
    }
    const int fallbacks = static_cast<int>(photos.size()) - 1;
    const QString mask = writeMask(dir);
    QVERIFY(!mask.isEmpty());

    // The JSON lines: a field per photo, and the counts in the summary.
    Run run = runCli(QStringList{QStringLiteral("--keep-jpeg"), QStringLiteral("--json"),
                                 QStringLiteral("--quiet"), QStringLiteral("--mask"), mask,
                                 QStringLiteral("--mode"), QStringLiteral("folder"),
                                 QStringLiteral("--output-dir"), dir.filePath("json")}
                     + photos);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(photoLine(run.lines, "a-plain.jpg").value("keepJpeg").toString(),
             QStringLiteral("kept"));
    QCOMPARE(photoLine(run.lines, "b-cmyk.jpg").value("keepJpeg").toString(),
             QStringLiteral("fallback: CMYK colours"));
    if (fallbacks == 2)
        QCOMPARE(photoLine(run.lines, "c-arithmetic.jpg").value("keepJpeg").toString(),
                 QStringLiteral("fallback: arithmetic coding"));
    QVERIFY(!run.lines.isEmpty());
    const QJsonObject summary = run.lines.last();
    QCOMPARE(summary.value("type").toString(), QStringLiteral("summary"));
    QCOMPARE(summary.value("written").toInt(), photos.size());
    QCOMPARE(summary.value("jpegKept").toInt(), 1);
    QCOMPARE(summary.value("jpegReEncoded").toInt(), fallbacks);
    // Every fallback is a result all the same.
    for (const QString& photo : photos)
        QVERIFY(QFile::exists(dir.filePath("json/") + QFileInfo(photo).fileName()));

    // Without being asked, no photo has the field.
    run = runCli(QStringList{QStringLiteral("--json"), QStringLiteral("--quiet"),
                             QStringLiteral("--mask"), mask, QStringLiteral("--mode"),
                             QStringLiteral("folder"), QStringLiteral("--output-dir"),
                             dir.filePath("plain")}
                 + photos);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!photoLine(run.lines, "b-cmyk.jpg").contains("keepJpeg"));
    QVERIFY(!run.lines.last().contains("jpegReEncoded"));

    // The human report: each fallback on its photo's line, and a count by
    // reason after the summary.
    run = runCli(QStringList{QStringLiteral("--keep-jpeg"), QStringLiteral("--mask"), mask,
                             QStringLiteral("--mode"), QStringLiteral("folder"),
                             QStringLiteral("--output-dir"), dir.filePath("said")}
                 + photos);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.said.contains(QStringLiteral("b-cmyk.jpg: written -> ")), qPrintable(run.said));
    QVERIFY2(run.said.contains(QStringLiteral("(re-encoded, JPEG blocks not kept: CMYK colours)")),
             qPrintable(run.said));
    const QString counted = fallbacks == 2
        ? QStringLiteral("2 JPEG photos written by re-encoding: CMYK colours (1), "
                         "arithmetic coding (1)")
        : QStringLiteral("1 JPEG photo written by re-encoding: CMYK colours (1)");
    QVERIFY2(run.said.contains(counted), qPrintable(run.said));
}

QTEST_GUILESS_MAIN(TstCliKeepJpeg)
#include "tst_clikeepjpeg.moc"
