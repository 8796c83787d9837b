#pragma once

// Test JPEG streams made and taken apart with libjpeg itself: a photo-like
// picture coded with chosen sampling, restart markers, progression or coding,
// and the quantised coefficients of any stream, block by block, so that tests
// can compare what a result kept of its source bit for bit.

#include <QByteArray>
#include <QImage>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace jpegtest {

struct JpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

inline void jumpOnError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

inline void quiet(j_common_ptr) {}

/// How a test photo is coded.
struct Coding {
    int h = 2;                ///< luma sampling across (chroma is 1)
    int v = 2;                ///< luma sampling down
    bool grey = false;
    bool progressive = false;
    int restartRows = 0;      ///< a restart marker every so many MCU rows
    int restartMcus = 0;      ///< or every so many MCUs
    bool arithmetic = false;
    bool cmyk = false;
    bool optimized = false;   ///< Huffman tables made for this picture alone
    const jpeg_scan_info* scans = nullptr; ///< a progression of its own
    int scanCount = 0;
};

inline Coding sampled(int h, int v, bool grey)
{
    Coding how;
    how.h = h;
    how.v = v;
    how.grey = grey;
    return how;
}

// A photo-like picture: gradients with fine detail, so that every block has
// coefficients of its own.
inline QImage picture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 3 + y) % 256, (y * 5 + (x * x) % 37) % 256,
                                      (x * y / 3 + 40) % 256));
    return image;
}

// The coding steps that may jump keep no object with a destructor alive.
inline bool compress(jpeg_compress_struct& c, JpegErrors& errors, const QImage& rgb, const Coding& how,
              unsigned char** buffer, unsigned long* size, std::vector<unsigned char>& row)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, buffer, size);
    c.image_width = static_cast<JDIMENSION>(rgb.width());
    c.image_height = static_cast<JDIMENSION>(rgb.height());
    c.input_components = how.grey ? 1 : (how.cmyk ? 4 : 3);
    c.in_color_space = how.grey ? JCS_GRAYSCALE : (how.cmyk ? JCS_CMYK : JCS_RGB);
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 88, TRUE);
    if (!how.grey && !how.cmyk) {
        c.comp_info[0].h_samp_factor = how.h;
        c.comp_info[0].v_samp_factor = how.v;
    }
    c.restart_in_rows = how.restartRows;
    c.restart_interval = static_cast<unsigned int>(how.restartMcus);
    c.arith_code = how.arithmetic ? TRUE : FALSE;
    c.optimize_coding = how.optimized ? TRUE : FALSE;
    if (how.progressive)
        jpeg_simple_progression(&c);
    if (how.scans) {
        c.scan_info = how.scans;
        c.num_scans = how.scanCount;
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            const auto at = static_cast<std::size_t>(x * c.input_components);
            if (how.grey) {
                row[at] = static_cast<unsigned char>(qGray(p));
            } else {
                row[at] = static_cast<unsigned char>(qRed(p));
                row[at + 1] = static_cast<unsigned char>(qGreen(p));
                row[at + 2] = static_cast<unsigned char>(qBlue(p));
                if (how.cmyk)
                    row[at + 3] = 200;
            }
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&c, &line, 1);
    }
    jpeg_finish_compress(&c);
    return true;
}

inline QByteArray encoded(const QImage& image, const Coding& how)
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
    const bool ok = compress(c, errors, image, how, &buffer, &size, row);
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

/// A stream's quantised coefficients, component by component.
struct Blocks {
    struct Component {
        int h = 1, v = 1, width = 0, height = 0; // sampling, size in blocks
        std::vector<Block> blocks;               // row by row
        const Block& at(int x, int y) const
        {
            return blocks[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        }
    };
    std::vector<Component> components;
    bool progressive = false;
    unsigned int restartInterval = 0;
};

inline bool readBlocks(jpeg_decompress_struct& d, JpegErrors& errors, const QByteArray& bytes,
                Blocks* out)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
    out->progressive = d.progressive_mode;
    out->restartInterval = d.restart_interval;
    out->components.resize(std::size_t(d.num_components));
    for (int c = 0; c < d.num_components; ++c) {
        Blocks::Component& component = out->components[std::size_t(c)];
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

inline Blocks blocksOf(const QByteArray& bytes)
{
    jpeg_decompress_struct d;
    JpegErrors errors;
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jumpOnError;
    errors.pub.output_message = quiet;
    d.err = &errors.pub;
    Blocks blocks;
    if (!readBlocks(d, errors, bytes, &blocks))
        blocks.components.clear();
    jpeg_destroy_decompress(&d);
    return blocks;
}

} // namespace jpegtest
