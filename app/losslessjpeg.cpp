#include "app/losslessjpeg.h"

#include "app/imagedecoding.h"
#include "app/jpegscans.h"

#include <QtGlobal>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace tessaly {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it jumps back to the step that called the library. Warnings are counted.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void exitOnError(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(errors->jump, 1);
}

void countWarnings(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++cinfo->err->num_warnings;
}

void dropMessage(j_common_ptr) {}

void setUp(ErrorManager& errors)
{
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = exitOnError;
    errors.pub.emit_message = countWarnings;
    errors.pub.output_message = dropMessage;
}

QString messageOf(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    return QString::fromLocal8Bit(text);
}

// A stream coded in memory: libjpeg allocates the buffer, freed here.
struct MemoryOutput {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ~MemoryOutput() { std::free(buffer); }
    QByteArray bytes() const
    {
        return QByteArray(reinterpret_cast<const char*>(buffer), static_cast<int>(size));
    }
};

// A decoder of a stream's coefficients.
struct CoefficientReader {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    bool created = false;
    jvirt_barray_ptr* coefficients = nullptr;

    CoefficientReader()
    {
        setUp(errors);
        cinfo.err = &errors.pub;
    }
    ~CoefficientReader()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
    CoefficientReader(const CoefficientReader&) = delete;
    CoefficientReader& operator=(const CoefficientReader&) = delete;

    JBLOCKROW blockRow(int component, JDIMENSION row, bool writable)
    {
        return cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo),
                                             coefficients[component], row, 1,
                                             writable ? TRUE : FALSE)[0];
    }
};

// The steps that may jump keep no object with a destructor in their frames.
bool readHeader(CoefficientReader& r, const QByteArray& data)
{
    if (setjmp(r.errors.jump))
        return false;
    jpeg_create_decompress(&r.cinfo);
    r.created = true;
    jpeg_mem_src(&r.cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&r.cinfo, TRUE);
    return true;
}

bool readCoefficients(CoefficientReader& r)
{
    if (setjmp(r.errors.jump))
        return false;
    r.coefficients = jpeg_read_coefficients(&r.cinfo);
    return r.coefficients != nullptr;
}

// Why the path cannot take the stream whose header @p cinfo holds; empty
// when it can.
QString refusalOf(const jpeg_decompress_struct& cinfo)
{
    if (cinfo.arith_code)
        return QStringLiteral("arithmetic coding");
    if (cinfo.data_precision != 8)
        return QStringLiteral("%1-bit samples").arg(cinfo.data_precision);
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1;
    const bool colour = cinfo.jpeg_color_space == JCS_YCbCr && cinfo.num_components == 3;
    if (!grey && !colour)
        return cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK
            ? QStringLiteral("CMYK colours")
            : QStringLiteral("colours stored in neither YCbCr nor grey");
    const jpeg_component_info* components = cinfo.comp_info;
    if (components[0].h_samp_factor > 2 || components[0].v_samp_factor > 2)
        return QStringLiteral("an unusual chroma sampling");
    for (int c = 1; c < cinfo.num_components; ++c)
        if (components[c].h_samp_factor != 1 || components[c].v_samp_factor != 1)
            return QStringLiteral("an unusual chroma sampling");
    return QString();
}

struct Crop {
    int x, y, width, height;
};

// Codes @p rows (@p crop of the filled image, one scanline each) with the
// source's sampling and quantisation, into @p output.
bool encodeCrop(jpeg_compress_struct& c, ErrorManager& errors, const jpeg_decompress_struct& source,
                const Crop& crop, JSAMPROW* rows, MemoryOutput& output)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &output.buffer, &output.size);
    c.image_width = static_cast<JDIMENSION>(crop.width);
    c.image_height = static_cast<JDIMENSION>(crop.height);
    const bool grey = source.num_components == 1;
    c.input_components = grey ? 1 : 4;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, source.jpeg_color_space);
    c.write_JFIF_header = FALSE;
    c.dct_method = JDCT_ISLOW;
    for (int i = 0; i < source.num_components; ++i) {
        const jpeg_component_info& from = source.comp_info[i];
        jpeg_component_info& to = c.comp_info[i];
        to.h_samp_factor = from.h_samp_factor;
        to.v_samp_factor = from.v_samp_factor;
        // Each component its own copy of the table it was quantised with.
        to.quant_tbl_no = i;
        if (!c.quant_tbl_ptrs[i])
            c.quant_tbl_ptrs[i] = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(&c));
        std::memcpy(c.quant_tbl_ptrs[i]->quantval, from.quant_table->quantval,
                    sizeof from.quant_table->quantval);
        c.quant_tbl_ptrs[i]->sent_table = FALSE;
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height)
        jpeg_write_scanlines(&c, rows + c.next_scanline, c.image_height - c.next_scanline);
    jpeg_finish_compress(&c);
    return true;
}

