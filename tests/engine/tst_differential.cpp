// The engine against the plain reference implementation in referenceinpaint.cpp:
// on thousands of generated images, masks and donor layers both must give the
// same pixels and the same progress values. Every case comes from a seeded
// generator, so a failure names a case that fails the same way on every run.

#include "referenceinpaint.h"

#include "engine/donorregion.h"
#include "engine/inpaint.h"
#include "engine/levelsolver.h"
#include "engine/pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Words = std::vector<std::uint32_t>;

std::size_t at(int x, int y, int width)
{
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

int uniformInt(std::mt19937& rng, int lo, int hi) // inclusive
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

bool chance(std::mt19937& rng, double p)
{
    return std::bernoulli_distribution(p)(rng);
}

std::uint8_t clampByte(double v)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return 0xFF000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | std::uint32_t{b};
}

std::uint32_t randomColour(std::mt19937& rng)
{
    return rgb(static_cast<std::uint8_t>(uniformInt(rng, 0, 255)),
               static_cast<std::uint8_t>(uniformInt(rng, 0, 255)),
               static_cast<std::uint8_t>(uniformInt(rng, 0, 255)));
}

std::uint8_t channel(std::uint32_t p, int shift)
{
    return static_cast<std::uint8_t>((p >> shift) & 0xFFu);
}

// ---------------------------------------------------------------------------
// Pictures

enum class Texture { Gradient, Stripes, Blocks, Bricks, Palette, Noise, Uniform };
const char* const textureNames[] = {"gradient", "stripes", "blocks", "bricks",
                                    "palette", "noise", "uniform"};

/// A smooth ramp between two colours plus a little grain, like sky or a wall.
void paintGradient(Words& image, int width, int height, std::mt19937& rng)
{
    const std::uint32_t from = randomColour(rng);
    const std::uint32_t to = randomColour(rng);
    const double angle = uniformInt(rng, 0, 359) * 3.14159265 / 180.0;
    const double grain = uniformInt(rng, 0, 12);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double span = std::max(1, width + height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double t = std::clamp(0.5 + (x * std::cos(angle) + y * std::sin(angle)) / span, 0.0, 1.0);
            std::uint8_t c[3];
            for (int k = 0; k < 3; ++k) {
                const double a = channel(from, 8 * k);
                const double b = channel(to, 8 * k);
                c[k] = clampByte(a + (b - a) * t + grain * noise(rng));
            }
            image[at(x, y, width)] = rgb(c[2], c[1], c[0]);
        }
    }
}

/// Soft stripes of two colours at any angle and period.
void paintStripes(Words& image, int width, int height, std::mt19937& rng)
{
    const std::uint32_t a = randomColour(rng);
    const std::uint32_t b = randomColour(rng);
    const double angle = uniformInt(rng, 0, 179) * 3.14159265 / 180.0;
    const double period = uniformInt(rng, 2, 12);
    const bool hard = chance(rng, 0.5);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double phase = (x * std::cos(angle) + y * std::sin(angle)) * 2 * 3.14159265 / period;
            double t = 0.5 + 0.5 * std::sin(phase);
            if (hard)
                t = t < 0.5 ? 0.0 : 1.0;
            std::uint8_t c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = clampByte(channel(a, 8 * k) * (1 - t) + channel(b, 8 * k) * t);
            image[at(x, y, width)] = rgb(c[2], c[1], c[0]);
        }
    }
}

/// Flat rectangles of random colours over a flat background.
void paintBlocks(Words& image, int width, int height, std::mt19937& rng)
{
    std::fill(image.begin(), image.end(), randomColour(rng));
    const int count = uniformInt(rng, 2, 10);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t colour = randomColour(rng);
        const int x1 = uniformInt(rng, 0, width - 1);
        const int y1 = uniformInt(rng, 0, height - 1);
        const int x2 = std::min(width - 1, x1 + uniformInt(rng, 0, std::max(1, width / 2)));
        const int y2 = std::min(height - 1, y1 + uniformInt(rng, 0, std::max(1, height / 2)));
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                image[at(x, y, width)] = colour;
    }
}

/// A brick wall: staggered bricks of slightly varying colour with grain,
/// one-pixel mortar joints.
void paintBricks(Words& image, int width, int height, std::mt19937& rng)
{
    const int brickWidth = uniformInt(rng, 3, 12);
    const int brickHeight = uniformInt(rng, 2, 6);
    const std::uint32_t mortar = rgb(static_cast<std::uint8_t>(uniformInt(rng, 150, 210)),
                                     static_cast<std::uint8_t>(uniformInt(rng, 150, 210)),
                                     static_cast<std::uint8_t>(uniformInt(rng, 140, 200)));
    const int baseRed = uniformInt(rng, 120, 200);
    std::normal_distribution<double> noise(0.0, 6.0);
    std::vector<int> shade(1024);
    for (int& s : shade)
        s = uniformInt(rng, -25, 25);
    for (int y = 0; y < height; ++y) {
        const int row = y / brickHeight;
        const int offset = (row % 2) * (brickWidth / 2);
        for (int x = 0; x < width; ++x) {
            const int column = (x + offset) / brickWidth;
            const bool joint = y % brickHeight == 0 || (x + offset) % brickWidth == 0;
            if (joint) {
                image[at(x, y, width)] = mortar;
                continue;
            }
            const int s = shade[static_cast<std::size_t>((row * 37 + column * 11) % 1024)];
            image[at(x, y, width)] = rgb(clampByte(baseRed + s + noise(rng)),
                                         clampByte(60 + s / 2 + noise(rng)),
                                         clampByte(45 + s / 2 + noise(rng)));
        }
    }
}

