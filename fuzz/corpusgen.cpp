// Writes the seed corpus of the fuzz targets: small JPEG, PNG, TIFF and BMP
// files, plain and with Exif, IPTC and XMP, in the pixel formats photos and
// masks come in. Usage: corpusgen CORPUS_DIR (the folder holding one folder
// per target). The same build writes the same bytes.

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <exiv2/exiv2.hpp>
#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

QDir corpus;

enum Target { LoadImage = 1, LoadMask = 2, SaveMetadata = 4, TiffPages = 8, JpegBlocks = 16 };

const char* const targetNames[] = {"fuzz_load_image", "fuzz_load_mask", "fuzz_save_metadata",
                                   "fuzz_tiff_pages", "fuzz_jpeg_blocks"};
constexpr int targetCount = int(sizeof targetNames / sizeof targetNames[0]);

// Writes a seed into the folders of @p targets. Every seed is a readable
// image: the fuzzer's mutations are what breaks them.
void put(const QString& name, const QByteArray& bytes, int targets)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (QImageReader(&buffer).read().isNull()) {
        std::fprintf(stderr, "%s does not read back\n", qPrintable(name));
        std::exit(1);
    }
    for (int i = 0; i < targetCount; ++i) {
        if (!(targets & (1 << i)))
            continue;
        QFile file(corpus.filePath(QLatin1String(targetNames[i]) + QLatin1Char('/') + name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
    }
}

// A photo-like picture: four quadrants with a soft gradient, not square, so
// that a turn shows and JPEG has a little detail to code.
QImage scene(QImage::Format format, int width = 24, int height = 16)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            const int r = (right ? 200 : 40) + x;
            const int g = (bottom ? 180 : 50) + y;
            const int b = right != bottom ? 210 : 60;
            image.setPixel(x, y, qRgba(r, g, b, 255));
        }
    }
    return image.convertToFormat(format);
}

// A mask as a user paints it: a disc with a soft edge on an empty layer.
// The grey level runs from 0 outside to 255 inside.
QImage discMask(int width = 24, int height = 16)
{
    QImage grey(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar* row = grey.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2;
            const int dy = y - height / 2;
            const int d2 = dx * dx + dy * dy;
            const int level = d2 < 16 ? 255 : d2 < 40 ? 255 - (d2 - 16) * 10 : 0;
            row[x] = static_cast<uchar>(level);
        }
    }
    return grey;
}

// The program's own mask file: opaque red where masked, transparent elsewhere
// (with a half-transparent rim).
QImage redOnTransparent()
{
    const QImage grey = discMask();
    QImage image(grey.size(), QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, grey.constScanLine(y)[x]));
    return image;
}

struct WriteOptions {
    int quality = 75;
    int compression = -1;
    bool progressive = false;
    bool optimised = false;
};

QByteArray encoded(const QImage& image, const char* format, const WriteOptions& options = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(options.quality);
    if (options.compression >= 0)
        writer.setCompression(options.compression);
    writer.setProgressiveScanWrite(options.progressive);
    writer.setOptimizedWrite(options.optimised);
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot encode %s: %s\n", format, qPrintable(writer.errorString()));
        std::exit(1);
    }
    return bytes;
}

// How libjpeg codes a seed of the block holders; Qt's writer sets neither
// the sampling nor restart markers.
struct JpegCoding {
    bool grey = false;
    int h = 2; ///< the luma's sampling factors (2, 2 is 4:2:0; 1, 1 is 4:4:4)
    int v = 2;
    bool optimised = false;
    bool progressive = false; ///< libjpeg's simple progression
    int restartRows = 0;      ///< a restart marker every so many MCU rows
    int restartMcus = 0;      ///< or every so many MCUs
};

