// Reads any file as a mask: the image decoders and the reduction to a layer.
// A PNG file the quick decoder takes must read the same through Qt's reader.

#include "app/imagefile.h"
#include "app/maskfile.h"
#include "app/plainpng.h"
#include "engine/pixels.h"
#include "fuzz/fuzzsupport.h"

#include <QImage>

#include <cstddef>
#include <cstdint>

using namespace tessaly;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise("fuzz_load_mask");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzzsupport::writeInput(data, size);
    const QImage quick = readPlainPng(data, size);
    if (!quick.isNull()) {
        const QImage read = readImageFile(path);
        if (read.isNull())
            fuzzsupport::fault("the quick PNG decoder reads a file Qt's reader refuses");
        if (read.convertToFormat(quick.format()) != quick)
            fuzzsupport::fault("the quick PNG decoder and Qt's reader differ");
    }

    const QImage layer = loadMaskLayer(path);
    if (layer.isNull())
        return 0;

    // A mask layer is ARGB32 and holds nothing but MaskValue and 0.
    if (layer.format() != QImage::Format_ARGB32)
        fuzzsupport::fault("a mask layer is not ARGB32");
    for (int y = 0; y < layer.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(layer.constScanLine(y));
        for (int x = 0; x < layer.width(); ++x)
            if (row[x] != MaskValue && row[x] != 0u)
                fuzzsupport::fault("a mask layer holds a value other than MaskValue and 0");
    }
    return 0;
}