/// Two or three colours at random: many candidates score the same.
void paintPalette(Words& image, std::mt19937& rng)
{
    std::uint32_t palette[3] = {randomColour(rng), randomColour(rng), randomColour(rng)};
    const int colours = uniformInt(rng, 2, 3);
    for (std::uint32_t& p : image)
        p = palette[uniformInt(rng, 0, colours - 1)];
}

void paintTexture(Texture texture, Words& image, int width, int height, std::mt19937& rng)
{
    switch (texture) {
    case Texture::Gradient: paintGradient(image, width, height, rng); break;
    case Texture::Stripes: paintStripes(image, width, height, rng); break;
    case Texture::Blocks: paintBlocks(image, width, height, rng); break;
    case Texture::Bricks: paintBricks(image, width, height, rng); break;
    case Texture::Palette: paintPalette(image, rng); break;
    case Texture::Noise:
        for (std::uint32_t& p : image)
            p = randomColour(rng);
        break;
    case Texture::Uniform: std::fill(image.begin(), image.end(), randomColour(rng)); break;
    }
}

// ---------------------------------------------------------------------------
// Masks

enum class Shape { Rectangle, CornerRectangle, Disc, Wire, Ring, Blobs, Scribble, Pixel, Everything, Nothing };
const char* const shapeNames[] = {"rectangle", "corner rectangle", "disc", "wire", "ring",
                                  "blobs", "scribble", "pixel", "everything", "nothing"};

struct Painter {
    Words& layer;
    int width;
    int height;
    std::uint32_t value;

    void set(int x, int y)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            layer[at(x, y, width)] = value;
    }
    void rectangle(int x1, int y1, int x2, int y2)
    {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                set(x, y);
    }
    void disc(int cx, int cy, int radius, int innerRadius = -1)
    {
        for (int y = cy - radius; y <= cy + radius; ++y) {
            for (int x = cx - radius; x <= cx + radius; ++x) {
                const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d2 <= radius * radius + radius && d2 > innerRadius * innerRadius + innerRadius)
                    set(x, y);
            }
        }
    }
    void line(int x0, int y0, int x1, int y1, int thickness)
    {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            const double t = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
            const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
            const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
            rectangle(x, y, x + thickness - 1, y + thickness - 1);
        }
    }
};

void paintMask(Shape shape, Painter& p, std::mt19937& rng)
{
    const int w = p.width;
    const int h = p.height;
    const int size = std::max(w, h);
    switch (shape) {
    case Shape::Rectangle: {
        const int x1 = uniformInt(rng, 0, w - 1);
        const int y1 = uniformInt(rng, 0, h - 1);
        p.rectangle(x1, y1, uniformInt(rng, x1, std::min(w - 1, x1 + w / 2)),
                    uniformInt(rng, y1, std::min(h - 1, y1 + h / 2)));
        break;
    }
    case Shape::CornerRectangle: {
        // Anchored at a corner or along an edge of the image.
        const int rw = uniformInt(rng, 1, std::max(1, w / 2));
        const int rh = uniformInt(rng, 1, std::max(1, h / 2));
        const int x1 = chance(rng, 0.5) ? 0 : w - rw;
        const int y1 = chance(rng, 0.5) ? 0 : h - rh;
        if (chance(rng, 0.3))
            p.rectangle(x1, 0, x1 + rw - 1, h - 1); // a band across the whole image
        else
            p.rectangle(x1, y1, x1 + rw - 1, y1 + rh - 1);
        break;
    }
    case Shape::Disc:
        p.disc(uniformInt(rng, -1, w), uniformInt(rng, -1, h), uniformInt(rng, 0, std::max(1, size / 4)));
        break;
    case Shape::Wire: {
        const int thickness = chance(rng, 0.7) ? 1 : 2;
        const int count = uniformInt(rng, 1, 3);
        for (int i = 0; i < count; ++i)
            p.line(uniformInt(rng, 0, w - 1), uniformInt(rng, 0, h - 1), uniformInt(rng, 0, w - 1),
                   uniformInt(rng, 0, h - 1), thickness);
        break;
    }
    case Shape::Ring: {
        const int outer = uniformInt(rng, 1, std::max(1, size / 3));
        p.disc(uniformInt(rng, 0, w - 1), uniformInt(rng, 0, h - 1), outer,
               uniformInt(rng, 0, outer - 1));
        break;
    }
    case Shape::Blobs: {
        const int count = uniformInt(rng, 2, 5);
        for (int i = 0; i < count; ++i) {
            const int x = uniformInt(rng, 0, w - 1);
            const int y = uniformInt(rng, 0, h - 1);
            const int r = uniformInt(rng, 0, std::max(1, size / 8));
            if (chance(rng, 0.5))
                p.disc(x, y, r);
            else
                p.rectangle(x, y, x + r, y + uniformInt(rng, 0, r));
        }
        break;
    }
    case Shape::Scribble: {
        int x = uniformInt(rng, 0, w - 1);
        int y = uniformInt(rng, 0, h - 1);
        const int brush = uniformInt(rng, 0, 2);
        const int steps = uniformInt(rng, 1, 4 * size);
        for (int i = 0; i < steps; ++i) {
            p.disc(x, y, brush);
            x = std::clamp(x + uniformInt(rng, -1, 1), 0, w - 1);
            y = std::clamp(y + uniformInt(rng, -1, 1), 0, h - 1);
        }
        break;
    }
    case Shape::Pixel: p.set(uniformInt(rng, 0, w - 1), uniformInt(rng, 0, h - 1)); break;
    case Shape::Everything: p.rectangle(0, 0, w - 1, h - 1); break;
    case Shape::Nothing: break;
    }
}