bool writeCoefficients(jpeg_compress_struct& c, ErrorManager& errors, jpeg_decompress_struct& source,
                       jvirt_barray_ptr* coefficients, MemoryOutput& output)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &output.buffer, &output.size);
    jpeg_copy_critical_parameters(&source, &c);
    c.optimize_coding = TRUE;
    c.restart_interval = source.restart_interval;
    if (source.progressive_mode)
        jpeg_simple_progression(&c);
    jpeg_write_coefficients(&c, coefficients);
    jpeg_finish_compress(&c);
    return true;
}

} // namespace

struct LosslessJpeg::State {
    QByteArray data; // the source stream, which the reader reads from
    CoefficientReader source;
};

LosslessJpeg::LosslessJpeg()
    : d(std::make_unique<State>())
{
}

LosslessJpeg::~LosslessJpeg() = default;

bool LosslessJpeg::read(const QByteArray& data, QString* whyNot)
{
    d->data = data;
    CoefficientReader& r = d->source;
    if (data.isEmpty() || !readHeader(r, d->data)) {
        *whyNot = data.isEmpty() ? QStringLiteral("empty file")
                                 : messageOf(reinterpret_cast<j_common_ptr>(&r.cinfo));
        return false;
    }
    const QString refusal = refusalOf(r.cinfo);
    if (!refusal.isEmpty()) {
        *whyNot = refusal;
        return false;
    }
    // The limits the decoder holds every file to: the file is read again
    // when the result is written, and may have changed since.
    const qint64 pixels = qint64(r.cinfo.image_width) * qint64(r.cinfo.image_height);
    if (pixels > MaxImagePixels) {
        *whyNot = QStringLiteral("more than %1 million pixels").arg(MaxImagePixels / 1000000);
        return false;
    }
    const int scans = jpegScanCount(reinterpret_cast<const uchar*>(data.constData()), data.size());
    if (scans > MaxJpegScans) {
        *whyNot = QStringLiteral("a JPEG file of %1 scans, more than %2").arg(scans).arg(MaxJpegScans);
        return false;
    }
    if (!readCoefficients(r)) {
        *whyNot = messageOf(reinterpret_cast<j_common_ptr>(&r.cinfo));
        return false;
    }
    // A damaged stream's made-up blocks are not passed on as the photo's.
    if (r.errors.pub.num_warnings > 0) {
        *whyNot = QStringLiteral("damaged JPEG data");
        return false;
    }
    return true;
}

QSize LosslessJpeg::size() const
{
    return QSize(static_cast<int>(d->source.cinfo.image_width),
                 static_cast<int>(d->source.cinfo.image_height));
}

QSize LosslessJpeg::mcuSize() const
{
    const jpeg_decompress_struct& c = d->source.cinfo;
    return c.num_components == 1 ? QSize(DCTSIZE, DCTSIZE)
                                 : QSize(c.max_h_samp_factor * DCTSIZE, c.max_v_samp_factor * DCTSIZE);
}

bool LosslessJpeg::touches(const QImage& maskLayer, int column, int row) const
{
    const QSize mcu = mcuSize();
    const QRect pixels = QRect(column * mcu.width(), row * mcu.height(), mcu.width(), mcu.height())
                             .intersected(QRect(QPoint(0, 0), size()));
    const bool bytes = maskLayer.depth() == 8;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const uchar* line = maskLayer.constScanLine(y);
        const auto* words = reinterpret_cast<const quint32*>(line);
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (bytes ? line[x] != 0 : words[x] != 0)
                return true;
    }
    return false;
}

