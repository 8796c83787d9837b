/*
 * Decodes a JPEG held in memory with libjpeg into a QImage the caller allocates, once readHeader()
 * has fixed the output size and format. Each libjpeg step that may fail runs in its own small
 * function that sets the jump point, so a fatal error makes that function return false and the
 * message is then read from the codec. read() calls readHeader(), checks the image it is given,
 * decodes every row into it, and applies an embedded ICC profile and the JFIF pixel density.
 */
#include "app/jpegreader.h"

#include "app/jpegerrors.h"

#include <QColorSpace>
#include <QByteArray>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace tessaly {

// created tells the destructor whether a codec exists to destroy; size is the data's length in
// bytes, size_ the output's size in pixels.
struct JpegReader::State {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    const uchar* data;
    qint64 size;
    bool created = false;
    bool headerRead = false;
    QString error;
    QSize size_;
    QImage::Format format = QImage::Format_Invalid;
};

namespace {

QString messageOf(jpeg_decompress_struct& cinfo)
{
    return jpegMessage(reinterpret_cast<j_common_ptr>(&cinfo));
}

// The steps that may jump: no object with a destructor lives in these frames.
bool startDecoder(JpegReader::State& s)
{
    // Nonzero when exitOnError() jumped back after a fatal error; the codec stays created and the
    // destructor destroys it.
    if (setjmp(s.errors.jump))
        return false;
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    jpeg_mem_src(&s.cinfo, s.data, static_cast<unsigned long>(s.size));
    // The APP2 markers must be saved before the header is read, or jpeg_read_icc_profile() finds
    // no chunks later.
    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 2, 0xFFFF); // ICC profile chunks
    jpeg_read_header(&s.cinfo, TRUE);
    return true;
}

bool setOutput(JpegReader::State& s)
{
    if (setjmp(s.errors.jump))
        return false;
    jpeg_calc_output_dimensions(&s.cinfo);
    return true;
}

bool iccProfileOf(JpegReader::State& s, JOCTET** profile, unsigned int* length)
{
    if (setjmp(s.errors.jump))
        return false;
    // The profile is malloc'd by libjpeg; the caller frees it.
    return jpeg_read_icc_profile(&s.cinfo, profile, length) == TRUE;
}

// Decodes every row into @p bits (rows @p stride bytes apart). CMYK rows go
// through @p cmykRow and are converted as Qt's reader does.
bool decodeRows(JpegReader::State& s, uchar* bits, qsizetype stride, uchar* cmykRow)
{
    if (setjmp(s.errors.jump))
        return false;
    jpeg_start_decompress(&s.cinfo);
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        uchar* line = bits + stride * qsizetype(s.cinfo.output_scanline);
        JSAMPROW row = cmykRow ? cmykRow : line;
        // One row at a time, so a CMYK row can land in the scratch row and be converted before the
        // next.
        if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1)
            break; // a suspended source: cannot happen with a memory source
        if (cmykRow) {
            auto* out = reinterpret_cast<QRgb*>(line);
            const uchar* in = cmykRow;
            for (JDIMENSION x = 0; x < s.cinfo.output_width; ++x, in += 4) {
                const int k = in[3];
                // Each channel is scaled by the K byte: with in[0] = 200 and k = 128, red is 200 *
                // 128 / 255 = 100.
                out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
            }
        }
    }
    jpeg_finish_decompress(&s.cinfo);
    return true;
}

} // namespace

JpegReader::JpegReader(const uchar* data, qint64 size)
    : d(std::make_unique<State>())
{
    d->data = data;
    d->size = size;
    setUpJpegErrors(d->errors);
    d->cinfo.err = &d->errors.pub;
}

JpegReader::~JpegReader()
{
    if (d->created)
        jpeg_destroy_decompress(&d->cinfo);
}

bool JpegReader::readHeader()
{
    // Later calls parse nothing again: they return the first call's answer, and a failure stays a
    // failure.
    if (d->headerRead)
        return d->format != QImage::Format_Invalid;
    d->headerRead = true;
    if (d->size <= 0 || !startDecoder(*d) || !setOutput(*d)) {
        // An empty buffer is refused before libjpeg sees it; otherwise the codec's last message is
        // the error.
        d->error = d->size <= 0 ? QStringLiteral("empty file") : messageOf(d->cinfo);
        return false;
    }
    switch (d->cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        d->cinfo.out_color_space = JCS_GRAYSCALE;
        d->format = QImage::Format_Grayscale8;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // libjpeg turns YCCK into CMYK; decodeRows() then makes RGB32 of it.
        d->cinfo.out_color_space = JCS_CMYK;
        d->format = QImage::Format_RGB32;
        break;
    default:
        // Straight into RGB32's memory order; libjpeg-turbo sets the X byte
        // to 0xFF.
        d->cinfo.out_color_space = JCS_EXT_BGRX;
        d->format = QImage::Format_RGB32;
        break;
    }
    // Computed again, because the output colour space chosen above changes the output's
    // components.
    if (!setOutput(*d)) {
        d->error = messageOf(d->cinfo);
        d->format = QImage::Format_Invalid;
        return false;
    }
    d->size_ = QSize(int(d->cinfo.output_width), int(d->cinfo.output_height));
    return true;
}

QSize JpegReader::size() const
{
    return d->size_;
}

QImage::Format JpegReader::format() const
{
    return d->format;
}

bool JpegReader::read(QImage& image)
{
    if (!readHeader())
        return false;
    // The rows are written straight into the image's bits at its stride, so its size and format
    // must match exactly.
    if (image.size() != d->size_ || image.format() != d->format) {
        d->error = QStringLiteral("wrong image given to the decoder");
        return false;
    }
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    // A fatal error while reading the profile only skips the profile; decoding goes on.
    if (iccProfileOf(*d, &profile, &length) && profile) {
        const QByteArray bytes(reinterpret_cast<const char*>(profile), int(length));
        std::free(profile);
        const QColorSpace colorSpace = QColorSpace::fromIccProfile(bytes);
        if (colorSpace.isValid())
            image.setColorSpace(colorSpace);
    }
    QByteArray cmykRow;
    if (d->cinfo.out_color_space == JCS_CMYK)
        cmykRow.resize(int(d->cinfo.output_width) * 4);
    if (!decodeRows(*d, image.bits(), image.bytesPerLine(),
                    cmykRow.isEmpty() ? nullptr : reinterpret_cast<uchar*>(cmykRow.data()))) {
        d->error = messageOf(d->cinfo);
        return false;
    }
    // JFIF's pixel density, as Qt's reader takes it.
    if (d->cinfo.density_unit == 1) { // dots per inch
        // Inches to metres: 300 dpi gives 100 * 300 / 2.54 = 11811 dots per metre.
        image.setDotsPerMeterX(int(100. * d->cinfo.X_density / 2.54));
        image.setDotsPerMeterY(int(100. * d->cinfo.Y_density / 2.54));
    } else if (d->cinfo.density_unit == 2) { // dots per centimetre
        image.setDotsPerMeterX(int(100. * d->cinfo.X_density));
        image.setDotsPerMeterY(int(100. * d->cinfo.Y_density));
    }
    return true;
}

QString JpegReader::errorString() const
{
    return d->error;
}

bool JpegReader::damaged() const
{
    return d->errors.damage > 0;
}

QString JpegReader::warning() const
{
    // Only damage warnings keep text; warnings about a header's extras leave this empty.
    return d->errors.damage > 0 ? QString::fromLocal8Bit(d->errors.firstDamage) : QString();
}

} // namespace tessaly