/// A rectangle or disc over a third to three quarters of the image, large
/// enough that levels have more than 1500 targets and report progress.
void paintBigHole(Shape shape, Painter& p, std::mt19937& rng)
{
    const int w = p.width;
    const int h = p.height;
    if (shape == Shape::Disc) {
        p.disc(uniformInt(rng, w / 4, 3 * w / 4), uniformInt(rng, h / 4, 3 * h / 4),
               uniformInt(rng, std::min(w, h) / 5, std::min(w, h) / 2));
        return;
    }
    const int rw = uniformInt(rng, w / 3, 3 * w / 4);
    const int rh = uniformInt(rng, h / 3, 3 * h / 4);
    const int x1 = uniformInt(rng, 0, w - rw);
    const int y1 = uniformInt(rng, 0, h - rh);
    p.rectangle(x1, y1, x1 + rw - 1, y1 + rh - 1);
}

// ---------------------------------------------------------------------------
// Donor layers

enum class DonorKind { Default, DefaultPlusInside, Rectangles, Complement, Scattered, Empty };
const char* const donorNames[] = {"default", "default + donors inside the hole", "rectangles",
                                  "all but the hole", "scattered", "empty"};

tessaly::Pixels32 viewOf(Words& words, int width, int height)
{
    return {reinterpret_cast<unsigned char*>(words.data()), width, height,
            static_cast<std::ptrdiff_t>(width) * 4};
}

tessaly::ConstPixels32 constViewOf(const Words& words, int width, int height)
{
    return {reinterpret_cast<const unsigned char*>(words.data()), width, height,
            static_cast<std::ptrdiff_t>(width) * 4};
}

void paintDonor(DonorKind kind, const Words& mask, Words& donor, int width, int height, std::mt19937& rng)
{
    Painter p{donor, width, height, tessaly::DonorValue};
    switch (kind) {
    case DonorKind::Default:
    case DonorKind::DefaultPlusInside: {
        const tessaly::ConstPixels32 maskView = constViewOf(mask, width, height);
        tessaly::computeDefaultDonor(maskView, tessaly::boundingRectOf(maskView),
                                     viewOf(donor, width, height));
        if (kind == DonorKind::DefaultPlusInside) {
            const int count = uniformInt(rng, 1, 4);
            for (int i = 0; i < count; ++i)
                p.set(uniformInt(rng, 0, width - 1), uniformInt(rng, 0, height - 1));
        }
        break;
    }
    case DonorKind::Rectangles: {
        // May overlap the hole: such pixels are donors and keep their colour.
        const int count = uniformInt(rng, 1, 3);
        for (int i = 0; i < count; ++i) {
            const int x1 = uniformInt(rng, 0, width - 1);
            const int y1 = uniformInt(rng, 0, height - 1);
            p.rectangle(x1, y1, uniformInt(rng, x1, width - 1), uniformInt(rng, y1, height - 1));
        }
        break;
    }
    case DonorKind::Complement:
        for (std::size_t i = 0; i < donor.size(); ++i)
            donor[i] = mask[i] == 0 ? tessaly::DonorValue : 0;
        break;
    case DonorKind::Scattered: {
        const double density = uniformInt(rng, 1, 30) / 100.0;
        for (std::uint32_t& d : donor)
            d = chance(rng, density) ? tessaly::DonorValue : 0;
        break;
    }
    case DonorKind::Empty: break;
    }
}

// ---------------------------------------------------------------------------
// Cases

struct Case {
    int width = 0;
    int height = 0;
    Words image;
    Words mask;
    Words donor;
    int levelCount = 1;
    int imagePadding = 0; // extra words per row in the buffers handed to the engine
    int layerPadding = 0;
    std::string description;
};

struct SizeRange {
    int minWidth, maxWidth, minHeight, maxHeight;
};

struct Family {
    const char* name;
    std::uint32_t seed;
    int count;
    SizeRange size;
    bool thin;     // one dimension forced to 1
    bool bigHoles; // holes of a third of the image and more
};

std::string hexDump(const char* name, const Words& words, int width)
{
    std::ostringstream out;
    out << "  " << name << ":";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i % static_cast<std::size_t>(width) == 0)
            out << "\n   ";
        char buffer[12];
        std::snprintf(buffer, sizeof buffer, " %08x", words[i]);
        out << buffer;
    }
    out << "\n";
    return out.str();
}

