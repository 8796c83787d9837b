// Reads any file as a mask: the image decoders and the reduction to a layer.

#include "app/imagefile.h"
#include "app/maskfile.h"
#include "engine/pixels.h"
#include "fuzz/fuzzsupport.h"

#include <QImage>

#include <cstddef>
#include <cstdint>

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzzsupport::writeInput(data, size);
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