QByteArray libjpegEncoded(const QImage& image, const JpegCoding& how)
{
    const QImage pixels = image.convertToFormat(how.grey ? QImage::Format_Grayscale8
                                                         : QImage::Format_RGB888);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors); // a failure ends the generator
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(pixels.width());
    cinfo.image_height = static_cast<JDIMENSION>(pixels.height());
    cinfo.input_components = how.grey ? 1 : 3;
    cinfo.in_color_space = how.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    if (!how.grey) {
        cinfo.comp_info[0].h_samp_factor = how.h;
        cinfo.comp_info[0].v_samp_factor = how.v;
    }
    cinfo.optimize_coding = how.optimised ? TRUE : FALSE;
    if (how.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.restart_in_rows = how.restartRows;
    cinfo.restart_interval = static_cast<unsigned int>(how.restartMcus);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto row = const_cast<JSAMPROW>(pixels.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<int>(size));
    std::free(buffer);
    return bytes;
}

using Edit = std::function<void(Exiv2::Image&)>;

// The encoded image with metadata set by exiv2, in memory.
QByteArray withMetadata(const QByteArray& bytes, const Edit& edit)
{
    auto file = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                          static_cast<long>(bytes.size()));
    file->readMetadata();
    edit(*file);
    file->writeMetadata();
    Exiv2::BasicIo& io = file->io();
    io.open();
    const auto size = static_cast<int>(io.size());
    const QByteArray result(reinterpret_cast<const char*>(io.mmap()), size);
    io.munmap();
    io.close();
    return result;
}

// A camera's usual records.
void cameraExif(Exiv2::ExifData& exif, std::uint16_t orientation)
{
    exif["Exif.Image.Make"] = "Tessaly Camera Works";
    exif["Exif.Image.Model"] = "TC-1";
    exif["Exif.Image.Orientation"] = orientation;
    exif["Exif.Image.XResolution"] = Exiv2::Rational(72, 1);
    exif["Exif.Image.YResolution"] = Exiv2::Rational(72, 1);
    exif["Exif.Image.ResolutionUnit"] = std::uint16_t(2);
    exif["Exif.Photo.DateTimeOriginal"] = "2019:06:01 08:30:00";
    exif["Exif.Photo.ExposureTime"] = Exiv2::Rational(1, 250);
    exif["Exif.Photo.FNumber"] = Exiv2::Rational(56, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(200);
    exif["Exif.Photo.PixelXDimension"] = std::uint32_t(24);
    exif["Exif.Photo.PixelYDimension"] = std::uint32_t(16);
}

void gpsExif(Exiv2::ExifData& exif)
{
    exif["Exif.GPSInfo.GPSVersionID"] = "2 2 0 0";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "52/1 31/1 1234/100";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "13/1 24/1 0/1";
    exif["Exif.GPSInfo.GPSAltitude"] = Exiv2::Rational(34, 1);
    exif["Exif.Photo.UserComment"] = "charset=Unicode A harbour at dawn";
}

void thumbnail(Exiv2::ExifData& exif)
{
    const QByteArray thumb = encoded(scene(QImage::Format_RGB32, 8, 6), "jpg", {50, -1, false, false});
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumb.constData()),
                                            static_cast<long>(thumb.size()));
}

void iptcAndXmp(Exiv2::Image& file)
{
    Exiv2::IptcData iptc;
    Exiv2::StringValue harbour("harbour");
    Exiv2::StringValue ferry("ferry");
    iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &harbour);
    iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &ferry);
    iptc["Iptc.Application2.Caption"] = "The morning ferry";
    iptc["Iptc.Envelope.CharacterSet"] = "\x1b%G";
    file.setIptcData(iptc);
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.subject"] = "harbour";
    xmp["Xmp.dc.creator"] = "Test Photographer";
    xmp["Xmp.tiff.Orientation"] = "6";
    file.setXmpData(xmp);
}

Edit exifOnly(std::uint16_t orientation)
{
    return [orientation](Exiv2::Image& file) {
        Exiv2::ExifData exif;
        cameraExif(exif, orientation);
        file.setExifData(exif);
    };
}