Case makeCase(const Family& family, int index)
{
    std::mt19937 rng(family.seed * 7919u + static_cast<std::uint32_t>(index));
    Case c;
    c.width = uniformInt(rng, family.size.minWidth, family.size.maxWidth);
    c.height = uniformInt(rng, family.size.minHeight, family.size.maxHeight);
    if (family.thin) {
        if (chance(rng, 0.5))
            c.width = 1;
        else
            c.height = 1;
    }
    const std::size_t pixels = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
    c.image.assign(pixels, 0);
    c.mask.assign(pixels, 0);
    c.donor.assign(pixels, 0);

    const auto texture = static_cast<Texture>(uniformInt(rng, 0, 6));
    paintTexture(texture, c.image, c.width, c.height, rng);
    const bool translucent = chance(rng, 0.2);
    if (translucent) {
        for (std::uint32_t& p : c.image)
            p = (p & 0x00FFFFFFu) | (static_cast<std::uint32_t>(uniformInt(rng, 0, 255)) << 24);
    }

    // Rare shapes rarely: a whole-image mask or none at all.
    int shapeIndex = uniformInt(rng, 0, 7);
    if (chance(rng, 0.02))
        shapeIndex = chance(rng, 0.5) ? 8 : 9;
    if (family.bigHoles)
        shapeIndex = chance(rng, 0.5) ? 0 : 2;
    const auto shape = static_cast<Shape>(shapeIndex);
    // Any non-zero word marks a masked pixel; now and then use odd ones.
    const bool oddMaskWords = chance(rng, 0.1);
    Painter maskPainter{c.mask, c.width, c.height, oddMaskWords ? 0x00000001u : tessaly::MaskValue};
    if (family.bigHoles)
        paintBigHole(shape, maskPainter, rng);
    else
        paintMask(shape, maskPainter, rng);
    if (oddMaskWords)
        for (std::uint32_t& m : c.mask)
            if (m != 0)
                m = chance(rng, 0.5) ? 0x80000000u : tessaly::MaskValue;

    int donorIndex = 0; // the default region most of the time
    if (chance(rng, 0.5))
        donorIndex = uniformInt(rng, 1, 5);
    const auto donorKind = static_cast<DonorKind>(donorIndex);
    paintDonor(donorKind, c.mask, c.donor, c.width, c.height, rng);

    const tessaly::PixelRect maskRect = tessaly::boundingRectOf(constViewOf(c.mask, c.width, c.height));
    const bool levelsFromMask = !maskRect.isEmpty() && chance(rng, 0.4);
    c.levelCount = levelsFromMask ? tessaly::levelCountFor(maskRect) : uniformInt(rng, 1, 5);

    c.imagePadding = chance(rng, 0.15) ? uniformInt(rng, 1, 3) : 0;
    c.layerPadding = chance(rng, 0.15) ? uniformInt(rng, 1, 3) : 0;

    std::ostringstream d;
    d << family.name << " case " << index << ": " << c.width << "x" << c.height << ", "
      << textureNames[static_cast<int>(texture)] << (translucent ? " (random alpha)" : "")
      << ", mask " << shapeNames[shapeIndex] << (oddMaskWords ? " (odd mask words)" : "")
      << " in (" << maskRect.x1 << "," << maskRect.y1 << ")-(" << maskRect.x2 << "," << maskRect.y2
      << "), donor " << donorNames[donorIndex] << ", " << c.levelCount << " level(s)"
      << (levelsFromMask ? " from the mask" : "") << ", padding " << c.imagePadding << "/"
      << c.layerPadding << "\n";
    if (pixels <= 64) {
        d << hexDump("image", c.image, c.width) << hexDump("mask", c.mask, c.width)
          << hexDump("donor", c.donor, c.width);
    }
    c.description = d.str();
    return c;
}

// ---------------------------------------------------------------------------
// Running both sides

struct Outcome {
    Words image;
    std::vector<int> progress;
    bool finished = true;
    int levelsDone = 0;
};

constexpr std::uint32_t PaddingWord = 0xDEADBEEFu;

/// Copies @p words into rows padded with @p padding extra words each.
Words padded(const Words& words, int width, int height, int padding)
{
    const int stride = width + padding;
    Words out(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), PaddingWord);
    for (int y = 0; y < height; ++y)
        std::copy_n(words.begin() + static_cast<std::ptrdiff_t>(at(0, y, width)), width,
                    out.begin() + static_cast<std::ptrdiff_t>(at(0, y, stride)));
    return out;
}

/// How the engine is given its layers, and where its working grid starts.
struct Window {
    /// 0: the whole layers; otherwise the layers over the masked and donor
    /// pixels' bounding rectangle grown by cropMargin - 1 (clipped).
    int cropMargin = 0;
    /// The engine's first margin around that rectangle; 0: its own choice.
    /// Small margins make the grid grow and the fill start over.
    int initialMargin = 0;
    /// Both layers given instead of two 32-bit layers as one byte a pixel
    /// (1, FillLayers::roles) or two bits (2, FillLayers::packedRoles), in
    /// rows padded like the layers' own; 0: as 32-bit layers.
    int roles = 0;
};

std::ostream& operator<<(std::ostream& out, const Window& w)
{
    return out << "window: layers cropped with margin " << w.cropMargin - 1
               << ", initial margin " << w.initialMargin
               << (w.roles == 1 ? ", as one byte a pixel" : w.roles == 2 ? ", as two bits a pixel" : "")
               << "\n";
}

