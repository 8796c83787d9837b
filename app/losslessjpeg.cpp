#include "app/losslessjpeg.h"

#include "app/huffmancoding.h"
#include "app/progressivescans.h"

#include "app/imagedecoding.h"
#include "app/jpegerrors.h"
#include "app/jpegreader.h"
#include "app/jpegscans.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace tessaly {

namespace {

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

// A destination that codes straight into a QByteArray made about as large as
// the stream will be: neither the copies of a buffer grown by doubling nor
// the copy into the array the caller takes (a photo's stream is megabytes,
// each copy fresh pages to fault in).
struct ByteArrayOutput {
    jpeg_destination_mgr pub;
    QByteArray* bytes;
};

void startBytes(j_compress_ptr c)
{
    auto* out = reinterpret_cast<ByteArrayOutput*>(c->dest);
    out->pub.next_output_byte = reinterpret_cast<JOCTET*>(out->bytes->data());
    out->pub.free_in_buffer = static_cast<std::size_t>(out->bytes->size());
}

// The array is full: half as large again, coding on after what it holds.
boolean growBytes(j_compress_ptr c)
{
    auto* out = reinterpret_cast<ByteArrayOutput*>(c->dest);
    const int used = out->bytes->size();
    bool grown = used <= INT_MAX / 3 * 2;
    if (grown) {
        try {
            out->bytes->resize(used + used / 2);
        } catch (...) {
            grown = false;
        }
    }
    // No object with a destructor lives here: the error jumps out.
    if (!grown)
        ERREXIT1(c, JERR_OUT_OF_MEMORY, 0);
    out->pub.next_output_byte = reinterpret_cast<JOCTET*>(out->bytes->data()) + used;
    out->pub.free_in_buffer = static_cast<std::size_t>(out->bytes->size() - used);
    return TRUE;
}

void endBytes(j_compress_ptr c)
{
    auto* out = reinterpret_cast<ByteArrayOutput*>(c->dest);
    out->bytes->resize(out->bytes->size() - static_cast<int>(out->pub.free_in_buffer));
}

// A decoder of a stream's coefficients.
struct CoefficientReader {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    bool created = false;
    jvirt_barray_ptr* coefficients = nullptr;