// An orientation record of an unusual shape in otherwise ordinary Exif.
Edit oddOrientation(const Exiv2::Value& value)
{
    return [&value](Exiv2::Image& file) {
        Exiv2::ExifData exif;
        cameraExif(exif, 1);
        exif.erase(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")));
        exif.add(Exiv2::ExifKey("Exif.Image.Orientation"), &value);
        file.setExifData(exif);
    };
}

// A maker note of a known maker: exiv2 parses it by the make.
Edit makerNote(const char* make, const char* key, const char* text)
{
    return [=](Exiv2::Image& file) {
        Exiv2::ExifData exif;
        cameraExif(exif, 6);
        exif["Exif.Image.Make"] = make;
        exif[key] = text;
        file.setExifData(exif);
    };
}

// --- Hand-written BMP files, in the encodings Qt's writer does not produce ---

void append16(QByteArray& bytes, std::uint16_t v)
{
    bytes.append(static_cast<char>(v & 0xff)).append(static_cast<char>(v >> 8));
}

void append32(QByteArray& bytes, std::uint32_t v)
{
    append16(bytes, static_cast<std::uint16_t>(v & 0xffff));
    append16(bytes, static_cast<std::uint16_t>(v >> 16));
}

void appendBytes(QByteArray& bytes, std::initializer_list<int> values)
{
    for (int v : values)
        bytes.append(static_cast<char>(v));
}

/**
 * A BMP file: the file header, an info header of @p headerSize bytes (40, or
 * 108 for the version 4 header with its four channel masks), @p extra (masks
 * or palette) and the pixel data.
 */
QByteArray bmp(int width, int height, int bitCount, int compression, int colours,
               std::uint32_t headerSize, const QByteArray& extra, const QByteArray& pixels,
               const std::uint32_t* masks = nullptr)
{
    QByteArray info;
    append32(info, headerSize);
    append32(info, static_cast<std::uint32_t>(width));
    append32(info, static_cast<std::uint32_t>(height));
    append16(info, 1);
    append16(info, static_cast<std::uint16_t>(bitCount));
    append32(info, static_cast<std::uint32_t>(compression));
    append32(info, static_cast<std::uint32_t>(pixels.size()));
    append32(info, 2835);
    append32(info, 2835);
    append32(info, static_cast<std::uint32_t>(colours));
    append32(info, 0);
    if (headerSize >= 108) {
        for (int i = 0; i < 4; ++i)
            append32(info, masks[i]);
        append32(info, 0x73524742); // 'sRGB'
        info.append(QByteArray(36 + 12, '\0'));
    }
    QByteArray file("BM");
    const auto offset = static_cast<std::uint32_t>(14 + info.size() + extra.size());
    append32(file, offset + static_cast<std::uint32_t>(pixels.size()));
    append32(file, 0);
    append32(file, offset);
    return file + info + extra + pixels;
}

QByteArray palette(std::initializer_list<QRgb> colours)
{
    QByteArray bytes;
    for (QRgb c : colours)
        appendBytes(bytes, {qBlue(c), qGreen(c), qRed(c), 0});
    return bytes;
}

// 8 x 6, run-length coded with 8-bit indexes: runs, an absolute run, a jump
// (delta) and the end-of-line and end-of-bitmap codes.
QByteArray bmpRle8()
{
    QByteArray rle;
    appendBytes(rle, {8, 0, 0, 0});                     // row 0: 8 x colour 0
    appendBytes(rle, {3, 1, 0, 3, 2, 3, 2, 0, 2, 1, 0, 0}); // row 1: run, absolute 3 (+pad), run
    appendBytes(rle, {0, 2, 2, 1, 4, 3, 0, 0});         // row 2: jump 2 right 1 down, run
    appendBytes(rle, {4, 2, 4, 1, 0, 0});               // row 4
    appendBytes(rle, {8, 3, 0, 1});                     // row 5, end of bitmap
    return bmp(8, 6, 8, 1, 4, 40,
               palette({qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 30, 30), qRgb(30, 30, 200)}),
               rle);
}

// 8 x 4, run-length coded with 4-bit indexes.
QByteArray bmpRle4()
{
    QByteArray rle;
    appendBytes(rle, {8, 0x12, 0, 0});             // row 0: alternating 1, 2
    appendBytes(rle, {0, 4, 0x31, 0x23, 4, 0x44, 0, 0}); // row 1: absolute 4, run 4
    appendBytes(rle, {0, 2, 3, 1, 5, 0x11, 0, 1}); // jump, run, end of bitmap
    return bmp(8, 4, 4, 2, 5, 40,
               palette({qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 30, 30), qRgb(30, 30, 200),
                        qRgb(30, 200, 30)}),
               rle);
}