/// The bounding rectangle of the non-zero words of either layer.
tessaly::PixelRect layersRect(const Case& c)
{
    tessaly::PixelRect r;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if ((c.mask[at(x, y, c.width)] | c.donor[at(x, y, c.width)]) != 0)
                r = r.united({x, y, x, y});
    return r;
}

/// Runs the engine; @p cancelAfter > 0 raises the cancel flag in the
/// progress hook's cancelAfter-th call.
Outcome runEngine(const Case& c, int cancelAfter = 0, const Window& window = {})
{
    Words image = padded(c.image, c.width, c.height, c.imagePadding);
    const Words mask = padded(c.mask, c.width, c.height, c.layerPadding);
    const Words donor = padded(c.donor, c.width, c.height, c.layerPadding);
    const auto layerView = [&](const Words& w) {
        return tessaly::ConstPixels32(reinterpret_cast<const unsigned char*>(w.data()), c.width, c.height,
                                      static_cast<std::ptrdiff_t>(c.width + c.layerPadding) * 4);
    };
    tessaly::Pixels32 imageView{reinterpret_cast<unsigned char*>(image.data()), c.width, c.height,
                                static_cast<std::ptrdiff_t>(c.width + c.imagePadding) * 4};

    Outcome out;
    std::atomic<bool> cancel{false};
    int levelsDone = -1;
    const tessaly::ProgressHook hook = [&](int value) {
        out.progress.push_back(levelsDone * 100 + value);
        if (cancelAfter > 0 && static_cast<int>(out.progress.size()) == cancelAfter)
            cancel = true;
    };
    std::vector<std::uint8_t> roles;
    if (window.cropMargin == 0 && window.initialMargin == 0 && window.roles == 0) {
        out.finished = tessaly::inpaintImage(imageView, layerView(mask), layerView(donor),
                                             c.levelCount, cancel, hook, levelsDone);
    } else {
        tessaly::FillLayers layers{layerView(mask), layerView(donor), 0, 0};
        const tessaly::PixelRect used = layersRect(c);
        if (window.cropMargin > 0 && !used.isEmpty()) {
            const int m = window.cropMargin - 1;
            const tessaly::PixelRect area{std::max(used.x1 - m, 0), std::max(used.y1 - m, 0),
                                          std::min(used.x2 + m, c.width - 1),
                                          std::min(used.y2 + m, c.height - 1)};
            const auto part = [&](const tessaly::ConstPixels32& whole) {
                return tessaly::ConstPixels32(whole.bits + area.y1 * whole.bytesPerLine + 4 * area.x1,
                                              area.width(), area.height(), whole.bytesPerLine);
            };
            layers = {part(layers.mask), part(layers.donor), area.x1, area.y1};
        }
        if (window.roles != 0) {
            // Built from the case's own words, not through the engine; the
            // padding and the unused bits of a packed row's last byte set.
            const int width = layers.mask.width;
            const bool packed = window.roles == 2;
            const int stride = (packed ? (width + 3) / 4 : width) + c.layerPadding;
            roles.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(layers.mask.height),
                         packed ? 0 : 0xA5);
            for (int y = 0; y < layers.mask.height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const std::size_t i = at(layers.left + x, layers.top + y, c.width);
                    const auto role = static_cast<std::uint8_t>(
                        (c.mask[i] != 0 ? tessaly::MaskedBit : 0)
                        | (c.donor[i] != 0 ? tessaly::DonorBit : 0));
                    if (packed)
                        roles[at(x / 4, y, stride)] |= static_cast<std::uint8_t>(role << (2 * (x % 4)));
                    else
                        roles[at(x, y, stride)] = role;
                }
                if (packed) {
                    for (int x = width; x % 4 != 0; ++x)
                        roles[at(x / 4, y, stride)] |= static_cast<std::uint8_t>(3 << (2 * (x % 4)));
                    for (int x = (width + 3) / 4; x < stride; ++x)
                        roles[at(x, y, stride)] = 0xA5;
                }
            }
            const tessaly::ConstPixels8 view{roles.data(), width, layers.mask.height, stride};
            (packed ? layers.packedRoles : layers.roles) = view;
            layers.mask = {};
            layers.donor = {};
        }
        out.finished = tessaly::inpaintImage(imageView, layers, c.levelCount, cancel, hook,
                                             levelsDone, window.initialMargin);
    }
    out.levelsDone = levelsDone;

    out.image.resize(c.image.size());
    const int stride = c.width + c.imagePadding;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < stride; ++x) {
            if (x < c.width)
                out.image[at(x, y, c.width)] = image[at(x, y, stride)];
            else if (image[at(x, y, stride)] != PaddingWord)
                ADD_FAILURE() << "engine wrote the row padding at (" << x << "," << y << ")";
        }
    }
    return out;
}

Outcome runReference(const Case& c, int cancelAfter = 0)
{
    Outcome out;
    out.image = c.image;
    std::atomic<bool> cancel{false};
    reference::inpaint(out.image, c.mask, c.donor, c.width, c.height, c.levelCount, &out.progress,
                       &cancel, [&](int) {
                           if (cancelAfter > 0 && static_cast<int>(out.progress.size()) == cancelAfter)
                               cancel = true;
                       });
    out.finished = !cancel;
    out.levelsDone = c.levelCount;
    return out;
}

std::string sequence(const std::vector<int>& values)
{
    std::ostringstream out;
    out << "(" << values.size() << " values)";
    for (std::size_t i = 0; i < values.size() && i < 120; ++i)
        out << " " << values[i];
    return out.str();
}

