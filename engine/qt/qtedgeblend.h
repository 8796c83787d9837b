#pragma once

// blendEdges() for a QImage in any format: a few lines of dispatch, kept in
// the header for the batch run and the benchmarks.
#include "engine/edgeblend.h"
#include "engine/inpaint.h"
#include "engine/qt/qtpixels.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace tessaly {

namespace edgeblenddetail {

// The view of @p image's samples when its format is one blendEdges() reads
// in place; false otherwise. Detaches a shared image.
inline bool viewOf(QImage& image, BlendPixels& view)
{
    int bytesPerSample = 1, samples = 4, colours = 3;
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        view = blendPixelsOf(pixelsOf(image));
        return true;
    case QImage::Format_RGB888:
        samples = 3;
        break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
        break;
    case QImage::Format_Grayscale8:
        samples = 1;
        colours = 1;
        break;
    case QImage::Format_Grayscale16:
        bytesPerSample = 2;
        samples = 1;
        colours = 1;
        break;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
        bytesPerSample = 2;
        break;
    default:
        return false;
    }
    view.bits = image.bits();
    view.width = image.width();
    view.height = image.height();
    view.bytesPerLine = image.bytesPerLine();
    view.bytesPerSample = bytesPerSample;
    view.samplesPerPixel = samples;
    view.firstColour = 0;
    view.colourCount = colours;
    return true;
}

inline bool hasNoColoursBetween(QImage::Format format)
{
    return format == QImage::Format_Indexed8 || format == QImage::Format_Mono
        || format == QImage::Format_MonoLSB || format == QImage::Format_Alpha8
        || format == QImage::Format_Invalid;
}

inline bool isWide(QImage::Format format)
{
    return format == QImage::Format_RGB30 || format == QImage::Format_BGR30
        || format == QImage::Format_A2RGB30_Premultiplied
        || format == QImage::Format_A2BGR30_Premultiplied
        || format == QImage::Format_RGBA64_Premultiplied;
}

} // namespace edgeblenddetail

/**
 * blendEdges() on @p image in its own format, so that a photo of 16 bits a
 * sample is blended at its full precision: 8 and 16-bit grey and colour
 * formats are blended where they are; others (30-bit, premultiplied, 16-bit
 * packed) in a copy of 8 or 16 bits a sample, of which only the filled
 * pixels are taken back.
 *
 * @return false, leaving the image as it is, for formats without colours
 *         between their entries (palette, 1-bit) or without colour (alpha
 *         only): a blend there would leave the palette.
 * @throw std::bad_alloc when memory cannot be had; the image is then left as
 *        it was.
 */
inline bool blendEdges(QImage& image, const FillLayers& layers)
{
    using namespace edgeblenddetail;
    if (image.isNull())
        return true;
    BlendPixels view;
    if (viewOf(image, view)) {
        blendEdges(view, layers);
        return true;
    }
    if (hasNoColoursBetween(image.format()) || image.depth() < 8)
        return false;

    // Blended in a copy; only the filled pixels come back, so that the
    // conversions' rounding never reaches a kept pixel.
    QImage copy = image.convertToFormat(isWide(image.format()) ? QImage::Format_RGBA64
                                                               : QImage::Format_ARGB32);
    if (copy.isNull() || !viewOf(copy, view))
        throw std::bad_alloc();
    blendEdges(view, layers);
    const QImage back = copy.convertToFormat(image.format());
    if (back.isNull())
        throw std::bad_alloc();
    const auto bytes = static_cast<std::size_t>(image.depth() / 8);
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(std::max(layers.width(), 0)));
    for (int ay = 0; ay < layers.height(); ++ay) {
        const int y = layers.top + ay;
        if (y < 0 || y >= image.height())
            continue;
        const std::uint8_t* roles = layers.rolesOfRow(ay, scratch.data());
        uchar* to = image.scanLine(y);
        const uchar* from = back.constScanLine(y);
        for (int ax = 0; ax < layers.width(); ++ax) {
            const int x = layers.left + ax;
            if (roles[ax] == MaskedBit && x >= 0 && x < image.width()) {
                const auto offset = static_cast<std::size_t>(x) * bytes;
                std::memcpy(to + offset, from + offset, bytes);
            }
        }
    }
    return true;
}

} // namespace tessaly