    CoefficientReader()
    {
        setUpJpegErrors(errors);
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
bool encodeCrop(jpeg_compress_struct& c, JpegErrors& errors, const jpeg_decompress_struct& source,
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

// The symbols a Huffman table has codes for.
SymbolSet symbolsOf(const JHUFF_TBL* table)
{
    SymbolSet symbols{};
    if (!table)
        return symbols;
    int count = 0;
    for (int length = 1; length <= 16; ++length)
        count += table->bits[length];
    for (int i = 0; i < std::min(count, 256); ++i)
        symbols[table->huffval[i]] = true;
    return symbols;
}

// Adds to @p missing the symbols a baseline coder gives the AC coefficients
// of @p block (runs of zeros with the size of the value that ends them, runs
// of sixteen zeros, the end of the block) that @p ac has no code for.
void addMissingAcSymbols(const JCOEF* block, const SymbolSet& ac, SymbolSet& missing)
{
    const auto need = [&](int symbol) {
        if (!ac[std::size_t(symbol)])
            missing[std::size_t(symbol)] = true;
    };
    int run = 0;
    for (int k = 1; k < DCTSIZE2; ++k) {
        const int value = block[NaturalOf[k]];
        if (value == 0) {
            ++run;
            continue;
        }
        for (; run > 15; run -= 16)
            need(0xF0);
        need((run << 4) + bitLength(value));
        run = 0;
    }
    if (run != 0)
        need(0x00);
}

// Whether the source's tables may serve the result: a baseline stream of
// one scan, whose tables hold for every block, and which has a table for
// each component. Where they lack a symbol new blocks bring, they are
// extended (extendedTable()) rather than made anew.
bool sourceTablesServe(const jpeg_decompress_struct& source, int scans)
{
    if (source.progressive_mode || scans != 1)
        return false;
    for (int c = 0; c < source.num_components; ++c)
        if (!source.dc_huff_tbl_ptrs[source.comp_info[c].dc_tbl_no]
            || !source.ac_huff_tbl_ptrs[source.comp_info[c].ac_tbl_no])
            return false;
    return true;
}

// Whether every coefficient lies in the range an 8-bit photo's can: DC
// values in -1024 to 1023, AC values within 1023 either way. Damaged data
// gives others, which no table made for 8-bit photos codes.
bool coefficientsInRange(CoefficientReader& r)
{
    for (int c = 0; c < r.cinfo.num_components; ++c) {
        const jpeg_component_info& component = r.cinfo.comp_info[c];
        for (JDIMENSION row = 0; row < component.height_in_blocks; ++row) {
            const JBLOCKROW blocks = r.blockRow(c, row, false);
            for (JDIMENSION x = 0; x < component.width_in_blocks; ++x) {
                if (blocks[x][0] < -1024 || blocks[x][0] > 1023)
                    return false;
                for (int k = 1; k < DCTSIZE2; ++k)
                    if (blocks[x][k] < -1023 || blocks[x][k] > 1023)
                        return false;
            }
        }
    }
    return true;
}

// Whether the source's AC tables code every block as the decoder gave it:
// in damaged data a run of zeros past a block's end puts its value at the
// block's last place, which the source's table may have no symbol for.
bool tablesCodeEveryBlock(CoefficientReader& r)
{
    for (int c = 0; c < r.cinfo.num_components; ++c) {
        const jpeg_component_info& component = r.cinfo.comp_info[c];
        const SymbolSet has = symbolsOf(r.cinfo.ac_huff_tbl_ptrs[component.ac_tbl_no]);
        SymbolSet lacking{};
        for (JDIMENSION row = 0; row < component.height_in_blocks; ++row) {
            const JBLOCKROW blocks = r.blockRow(c, row, false);
            for (JDIMENSION x = 0; x < component.width_in_blocks; ++x)
                addMissingAcSymbols(blocks[x], has, lacking);
        }
        if (lacking != SymbolSet{})
            return false;
    }
    return true;
}

// The DC symbols (difference categories) an 8-bit photo's blocks can need
// that @p table lacks: a new block changes the differences on both sides.
SymbolSet missingDcSymbols(const JHUFF_TBL* table)
{
    const SymbolSet has = symbolsOf(table);
    SymbolSet missing{};
    for (int category = 0; category <= 11; ++category)
        missing[std::size_t(category)] = !has[std::size_t(category)];
    return missing;
}

// @p table with codes for the symbols of @p missing too
// (HuffmanTable::extended()): the blocks keep about the size they had, and
// no pass over them is spent on counting. @p table itself when it cannot
// be extended; its coding then fails and says so.
const JHUFF_TBL* extendedTable(const JHUFF_TBL* table, const SymbolSet& missing,
                               JHUFF_TBL& extended)
{
    HuffmanTable from, to;
    if (!from.set(table->bits + 1, table->huffval) || !from.extended(missing, to))
        return table;
    const QByteArray definition = to.definition();
    extended.bits[0] = 0;
    std::memcpy(extended.bits + 1, definition.constData(), 16);
    std::memcpy(extended.huffval, definition.constData() + 16, std::size_t(definition.size() - 16));
    return &extended;
}

// Gives @p c a copy of the Huffman table @p from in @p slot (null: none).
void copyTable(jpeg_compress_struct& c, JHUFF_TBL** slot, const JHUFF_TBL* from)
{
    if (!from)
        return;
    if (!*slot)
        *slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&c));
    std::memcpy((*slot)->bits, from->bits, sizeof from->bits);
    std::memcpy((*slot)->huffval, from->huffval, sizeof from->huffval);
    (*slot)->sent_table = FALSE;
}

// Writes @p coefficients with the source's Huffman tables, each extended
// by the symbols @p missing holds for it (extendedTable()), in one pass; or,
// with @p missing null, with tables made for them (a pass for their
// statistics first).
bool writeCoefficients(jpeg_compress_struct& c, JpegErrors& errors, jpeg_decompress_struct& source,
                       jvirt_barray_ptr* coefficients, const MissingSymbols* missing,
                       ByteArrayOutput& output)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_compress(&c);
    output.pub.init_destination = startBytes;
    output.pub.empty_output_buffer = growBytes;
    output.pub.term_destination = endBytes;
    c.dest = &output.pub;
    jpeg_copy_critical_parameters(&source, &c);
    c.restart_interval = source.restart_interval;
    if (missing) {
        c.optimize_coding = FALSE;
        for (std::size_t i = 0; i < NUM_HUFF_TBLS; ++i) {
            JHUFF_TBL extended;
            const JHUFF_TBL* dc = source.dc_huff_tbl_ptrs[i];
            if (dc && missing->dc[i] != SymbolSet{})
                dc = extendedTable(dc, missing->dc[i], extended);
            copyTable(c, &c.dc_huff_tbl_ptrs[i], dc);
            const JHUFF_TBL* ac = source.ac_huff_tbl_ptrs[i];
            if (ac && missing->ac[i] != SymbolSet{})
                ac = extendedTable(ac, missing->ac[i], extended);
            copyTable(c, &c.ac_huff_tbl_ptrs[i], ac);
        }
        for (int i = 0; i < source.num_components; ++i) {
            c.comp_info[i].dc_tbl_no = source.comp_info[i].dc_tbl_no;
            c.comp_info[i].ac_tbl_no = source.comp_info[i].ac_tbl_no;
        }
    } else {
        c.optimize_coding = TRUE;
        if (source.progressive_mode)
            jpeg_simple_progression(&c);
    }
    jpeg_write_coefficients(&c, coefficients);
    jpeg_finish_compress(&c);
    return true;
}


// The blocks of MCUs [@p columns] x [@p rows] of @p source (whose blocks
// @p coefficients holds), coded as a stream of their own: the same
// quantisation, sampling and colours, @p width x @p height pixels, standard
// Huffman tables.
bool writePartStream(jpeg_compress_struct& c, JpegErrors& errors,
                     jpeg_decompress_struct& source, jvirt_barray_ptr* coefficients,
                     const QRect& mcus, int width, int height, MemoryOutput& output)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &output.buffer, &output.size);
    jpeg_copy_critical_parameters(&source, &c);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    // Its JFIF marker (which jpeg_copy_critical_parameters() leaves on)
    // tells the decoder the colours are YCbCr, as the photo's are.
    c.optimize_coding = FALSE;
    const bool grey = source.num_components == 1;
    std::array<jvirt_barray_ptr, MAX_COMPONENTS> arrays{};
    for (int i = 0; i < source.num_components; ++i) {
        // A grey photo's MCU is one block, whatever its sampling says.
        const int h = grey ? 1 : source.comp_info[i].h_samp_factor;
        const int v = grey ? 1 : source.comp_info[i].v_samp_factor;
        const int ch = c.comp_info[i].h_samp_factor;
        const int cv = c.comp_info[i].v_samp_factor;
        // Whole MCUs, rounded up as the coder reads them.
        const auto across = static_cast<JDIMENSION>((mcus.width() * h + ch - 1) / ch * ch);
        const auto down = static_cast<JDIMENSION>((mcus.height() * v + cv - 1) / cv * cv);
        arrays[std::size_t(i)] = c.mem->request_virt_barray(
            reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, TRUE, across, down,
            static_cast<JDIMENSION>(cv));
    }
    c.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&c));
    for (int i = 0; i < source.num_components; ++i) {
        const int h = grey ? 1 : source.comp_info[i].h_samp_factor;
        const int v = grey ? 1 : source.comp_info[i].v_samp_factor;
        for (int row = 0; row < mcus.height() * v; ++row) {
            JBLOCKROW from = source.mem->access_virt_barray(
                reinterpret_cast<j_common_ptr>(&source), coefficients[i],
                static_cast<JDIMENSION>(mcus.top() * v + row), 1, FALSE)[0];
            JBLOCKROW to = c.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&c),
                                                     arrays[std::size_t(i)],
                                                     static_cast<JDIMENSION>(row), 1, TRUE)[0];
            std::memcpy(to, from + mcus.left() * h,
                        sizeof(JBLOCK) * std::size_t(mcus.width() * h));
        }
    }
    jpeg_write_coefficients(&c, arrays.data());
    jpeg_finish_compress(&c);
    return true;
}