/// Empty when both outcomes agree, otherwise what differs first.
std::string difference(const Case& c, const Outcome& engine, const Outcome& expected)
{
    std::ostringstream out;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const std::size_t i = at(x, y, c.width);
            if (engine.image[i] != expected.image[i]) {
                std::size_t count = 0;
                for (std::size_t k = 0; k < engine.image.size(); ++k)
                    count += engine.image[k] != expected.image[k] ? 1u : 0u;
                char buffer[160];
                std::snprintf(buffer, sizeof buffer,
                              "first differing pixel (%d,%d): engine %08x, reference %08x; "
                              "%zu pixel(s) differ\n",
                              x, y, engine.image[i], expected.image[i], count);
                out << buffer;
                y = c.height;
                break;
            }
        }
    }
    if (engine.progress != expected.progress) {
        out << "progress differs:\n  engine    " << sequence(engine.progress) << "\n  reference "
            << sequence(expected.progress) << "\n";
    }
    if (engine.finished != expected.finished)
        out << "engine returned " << engine.finished << ", reference finished " << expected.finished << "\n";
    if (engine.levelsDone != expected.levelsDone)
        out << "levelsDone " << engine.levelsDone << ", expected " << expected.levelsDone << "\n";
    return out.str();
}

/// Properties the reference must have on its own, whatever the engine does:
/// only targets change; a finished fill gives every target the whole word,
/// alpha included, of some donor; progress climbs level by level.
std::string referenceFault(const Case& c, const Outcome& r)
{
    std::ostringstream out;
    std::vector<std::uint32_t> donorWords;
    for (std::size_t i = 0; i < c.image.size(); ++i)
        if (c.donor[i] != 0)
            donorWords.push_back(c.image[i]);
    std::sort(donorWords.begin(), donorWords.end());
    for (std::size_t i = 0; i < c.image.size(); ++i) {
        const bool target = c.mask[i] != 0 && c.donor[i] == 0;
        if (!target && r.image[i] != c.image[i]) {
            out << "reference changed pixel " << i << " outside the hole\n";
            break;
        }
        if (target && r.finished && !donorWords.empty()
            && !std::binary_search(donorWords.begin(), donorWords.end(), r.image[i])) {
            out << "reference filled pixel " << i << " with a word no donor has\n";
            break;
        }
    }
    if (!std::is_sorted(r.progress.begin(), r.progress.end()))
        out << "reference progress goes backwards\n";
    if (!r.progress.empty() && (r.progress.front() < 0 || r.progress.back() > (c.levelCount - 1) * 100 + 98))
        out << "reference progress out of range\n";
    return out.str();
}

// ---------------------------------------------------------------------------

class Differential : public ::testing::TestWithParam<Family> {};

TEST_P(Differential, engineMatchesReference)
{
    const Family& family = GetParam();
    for (int index = 0; index < family.count; ++index) {
        const Case c = makeCase(family, index);
        const Outcome expected = runReference(c);
        const std::string fault = referenceFault(c, expected);
        ASSERT_TRUE(fault.empty()) << c.description << fault;

        const Outcome engine = runEngine(c);
        const std::string diff = difference(c, engine, expected);
        // Stop at the first failing case: it is the one to reduce.
        ASSERT_TRUE(diff.empty()) << c.description << diff;

        // The same fill on layers of just the part that holds the hole,
        // from a working grid that starts too small and grows.
        const Window window{1 + index % 4, 1 + index % 7, index % 3};
        const Outcome windowed = runEngine(c, 0, window);
        const std::string windowDiff = difference(c, windowed, expected);
        ASSERT_TRUE(windowDiff.empty()) << c.description << window << windowDiff;

        if (index % 64 == 0) {
            const Outcome again = runEngine(c);
            ASSERT_TRUE(again.image == engine.image && again.progress == engine.progress)
                << c.description << "engine gave a different result on the same input";
        }
    }
}

// Every way of computing scores gives the same fills: the plain loop, SSE2
// and AVX2 as well as the path the processor picks.
class DifferentialScoringPath
    : public ::testing::TestWithParam<tessaly::LevelSolver::ScoringPath> {
protected:
    void TearDown() override
    {
        tessaly::LevelSolver::setScoringPath(tessaly::LevelSolver::ScoringPath::Fastest);
    }
};

TEST_P(DifferentialScoringPath, engineMatchesReference)
{
    tessaly::LevelSolver::setScoringPath(GetParam());
    const Family family{"scoringPath", 71, 300, {9, 60, 9, 60}, false, false};
    for (int index = 0; index < family.count; ++index) {
        const Case c = makeCase(family, index);
        const Outcome expected = runReference(c);
        const Outcome engine = runEngine(c, 0, Window{1 + index % 3, index % 5, index % 3});
        const std::string diff = difference(c, engine, expected);
        ASSERT_TRUE(diff.empty()) << c.description << diff;
    }
}

