#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaly {

/// A borrowed view of a 32-bit image: blue in bits 0-7, green 8-15, red 16-23,
/// alpha or padding 24-31. Rows may be padded; `bytesPerLine` is the stride.
/// The view owns nothing; the pixels must outlive it.
struct Pixels32 {
    unsigned char* bits = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t bytesPerLine = 0;

    std::uint32_t* row(int y) const
    {
        return reinterpret_cast<std::uint32_t*>(bits + y * bytesPerLine);
    }
};

/// The read-only twin of Pixels32, for the mask and donor layers.
struct ConstPixels32 {
    const unsigned char* bits = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t bytesPerLine = 0;

    ConstPixels32() = default;
    ConstPixels32(const unsigned char* b, int w, int h, std::ptrdiff_t bpl)
        : bits(b), width(w), height(h), bytesPerLine(bpl) {}
    ConstPixels32(const Pixels32& p) // NOLINT: a writable view reads too
        : bits(p.bits), width(p.width), height(p.height), bytesPerLine(p.bytesPerLine) {}

    const std::uint32_t* row(int y) const
    {
        return reinterpret_cast<const std::uint32_t*>(bits + y * bytesPerLine);
    }
};

/// A borrowed, read-only view of an image of one byte a pixel. Rows may be
/// padded; `bytesPerLine` is the stride. The view owns nothing.
struct ConstPixels8 {
    const unsigned char* bits = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t bytesPerLine = 0;

    const std::uint8_t* row(int y) const { return bits + y * bytesPerLine; }
};

/// A rectangle of image pixels with inclusive corners. The empty rectangle is
/// (0, 0, -1, -1); any rectangle with x1 > x2 or y1 > y2 is empty.
struct PixelRect {
    int x1 = 0;
    int y1 = 0;
    int x2 = -1;
    int y2 = -1;

    bool isEmpty() const { return x1 > x2 || y1 > y2; }
    int width() const { return x2 - x1 + 1; }
    int height() const { return y2 - y1 + 1; }

    /// The smallest rectangle holding both; an empty operand adds nothing.
    PixelRect united(const PixelRect& o) const
    {
        if (o.isEmpty())
            return *this;
        if (isEmpty())
            return o;
        return {x1 < o.x1 ? x1 : o.x1, y1 < o.y1 ? y1 : o.y1,
                x2 > o.x2 ? x2 : o.x2, y2 > o.y2 ? y2 : o.y2};
    }

    friend bool operator==(const PixelRect& a, const PixelRect& b)
    {
        return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
    }
    friend bool operator!=(const PixelRect& a, const PixelRect& b) { return !(a == b); }
};

/// Values of the mask and donor layers. Readers treat any non-zero word as set.
constexpr std::uint32_t MaskValue = 0xFFFF0000u;  // opaque red
constexpr std::uint32_t DonorValue = 0xFF00FF00u; // opaque green

/// Bits of a byte that holds both layers at one pixel (see FillLayers::roles).
constexpr std::uint8_t MaskedBit = 1;
constexpr std::uint8_t DonorBit = 2;

} // namespace tessaly