// Whether the decoder of the whole photo would smooth its blocks: a
// progressive stream whose scans leave low coefficients short of bits.
bool blocksLackBits(const jpeg_decompress_struct& source)
{
    if (!source.progressive_mode || !source.coef_bits)
        return false;
    for (int c = 0; c < source.num_components; ++c)
        for (int k = 0; k < 10; ++k)
            if (source.coef_bits[c][k] != 0)
                return true;
    return false;
}

// Whether every quantisation table a component uses has no step of 0.
bool quantisationUsable(const jpeg_decompress_struct& source)
{
    for (int c = 0; c < source.num_components; ++c) {
        const int number = source.comp_info[c].quant_tbl_no;
        const JQUANT_TBL* tables[] = {
            number >= 0 && number < NUM_QUANT_TBLS ? source.quant_tbl_ptrs[number] : nullptr,
            source.comp_info[c].quant_table};
        for (const JQUANT_TBL* table : tables) {
            if (!table)
                continue;
            for (const UINT16 step : table->quantval)
                if (step == 0)
                    return false;
        }
    }
    return true;
}

} // namespace

struct LosslessJpeg::State {
    QByteArray data; // the source stream, which the reader reads from, until read()
    int dataSize = 0; // its size
    CoefficientReader source;
    /// write() codes with the source's Huffman tables (a one-scan baseline
    /// source), extended by the symbols below where new blocks need them.
    bool sourceTables = false;
    MissingSymbols missing;
    /// A progressive source's scans, which write() codes again in one pass
    /// each; without them (restart markers), libjpeg codes the photo.
    ProgressiveScans scans;
    bool keepsScans = false;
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
                                 : jpegMessage(reinterpret_cast<j_common_ptr>(&r.cinfo));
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
    // Every 8 x 8 block takes some bits: a file too short for the size it
    // announces would cost the memory of that size for blocks made up.
    if (qint64(data.size()) * 1024 < pixels) {
        *whyNot = QStringLiteral("the file is too short for its %1 × %2 pixels")
                      .arg(r.cinfo.image_width)
                      .arg(r.cinfo.image_height);
        return false;
    }
    const int scans = jpegScanCount(reinterpret_cast<const uchar*>(data.constData()), data.size());
    if (scans > MaxJpegScans) {
        *whyNot = QStringLiteral("a JPEG file of %1 scans, more than %2").arg(scans).arg(MaxJpegScans);
        return false;
    }
    if (!readCoefficients(r)) {
        *whyNot = jpegMessage(reinterpret_cast<j_common_ptr>(&r.cinfo));
        return false;
    }
    // A damaged stream's made-up blocks are not passed on as the photo's.
    if (r.errors.pub.num_warnings > 0) {
        *whyNot = QStringLiteral("damaged JPEG data");
        return false;
    }
    // The new blocks are divided by the photo's quantisation steps: a step
    // of 0 (which decoding takes in its stride) would end the program.
    if (!quantisationUsable(r.cinfo)) {
        *whyNot = QStringLiteral("a damaged quantisation table");
        return false;
    }
    if (!coefficientsInRange(r)) {
        *whyNot = QStringLiteral("damaged JPEG data: coefficients beyond an 8-bit photo's");
        return false;
    }
    d->sourceTables = sourceTablesServe(r.cinfo, scans) && tablesCodeEveryBlock(r);
    QString whyNotScans;
    d->keepsScans = r.cinfo.progressive_mode && d->scans.read(data, &whyNotScans)
        && d->scans.codesEvery([this](int component, int row) {
               return reinterpret_cast<const short*>(
                   d->source.blockRow(component, static_cast<JDIMENSION>(row), false));
           });
    d->missing = MissingSymbols();
    // Everything is in the coefficients now: the stream is not read again.
    d->dataSize = d->data.size();
    d->data = QByteArray();
    return true;
}