// AVX2 stands beside AVX-512, the path picked where the processor has both;
// a processor without a path runs the plain loop in its place.
INSTANTIATE_TEST_SUITE_P(Paths, DifferentialScoringPath,
                         ::testing::Values(tessaly::LevelSolver::ScoringPath::Avx2,
                                           tessaly::LevelSolver::ScoringPath::Sse2,
                                           tessaly::LevelSolver::ScoringPath::Scalar),
                         [](const ::testing::TestParamInfo<tessaly::LevelSolver::ScoringPath>& row) {
                             switch (row.param) {
                             case tessaly::LevelSolver::ScoringPath::Avx2:
                                 return std::string("avx2");
                             case tessaly::LevelSolver::ScoringPath::Sse2:
                                 return std::string("sse2");
                             default:
                                 return std::string("scalar");
                             }
                         });

// Most cases are small, so that thousands run in seconds; the large ones have
// levels with more than 1500 targets, which report progress.
const Family families[] = {
    {"tiny", 11, 1600, {1, 8, 1, 8}, false, false},
    {"thin", 23, 400, {2, 64, 2, 64}, true, false},
    {"small", 37, 1500, {9, 40, 9, 40}, false, false},
    {"medium", 41, 250, {40, 80, 40, 80}, false, false},
    {"large", 53, 24, {110, 130, 80, 100}, false, false},
    {"bigHoles", 67, 16, {100, 130, 75, 100}, false, true},
};

INSTANTIATE_TEST_SUITE_P(Generated, Differential, ::testing::ValuesIn(families),
                         [](const ::testing::TestParamInfo<Family>& row) {
                             return std::string(row.param.name);
                         });

Case blankCase(int width, int height, int levelCount, const char* description)
{
    Case c;
    c.width = width;
    c.height = height;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    c.image.assign(pixels, 0);
    c.mask.assign(pixels, 0);
    c.donor.assign(pixels, 0);
    c.levelCount = levelCount;
    c.description = std::string(description) + "\n";
    return c;
}

/// One level with @p targets masked pixels in a 70 x 50 brick wall: a 50 x 30
/// hole, less or plus a few pixels.
Case progressThresholdCase(int targets)
{
    Case c = blankCase(70, 50, 1, targets == 1500 ? "1500 targets" : "1501 targets");
    std::mt19937 rng(7);
    paintBricks(c.image, c.width, c.height, rng);
    Painter mask{c.mask, c.width, c.height, tessaly::MaskValue};
    mask.rectangle(10, 10, 59, 39);
    if (targets > 1500)
        mask.set(60, 10);
    paintDonor(DonorKind::Default, c.mask, c.donor, c.width, c.height, rng);
    return c;
}

/// Everything masked but five donors near the top left corner. On the
/// coarsest lattice (step 4 by 3) the first targets meet only unfilled
/// targets on their walk, so their neighbourhood is empty: every candidate
/// scores 0 and the last donor of the first random block wins.
Case emptyNeighbourhoodCase()
{
    Case c = blankCase(17, 13, 3, "17x13, all masked, donors (0,0) (3,0) (0,3) (0,6) (4,0), 3 levels");
    for (std::size_t i = 0; i < c.image.size(); ++i) {
        c.image[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x030507u);
        c.mask[i] = tessaly::MaskValue;
    }
    Painter donor{c.donor, c.width, c.height, tessaly::DonorValue};
    for (const auto& d : {std::pair{0, 0}, {3, 0}, {0, 3}, {0, 6}, {4, 0}})
        donor.set(d.first, d.second);
    return c;
}

/// A 1 x 60 column with a hole in the middle, over five levels.
Case columnCase()
{
    Case c = blankCase(1, 60, 5, "1x60 gradient, hole rows 20-34, 5 levels");
    std::mt19937 rng(3);
    paintGradient(c.image, c.width, c.height, rng);
    Painter{c.mask, c.width, c.height, tessaly::MaskValue}.rectangle(0, 20, 0, 34);
    paintDonor(DonorKind::Complement, c.mask, c.donor, c.width, c.height, rng);
    return c;
}

struct HandBuilt {
    const char* name;
    Case (*make)();
    std::size_t progressValues; // how many the fill reports
};

class DifferentialHandBuilt : public ::testing::TestWithParam<HandBuilt> {};

TEST_P(DifferentialHandBuilt, engineMatchesReference)
{
    const Case c = GetParam().make();
    const Outcome expected = runReference(c);
    EXPECT_EQ(expected.progress.size(), GetParam().progressValues) << c.description;
    for (const Window& window : {Window{}, Window{1, 1}, Window{2, 3}, Window{1, 0, 1}, Window{2, 0, 2}}) {
        const Outcome engine = runEngine(c, 0, window);
        const std::string diff = difference(c, engine, expected);
        EXPECT_TRUE(diff.empty()) << c.description << window << diff;
    }
}