bool LosslessJpeg::replaceMaskedBlocks(const QImage& filled, const QImage& maskLayer,
                                       QString* error)
{
    jpeg_decompress_struct& source = d->source.cinfo;
    const QSize mcu = mcuSize();
    const int columns = (size().width() + mcu.width() - 1) / mcu.width();
    const int rows = (size().height() + mcu.height() - 1) / mcu.height();
    if (filled.size() != size() || maskLayer.size() != size()
        || (maskLayer.depth() != 32 && maskLayer.depth() != 8)) {
        *error = QStringLiteral("the filled photo or its mask is not of the photo's size");
        return false;
    }
    // The MCUs to replace, and the rectangle of MCUs around them.
    std::vector<char> touched(std::size_t(columns) * std::size_t(rows), 0);
    int left = columns, right = -1, top = rows, bottom = -1;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (touches(maskLayer, column, row)) {
                touched[std::size_t(row) * std::size_t(columns) + std::size_t(column)] = 1;
                left = std::min(left, column);
                right = std::max(right, column);
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            }
    if (right < 0)
        return true;

    // The filled pixels of that rectangle, coded on their own: its corner
    // lies on an MCU corner, so its blocks line up with the photo's.
    const bool grey = source.num_components == 1;
    const QImage pixels = filled.convertToFormat(grey ? QImage::Format_Grayscale8
                                                      : QImage::Format_RGB32);
    const Crop crop{left * mcu.width(), top * mcu.height(),
                    std::min((right + 1) * mcu.width(), size().width()) - left * mcu.width(),
                    std::min((bottom + 1) * mcu.height(), size().height()) - top * mcu.height()};
    const int bytesPerPixel = grey ? 1 : 4;
    std::vector<JSAMPROW> scanlines(std::size_t(crop.height));
    for (int y = 0; y < crop.height; ++y)
        scanlines[std::size_t(y)] = const_cast<JSAMPROW>(pixels.constScanLine(crop.y + y))
            + std::ptrdiff_t(crop.x) * bytesPerPixel;
    MemoryOutput coded;
    {
        jpeg_compress_struct c;
        ErrorManager errors;
        setUp(errors);
        c.err = &errors.pub;
        const bool ok = encodeCrop(c, errors, source, crop, scanlines.data(), coded);
        if (!ok)
            *error = messageOf(reinterpret_cast<j_common_ptr>(&c));
        jpeg_destroy_compress(&c);
        if (!ok)
            return false;
    }
    CoefficientReader patch;
    const QByteArray patchBytes = coded.bytes();
    if (!readHeader(patch, patchBytes) || !readCoefficients(patch)) {
        *error = messageOf(reinterpret_cast<j_common_ptr>(&patch.cinfo));
        return false;
    }

    // Every block of the touched MCUs, component by component.
    for (int component = 0; component < source.num_components; ++component) {
        const int h = grey ? 1 : source.comp_info[component].h_samp_factor;
        const int v = grey ? 1 : source.comp_info[component].v_samp_factor;
        for (int row = top; row <= bottom; ++row)
            for (int by = 0; by < v; ++by) {
                const auto sourceRow = static_cast<JDIMENSION>(row * v + by);
                const auto patchRow = static_cast<JDIMENSION>((row - top) * v + by);
                JBLOCKROW to = d->source.blockRow(component, sourceRow, true);
                JBLOCKROW from = patch.blockRow(component, patchRow, false);
                for (int column = left; column <= right; ++column) {
                    if (!touched[std::size_t(row) * std::size_t(columns) + std::size_t(column)])
                        continue;
                    for (int bx = 0; bx < h; ++bx)
                        std::memcpy(to[column * h + bx], from[(column - left) * h + bx],
                                    sizeof(JBLOCK));
                }
            }
    }
    return true;
}

QByteArray LosslessJpeg::write(QString* error)
{
    MemoryOutput coded;
    jpeg_compress_struct c;
    ErrorManager errors;
    setUp(errors);
    c.err = &errors.pub;
    const bool ok = writeCoefficients(c, errors, d->source.cinfo, d->source.coefficients, coded);
    if (!ok)
        *error = messageOf(reinterpret_cast<j_common_ptr>(&c));
    jpeg_destroy_compress(&c);
    return ok ? coded.bytes() : QByteArray();
}

} // namespace tessaly