bool LosslessJpeg::keepsSourceTables() const
{
    return d->sourceTables
        && !d->missing.any();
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

QImage LosslessJpeg::decodePart(const QRect& area, QPoint* origin, QString* error) const
{
    jpeg_decompress_struct& source = d->source.cinfo;
    const QSize photo = size();
    const QRect inside = area.intersected(QRect(QPoint(0, 0), photo));
    if (!d->source.coefficients || inside.isEmpty()) {
        *error = QStringLiteral("no part of the photo to decode");
        return QImage();
    }
    if (blocksLackBits(source)) {
        *error = QStringLiteral("progressive scans that leave coefficients incomplete");
        return QImage();
    }
    const QSize mcu = mcuSize();
    const int across = (photo.width() + mcu.width() - 1) / mcu.width();
    const int down = (photo.height() + mcu.height() - 1) / mcu.height();
    const QRect wanted(QPoint(inside.left() / mcu.width(), inside.top() / mcu.height()),
                       QPoint(inside.right() / mcu.width(), inside.bottom() / mcu.height()));
    // One MCU more on every side inside the photo: the upsampling of the
    // wanted MCUs' edges reads their neighbours' chroma. At the photo's edges
    // the part's edges are the photo's, and the decoder treats them alike.
    const QRect coded = wanted.adjusted(-1, -1, 1, 1).intersected(QRect(0, 0, across, down));
    const int left = coded.left() * mcu.width();
    const int top = coded.top() * mcu.height();
    const int width = std::min((coded.right() + 1) * mcu.width(), photo.width()) - left;
    const int height = std::min((coded.bottom() + 1) * mcu.height(), photo.height()) - top;

    MemoryOutput stream;
    {
        jpeg_compress_struct c;
        JpegErrors errors;
        setUpJpegErrors(errors);
        c.err = &errors.pub;
        const bool ok = writePartStream(c, errors, source, d->source.coefficients, coded, width,
                                        height, stream);
        if (!ok)
            *error = jpegMessage(reinterpret_cast<j_common_ptr>(&c));
        jpeg_destroy_compress(&c);
        if (!ok)
            return QImage();
    }
    JpegReader reader(stream.buffer, static_cast<qint64>(stream.size));
    QImage pixels;
    if (reader.readHeader())
        pixels = QImage(reader.size(), reader.format());
    if (pixels.isNull() || pixels.size() != QSize(width, height) || !reader.read(pixels)
        || reader.damaged()) {
        *error = reader.errorString().isEmpty() ? QStringLiteral("the part cannot be decoded")
                                                : reader.errorString();
        return QImage();
    }
    // The MCUs wanted, without the ones around them.
    const QRect kept = QRect(wanted.left() * mcu.width(), wanted.top() * mcu.height(),
                             wanted.width() * mcu.width(), wanted.height() * mcu.height())
                           .intersected(QRect(QPoint(0, 0), photo));
    *origin = kept.topLeft();
    return kept == QRect(left, top, width, height) ? pixels
                                                   : pixels.copy(kept.translated(-left, -top));
}

const short* LosslessJpeg::block(int component, int row, int column) const
{
    return d->source.blockRow(component, static_cast<JDIMENSION>(row), false)[column];
}

bool LosslessJpeg::replaceMaskedBlocks(const QImage& filled, const QImage& maskLayer,
                                       QString* error)
{
    if (filled.size() != size() || maskLayer.size() != size()) {
        *error = QStringLiteral("the filled photo or its mask is not of the photo's size");
        return false;
    }
    return replaceMaskedBlocks(filled, QPoint(), maskLayer, QPoint(), error);
}

bool LosslessJpeg::replaceMaskedBlocks(const QImage& filledPart, QPoint partOffset,
                                       const QImage& mask, QPoint maskOffset, QString* error)
{
    jpeg_decompress_struct& source = d->source.cinfo;
    const QSize mcu = mcuSize();
    if (mask.depth() != 32 && mask.depth() != 8) {
        *error = QStringLiteral("the mask is neither an 8- nor a 32-bit image");
        return false;
    }
    // The MCUs to replace, and the rectangle of MCUs around them; only
    // those under the mask are looked at.
    const QRect under = mcusUnder(QRect(maskOffset, mask.size()));
    const auto at = [&under](int column, int row) {
        return std::size_t(row - under.top()) * std::size_t(under.width())
            + std::size_t(column - under.left());
    };
    std::vector<char> touched(std::size_t(std::max(0, under.width() * under.height())), 0);
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    for (int row = under.top(); row <= under.bottom(); ++row)
        for (int column = under.left(); column <= under.right(); ++column)
            if (touches(mask, column, row, maskOffset)) {
                touched[at(column, row)] = 1;
                left = std::min(left, column);
                right = std::max(right, column);
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            }
    if (right < 0)
        return true;

    // The filled pixels of that rectangle, coded on their own: its corner
    // lies on an MCU corner, so its blocks line up with the photo's.
    const Crop crop{left * mcu.width(), top * mcu.height(),
                    std::min((right + 1) * mcu.width(), size().width()) - left * mcu.width(),
                    std::min((bottom + 1) * mcu.height(), size().height()) - top * mcu.height()};
    if (!QRect(partOffset, filledPart.size())
             .contains(QRect(crop.x, crop.y, crop.width, crop.height))) {
        *error = QStringLiteral("the filled pixels do not cover the blocks to replace");
        return false;
    }
    const bool grey = source.num_components == 1;
    const QImage pixels = filledPart.convertToFormat(grey ? QImage::Format_Grayscale8
                                                          : QImage::Format_RGB32);
    const int bytesPerPixel = grey ? 1 : 4;
    std::vector<JSAMPROW> scanlines(std::size_t(crop.height));
    for (int y = 0; y < crop.height; ++y)
        scanlines[std::size_t(y)] =
            const_cast<JSAMPROW>(pixels.constScanLine(crop.y - partOffset.y() + y))
            + std::ptrdiff_t(crop.x - partOffset.x()) * bytesPerPixel;
    MemoryOutput coded;
    {
        jpeg_compress_struct c;
        JpegErrors errors;
        setUpJpegErrors(errors);
        c.err = &errors.pub;
        const bool ok = encodeCrop(c, errors, source, crop, scanlines.data(), coded);
        if (!ok)
            *error = jpegMessage(reinterpret_cast<j_common_ptr>(&c));
        jpeg_destroy_compress(&c);
        if (!ok)
            return false;
    }
    CoefficientReader patch;
    const QByteArray patchBytes = coded.bytes();
    if (!readHeader(patch, patchBytes) || !readCoefficients(patch)) {
        *error = jpegMessage(reinterpret_cast<j_common_ptr>(&patch.cinfo));
        return false;
    }

    // Every block of the touched MCUs, component by component; the source's
    // tables stay only while they code every new block.
    for (int component = 0; component < source.num_components; ++component) {
        const int h = grey ? 1 : source.comp_info[component].h_samp_factor;
        const int v = grey ? 1 : source.comp_info[component].v_samp_factor;
        const int acSlot = source.comp_info[component].ac_tbl_no;
        const int dcSlot = source.comp_info[component].dc_tbl_no;
        const SymbolSet ac =
            d->sourceTables ? symbolsOf(source.ac_huff_tbl_ptrs[acSlot]) : SymbolSet{};
        // New blocks change the DC differences beside them, to any category.
        if (d->sourceTables) {
            const SymbolSet dc = missingDcSymbols(source.dc_huff_tbl_ptrs[dcSlot]);
            for (std::size_t symbol = 0; symbol < dc.size(); ++symbol)
                d->missing.dc[std::size_t(dcSlot)][symbol] |= dc[symbol];
        }
        for (int row = top; row <= bottom; ++row)
            for (int by = 0; by < v; ++by) {
                const auto sourceRow = static_cast<JDIMENSION>(row * v + by);
                const auto patchRow = static_cast<JDIMENSION>((row - top) * v + by);
                JBLOCKROW to = d->source.blockRow(component, sourceRow, true);
                JBLOCKROW from = patch.blockRow(component, patchRow, false);
                for (int column = left; column <= right; ++column) {
                    if (!touched[at(column, row)])
                        continue;
                    for (int bx = 0; bx < h; ++bx) {
                        const JCOEF* block = from[(column - left) * h + bx];
                        std::memcpy(to[column * h + bx], block, sizeof(JBLOCK));
                        if (d->sourceTables)
                            addMissingAcSymbols(block, ac, d->missing.ac[std::size_t(acSlot)]);
                    }
                }
            }
    }
    return true;
}

QByteArray LosslessJpeg::write(QString* error)
{
    if (d->keepsScans)
        return d->scans.write(
            [this](int component, int row) {
                return reinterpret_cast<const short*>(
                    d->source.blockRow(component, static_cast<JDIMENSION>(row), false));
            },
            error);
    // The result is about the source's size: the blocks away from the hole
    // keep theirs.
    QByteArray coded(std::max(d->dataSize + d->dataSize / 16, 65536), Qt::Uninitialized);
    ByteArrayOutput output{};
    output.bytes = &coded;
    jpeg_compress_struct c;
    JpegErrors errors;
    setUpJpegErrors(errors);
    c.err = &errors.pub;
    const bool ok = writeCoefficients(c, errors, d->source.cinfo, d->source.coefficients,
                                      d->sourceTables ? &d->missing : nullptr, output);
    if (!ok)
        *error = jpegMessage(reinterpret_cast<j_common_ptr>(&c));
    jpeg_destroy_compress(&c);
    return ok ? coded : QByteArray();
}

} // namespace tessaly