// 8 x 4 at 16 bits per pixel, 5-6-5 channel masks.
QByteArray bmp565()
{
    QByteArray masks;
    append32(masks, 0xf800);
    append32(masks, 0x07e0);
    append32(masks, 0x001f);
    QByteArray pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            append16(pixels, static_cast<std::uint16_t>((x * 4) << 11 | (y * 16) << 5 | 20));
    return bmp(8, 4, 16, 3, 0, 40, masks, pixels);
}

// 8 x 6 at 32 bits per pixel with an alpha mask (version 4 header), top-down
// rows: a mask file with transparency from a paint program.
QByteArray bmpAlpha()
{
    static const std::uint32_t masks[] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
    QByteArray pixels;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            append32(pixels, (x >= 2 && x < 6 && y >= 1 && y < 5) ? 0xffff0000u : 0x00000000u);
    return bmp(8, -6, 32, 3, 0, 108, QByteArray(), pixels, masks);
}

} // namespace

// A TIFF file of @p pages uncompressed 4 x 3 grey pages, each of its own
// shade, in Intel or Motorola byte order; the second page has a sub-directory
// pointer (an Exif directory) so that the page copy follows one.
QByteArray multiPageTiff(int pages, bool bigEndian)
{
    QByteArray out;
    const auto u16 = [&out, bigEndian](quint16 v) {
        char b[2];
        bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        out.append(b, 2);
    };
    const auto u32 = [&out, bigEndian](quint32 v) {
        char b[4];
        bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        out.append(b, 4);
    };
    out.append(bigEndian ? "MM" : "II");
    u16(42);
    u32(8);
    const int pixels = 12;
    for (int page = 0; page < pages; ++page) {
        const bool withExif = page == 1;
        const int entries = withExif ? 10 : 9;
        const quint32 ifd = quint32(out.size());
        const quint32 exif = ifd + 2 + 12 * quint32(entries) + 4;
        const quint32 data = exif + (withExif ? 2 + 12 + 4 : 0);
        const quint32 next = page + 1 < pages ? quint32(data + pixels) : 0;
        const auto entry = [&](quint16 tag, quint16 type, quint32 value) {
            u16(tag);
            u16(type);
            u32(1);
            if (type == 3) {
                u16(quint16(value));
                u16(0);
            } else {
                u32(value);
            }
        };
        u16(quint16(entries));
        entry(254, 4, 2);          // a page of a document
        entry(256, 3, 4);          // width
        entry(257, 3, 3);          // height
        entry(258, 3, 8);          // bits per sample
        entry(259, 3, 1);          // no compression
        entry(262, 3, 1);          // black is zero
        entry(273, 4, data);       // strip offset
        entry(278, 3, 3);          // rows per strip
        entry(279, 4, pixels);     // strip byte count
        if (withExif)
            entry(34665, 4, exif); // Exif directory
        u32(next);
        if (withExif) {
            u16(1);
            entry(36867 /* DateTimeOriginal, one byte of text */, 2, 0);
            u32(0);
        }
        for (int i = 0; i < pixels; ++i)
            out.append(char(page * 60 + i * 4));
    }
    return out;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corpusgen CORPUS_DIR\n");
        return 2;
    }
    // The decoder's warning about the deliberately truncated seed is expected.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
    corpus = QDir(QString::fromLocal8Bit(argv[1]));
    for (const char* name : targetNames)
        corpus.mkpath(QLatin1String(name));

    const int image = LoadImage;
    const int mask = LoadMask;
    const int save = SaveMetadata;
    const int pages = TiffPages;
    const int blocks = JpegBlocks;
    const QImage rgb = scene(QImage::Format_RGB32);
    const QByteArray jpeg = encoded(rgb, "jpg");

    // JPEG
    put("plain.jpg", jpeg, image | save | blocks);
    put("grey.jpg", encoded(scene(QImage::Format_Grayscale8), "jpg"), image);
    put("progressive-orientation-6.jpg",
        withMetadata(encoded(rgb, "jpg", {75, -1, true, true}), exifOnly(6)),
        image | save | blocks);
    for (int orientation : {1, 3, 6, 8, 0, 9, 65535})
        put(QStringLiteral("orientation-%1.jpg").arg(orientation),
            withMetadata(jpeg, exifOnly(static_cast<std::uint16_t>(orientation))),
            image | (orientation % 3 == 0 ? save : 0));
    const Exiv2::UShortValue empty;
    put("orientation-no-value.jpg", withMetadata(jpeg, oddOrientation(empty)), image | save);
    const Exiv2::AsciiValue text("6");
    put("orientation-text.jpg", withMetadata(jpeg, oddOrientation(text)), image | save);
    Exiv2::UShortValue two;
    two.read("8 3");
    put("orientation-two-values.jpg", withMetadata(jpeg, oddOrientation(two)), image | save);
    Exiv2::ULongValue wide;
    wide.read("6");
    put("orientation-long.jpg", withMetadata(jpeg, oddOrientation(wide)), image);
    put("thumbnail-gps.jpg", withMetadata(jpeg, [](Exiv2::Image& file) {
            Exiv2::ExifData exif;
            cameraExif(exif, 8);
            gpsExif(exif);
            thumbnail(exif);
            file.setExifData(exif);
        }), image | save);
    put("iptc-xmp.jpg", withMetadata(jpeg, [](Exiv2::Image& file) {
            Exiv2::ExifData exif;
            cameraExif(exif, 3);
            file.setExifData(exif);
            iptcAndXmp(file);
        }), image | save);
    put("makernote-canon.jpg",
        withMetadata(jpeg, makerNote("Canon", "Exif.Canon.OwnerName", "Owner")), image | save);
    put("makernote-nikon.jpg",
        withMetadata(jpeg, makerNote("NIKON CORPORATION", "Exif.Nikon3.Quality", "FINE")),
        image | save);
    QImage p3 = rgb;
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    put("icc-display-p3.jpg", withMetadata(encoded(p3, "jpg"), exifOnly(6)), image | save);
    const QByteArray withExif = withMetadata(jpeg, exifOnly(6));
    put("truncated.jpg", withExif.left(withExif.size() - 40), image | blocks);

    // JPEG codings the block holders tell apart: 60 x 44 is no whole
    // number of MCUs either way, and leaves pixels around the MCUs under
    // the target's hole.
    const QImage colour = scene(QImage::Format_RGB32, 60, 44);
    const std::pair<const char*, JpegCoding> codings[] = {
        {"baseline-420.jpg", {}},
        {"baseline-420-optimised.jpg", {false, 2, 2, true, false, 0, 0}},
        {"baseline-444.jpg", {false, 1, 1, false, false, 0, 0}},
        {"baseline-444-optimised.jpg", {false, 1, 1, true, false, 0, 0}},
        {"baseline-422.jpg", {false, 2, 1, false, false, 0, 0}},
        {"baseline-grey.jpg", {true, 1, 1, false, false, 0, 0}},
        {"restart-rows-420.jpg", {false, 2, 2, false, false, 1, 0}},
        {"restart-3-mcus-444.jpg", {false, 1, 1, false, false, 0, 3}},
        {"restart-3-mcus-420-optimised.jpg", {false, 2, 2, true, false, 0, 3}},
        {"restart-rows-grey.jpg", {true, 1, 1, false, false, 1, 0}},
        {"progressive-420.jpg", {false, 2, 2, false, true, 0, 0}},
        {"progressive-444.jpg", {false, 1, 1, false, true, 0, 0}},
        {"progressive-grey.jpg", {true, 1, 1, false, true, 0, 0}},
        {"progressive-restart-rows-420.jpg", {false, 2, 2, false, true, 1, 0}},
        {"progressive-restart-3-mcus-444.jpg", {false, 1, 1, false, true, 0, 3}},
    };
    for (const auto& [name, how] : codings)
        put(QLatin1String(name), libjpegEncoded(how.grey ? scene(QImage::Format_Grayscale8, 60, 44)
                                                         : colour,
                                                 how),
            blocks);

    // PNG
    put("rgb.png", encoded(rgb, "png"), image);
    put("alpha.png", encoded(scene(QImage::Format_ARGB32), "png"), image);
    QImage indexed = rgb.convertToFormat(QImage::Format_Indexed8);
    put("palette.png", encoded(indexed, "png"), image | mask);
    put("grey.png", encoded(scene(QImage::Format_Grayscale8), "png"), image);
    put("grey16.png", encoded(scene(QImage::Format_Grayscale16), "png"), image);
    put("rgba64.png", encoded(scene(QImage::Format_RGBA64), "png"), image);
    put("mono.png", encoded(scene(QImage::Format_Mono), "png"), image);
    QImage texts = rgb;
    texts.setText(QStringLiteral("Description"), QStringLiteral("A harbour at dawn"));
    put("exif-iptc-xmp.png", withMetadata(encoded(texts, "png"), [](Exiv2::Image& file) {
            Exiv2::ExifData exif;
            cameraExif(exif, 6);
            gpsExif(exif);
            file.setExifData(exif);
            iptcAndXmp(file);
        }), image | save);

    // TIFF
    put("rgb-lzw.tif", encoded(rgb, "tiff", {75, 1, false, false}), image);
    put("exif-orientation-8.tif", withMetadata(encoded(rgb, "tiff"), [](Exiv2::Image& file) {
            Exiv2::ExifData& exif = file.exifData();
            exif["Exif.Image.Orientation"] = std::uint16_t(8);
            exif["Exif.Image.Make"] = "Tessaly Camera Works";
            exif["Exif.Photo.DateTimeOriginal"] = "2019:06:01 08:30:00";
            gpsExif(exif);
        }), image | save);
    put("grey16.tif", encoded(scene(QImage::Format_Grayscale16), "tiff"), image);
    put("mono.tif", encoded(scene(QImage::Format_Mono), "tiff"), image);
    put("pages-3-intel.tif", multiPageTiff(3, false), image | save | pages);
    put("pages-2-motorola.tif", multiPageTiff(2, true), image | pages);
    put("palette.tif", encoded(indexed, "tiff"), image);
    put("rgba64.tif", encoded(scene(QImage::Format_RGBA64), "tiff"), image);

    // BMP
    put("rgb24.bmp", encoded(rgb, "bmp"), image);
    put("palette8.bmp", encoded(indexed, "bmp"), image);
    put("rle8.bmp", bmpRle8(), image | mask);
    put("rle4.bmp", bmpRle4(), image);
    put("rgb565.bmp", bmp565(), image);

    // Masks
    const QImage disc = discMask();
    put("mask-red-on-transparent.png", encoded(redOnTransparent(), "png"), mask);
    put("mask-red-on-transparent.tif", encoded(redOnTransparent(), "tiff", {75, 1, false, false}),
        mask);
    put("mask-white-on-black.png", encoded(disc, "png"), mask);
    put("mask-white-on-black.jpg", encoded(disc, "jpg", {60, -1, false, false}), mask);
    put("mask-white-on-black.tif", encoded(disc, "tiff"), mask);
    put("mask-grey16.png", encoded(disc.convertToFormat(QImage::Format_Grayscale16), "png"), mask);
    const QImage monoDisc = disc.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    put("mask-mono.png", encoded(monoDisc, "png"), mask);
    put("mask-mono.bmp", encoded(monoDisc, "bmp"), mask);
    put("mask-mono.tif", encoded(monoDisc, "tiff"), mask);
    put("mask-alpha.bmp", bmpAlpha(), image | mask);
    QImage opaque = scene(QImage::Format_ARGB32); // alpha channel, opaque everywhere
    put("mask-opaque-argb.png", encoded(opaque, "png"), mask);
    QImage paletteAlpha = redOnTransparent().convertToFormat(QImage::Format_Indexed8,
                                                             Qt::ThresholdDither);
    put("mask-palette-alpha.png", encoded(paletteAlpha, "png"), mask);
    put("mask-orientation-6.jpg", withMetadata(encoded(disc, "jpg"), exifOnly(6)), mask);
    return 0;
}