// 1501 targets: a report before targets 0, 30, ..., 1500 of each pass.
const HandBuilt handBuilt[] = {
    {"exactly1500Targets", [] { return progressThresholdCase(1500); }, 0},
    {"with1501Targets", [] { return progressThresholdCase(1501); }, 102},
    {"emptyNeighbourhood", emptyNeighbourhoodCase, 0},
    {"oneColumnFiveLevels", columnCase, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, DifferentialHandBuilt, ::testing::ValuesIn(handBuilt),
                         [](const ::testing::TestParamInfo<HandBuilt>& row) {
                             return std::string(row.param.name);
                         });

/// A hole large enough that both levels report progress: a brick wall of
/// 120 x 90 with a 100 x 80 hole, filled over two levels; the coarse one has
/// 2000 targets and reports 50 times per pass.
Case cancellableCase()
{
    Case c = blankCase(120, 90, tessaly::levelCountFor({10, 5, 109, 84}),
                       "brick wall 120x90, hole (10,5)-(109,84), default donor, 2 levels");
    std::mt19937 rng(99);
    paintBricks(c.image, c.width, c.height, rng);
    Painter{c.mask, c.width, c.height, tessaly::MaskValue}.rectangle(10, 5, 109, 84);
    paintDonor(DonorKind::Default, c.mask, c.donor, c.width, c.height, rng);
    return c;
}

/// Cancelling from the progress hook: the target in progress is still
/// filled, the pass ends before the next one, every later pass and level does
/// nothing, and the image is written back as far as it got. Also when the
/// working grid starts too small: the fill starts over, and must not report
/// twice or stop where it did not stop before.
void expectSameStop(const Case& c, int cancelAfter, const Window& window)
{
    const Outcome expected = runReference(c, cancelAfter);
    ASSERT_FALSE(expected.finished);
    const Outcome engine = runEngine(c, cancelAfter, window);
    const std::string diff = difference(c, engine, expected);
    EXPECT_TRUE(diff.empty()) << c.description << "cancelled after progress call " << cancelAfter
                              << "\n" << window << diff;
}

class DifferentialCancel : public ::testing::TestWithParam<int> {};

TEST_P(DifferentialCancel, stopsAtTheSameTarget)
{
    static const Case c = cancellableCase();
    for (const Window& window : {Window{}, Window{1, 1}, Window{3, 8}})
        expectSameStop(c, GetParam(), window);
}

// 1: at once; 30: within the first pass of the coarse level; 50, 51: the last
// report of its first pass and the first of its second; 100: its very last
// report; 102: the second report of the fine level.
INSTANTIATE_TEST_SUITE_P(AfterProgressCall, DifferentialCancel,
                         ::testing::Values(1, 30, 50, 51, 100, 102));

/// The same hole with a donor band of 3 pixels in a larger wall: the masked
/// and donor pixels' bounding rectangle leaves room on every side, so a
/// working grid that starts small must grow, also while a target is filled
/// after the cancelling progress call.
Case tightBandCase()
{
    Case c = blankCase(140, 110, tessaly::levelCountFor({20, 15, 119, 94}),
                       "brick wall 140x110, hole (20,15)-(119,94), donor band of 3 px, 2 levels");
    std::mt19937 rng(99);
    paintBricks(c.image, c.width, c.height, rng);
    Painter{c.donor, c.width, c.height, tessaly::DonorValue}.rectangle(17, 12, 122, 97);
    Painter{c.donor, c.width, c.height, 0}.rectangle(20, 15, 119, 94);
    Painter{c.mask, c.width, c.height, tessaly::MaskValue}.rectangle(20, 15, 119, 94);
    return c;
}

struct GrowingCancel {
    const char* name;
    int cancelAfter;
    int initialMargin;
};

std::ostream& operator<<(std::ostream& out, const GrowingCancel& row)
{
    return out << "cancel after progress call " << row.cancelAfter << ", initial margin "
               << row.initialMargin;
}

class DifferentialCancelWhileGrowing : public ::testing::TestWithParam<GrowingCancel> {};

// The cancellable case's donor band reaches the image's edges, so its grid
// never grows after the cancelling call. Here the first target's
// neighbourhood leaves a small window after the first progress call raised
// the flag: the attempt that follows replays that target without reading
// the flag, and stops after it as a single attempt does.
TEST_P(DifferentialCancelWhileGrowing, stopsAtTheSameTarget)
{
    static const Case c = tightBandCase();
    const GrowingCancel& row = GetParam();
    expectSameStop(c, row.cancelAfter, Window{1, row.initialMargin});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DifferentialCancelWhileGrowing,
    ::testing::Values(GrowingCancel{"atOnceOnAOnePixelMargin", 1, 1},
                      GrowingCancel{"atOnceOnAThreePixelMargin", 1, 3},
                      GrowingCancel{"atOnceOnASixteenPixelMargin", 1, 16},
                      GrowingCancel{"inTheCoarseLevel", 30, 1},
                      GrowingCancel{"inTheFineLevel", 102, 2}),
    [](const ::testing::TestParamInfo<GrowingCancel>& row) { return std::string(row.param.name); });

TEST(DifferentialLevelCount, matchesReference)
{
    const int sizes[][3] = {{50, 50, 1}, {51, 50, 2}, {100, 100, 2}, {1000, 800, 6}, {4000, 3000, 8},
                            {1, 1, 1}, {2500, 1, 1}, {2501, 1, 2}, {1, 100000, 2}};
    for (const auto& s : sizes) {
        EXPECT_EQ(reference::levelCountFor(s[0], s[1]), s[2]) << s[0] << "x" << s[1];
        EXPECT_EQ(tessaly::levelCountFor({7, 3, 7 + s[0] - 1, 3 + s[1] - 1}), s[2]) << s[0] << "x" << s[1];
    }
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        const int w = uniformInt(rng, 1, 9000);
        const int h = uniformInt(rng, 1, 9000);
        ASSERT_EQ(tessaly::levelCountFor({0, 0, w - 1, h - 1}), reference::levelCountFor(w, h))
            << w << "x" << h;
    }
}

} // namespace
