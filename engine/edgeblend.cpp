#include "engine/edgeblend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace tessaly {

BlendPixels blendPixelsOf(Pixels32 image)
{
    // Blue is the word's low byte: the first in memory on a little-endian
    // machine, where alpha comes last, and the last on a big-endian one.
    const std::uint32_t probe = 1;
    unsigned char firstByte = 0;
    std::memcpy(&firstByte, &probe, 1);
    BlendPixels view;
    view.bits = image.bits;
    view.width = image.width;
    view.height = image.height;
    view.bytesPerLine = image.bytesPerLine;
    view.bytesPerSample = 1;
    view.samplesPerPixel = 4;
    view.firstColour = firstByte == 1 ? 0 : 1;
    view.colourCount = 3;
    return view;
}

namespace {

constexpr int Directions = 4; // left, right, up, down
constexpr int StepX[Directions] = {-1, 1, 0, 0};
constexpr int StepY[Directions] = {0, 0, -1, 1};
constexpr std::int32_t NoCell = -1;

// The role byte (MaskedBit, DonorBit) of image pixel (x, y); 0 outside the
// layers' area.
std::uint8_t roleAt(const FillLayers& layers, int x, int y)
{
    const int ax = x - layers.left;
    const int ay = y - layers.top;
    if (ax < 0 || ay < 0 || ax >= layers.width() || ay >= layers.height())
        return 0;
    if (layers.packedRoles.bits != nullptr)
        return static_cast<std::uint8_t>((layers.packedRoles.row(ay)[ax / 4] >> (2 * (ax % 4))) & 3);
    if (layers.roles.bits != nullptr)
        return layers.roles.row(ay)[ax];
    return static_cast<std::uint8_t>((layers.mask.row(ay)[ax] != 0 ? MaskedBit : 0)
                                     | (layers.donor.row(ay)[ax] != 0 ? DonorBit : 0));
}

// Pixels inpaintImage() fills: masked and not donors.
bool isFilled(std::uint8_t role)
{
    return role == MaskedBit;
}

/**
 * One level of the solver's hierarchy. At level 0 a cell is a filled pixel;
 * a cell of the level above is a 2 x 2 block of the one below (positions
 * halved). Each cell is one row of a symmetric matrix A: its diagonal, and up
 * to four neighbouring cells j with A_ij = -weight. Level 0's A is that of
 * the membrane: 4 (fewer at the image's edge) on the diagonal and -1 towards
 * each filled neighbour; a kept neighbour adds to the diagonal only. The
 * level above has the matrix P^T A P, P copying a block's value into its
 * pixels, so that every level's A is positive definite like level 0's.
 */
struct Level {
    std::vector<std::int32_t> x;
    std::vector<std::int32_t> y;
    std::vector<double> diagonal;
    std::vector<std::int32_t> neighbour; // Directions per cell; NoCell for none
    std::vector<float> weight;           // Directions per cell
    std::vector<std::int32_t> parent;    // the cell of the level above holding it
    std::vector<double> pixels;          // the filled pixels a cell stands for
    std::vector<double> inverse;         // 1 / (diagonal + screening * pixels)
    // Room for the cycle: the cells' unknowns and right-hand sides, channels
    // side by side, one cell more for missing neighbours.
    std::vector<double> unknown, rhs;

    std::size_t size() const { return x.size(); }
};

// The filled pixels in row order, as level 0.
Level filledPixels(const FillLayers& layers, int imageWidth, int imageHeight)
{
    Level level;
    std::vector<std::uint8_t> scratch(
        layers.needsScratch() ? static_cast<std::size_t>(std::max(layers.width(), 0)) : 0);
    // Where each row's cells begin, the rows of the area only.
    std::vector<std::size_t> rowStart;
    rowStart.reserve(static_cast<std::size_t>(std::max(layers.height(), 0)) + 1);
    for (int ay = 0; ay < layers.height(); ++ay) {
        rowStart.push_back(level.x.size());
        const int y = layers.top + ay;
        if (y < 0 || y >= imageHeight)
            continue;
        const std::uint8_t* roles = layers.rolesOfRow(ay, scratch.data());
        for (int ax = 0; ax < layers.width(); ++ax) {
            const int x = layers.left + ax;
            if (isFilled(roles[ax]) && x >= 0 && x < imageWidth) {
                level.x.push_back(x);
                level.y.push_back(y);
            }
        }
    }
    rowStart.push_back(level.x.size());

    const std::size_t n = level.x.size();
    level.diagonal.resize(n);
    level.pixels.assign(n, 1.0);
    level.neighbour.assign(n * Directions, NoCell);
    level.weight.assign(n * Directions, 0.0f);
    for (std::size_t row = 0; row + 1 < rowStart.size(); ++row) {
        const std::size_t begin = rowStart[row];
        const std::size_t end = rowStart[row + 1];
        // The row above (rows of the area follow each other), walked along
        // with this one.
        std::size_t above = row > 0 ? rowStart[row - 1] : begin;
        const std::size_t aboveEnd = begin;
        for (std::size_t i = begin; i < end; ++i) {
            const int x = level.x[i];
            const int y = level.y[i];
            level.diagonal[i] = (x > 0) + (x < imageWidth - 1) + (y > 0) + (y < imageHeight - 1);
            if (i > begin && level.x[i - 1] == x - 1) {
                level.neighbour[i * Directions + 0] = static_cast<std::int32_t>(i - 1);
                level.neighbour[(i - 1) * Directions + 1] = static_cast<std::int32_t>(i);
                level.weight[i * Directions + 0] = 1.0f;
                level.weight[(i - 1) * Directions + 1] = 1.0f;
            }
            while (above < aboveEnd && level.x[above] < x)
                ++above;
            if (above < aboveEnd && level.x[above] == x) {
                level.neighbour[i * Directions + 2] = static_cast<std::int32_t>(above);
                level.neighbour[above * Directions + 3] = static_cast<std::int32_t>(i);
                level.weight[i * Directions + 2] = 1.0f;
                level.weight[above * Directions + 3] = 1.0f;
            }
        }
    }
    return level;
}

// The level above @p fine: its 2 x 2 blocks, with the matrix P^T A P.
// Sets fine.parent.
Level coarsened(Level& fine)
{
    const std::size_t n = fine.size();
    std::vector<std::pair<std::uint64_t, std::int32_t>> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto bx = static_cast<std::uint32_t>(fine.x[i] >> 1);
        const auto by = static_cast<std::uint32_t>(fine.y[i] >> 1);
        keys[i] = {std::uint64_t{by} << 32 | bx, static_cast<std::int32_t>(i)};
    }
    std::sort(keys.begin(), keys.end());

    Level coarse;
    fine.parent.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        if (k == 0 || keys[k].first != keys[k - 1].first) {
            coarse.x.push_back(static_cast<std::int32_t>(keys[k].first & 0xFFFFFFFFu));
            coarse.y.push_back(static_cast<std::int32_t>(keys[k].first >> 32));
        }
        fine.parent[static_cast<std::size_t>(keys[k].second)] =
            static_cast<std::int32_t>(coarse.x.size() - 1);
    }
    std::vector<std::pair<std::uint64_t, std::int32_t>>().swap(keys);

    const std::size_t m = coarse.x.size();
    coarse.diagonal.assign(m, 0.0);
    coarse.pixels.assign(m, 0.0);
    coarse.neighbour.assign(m * Directions, NoCell);
    coarse.weight.assign(m * Directions, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const auto block = static_cast<std::size_t>(fine.parent[i]);
        coarse.diagonal[block] += fine.diagonal[i];
        coarse.pixels[block] += fine.pixels[i];
        for (int d = 0; d < Directions; ++d) {
            const std::int32_t j = fine.neighbour[i * Directions + static_cast<std::size_t>(d)];
            if (j == NoCell)
                continue;
            const float w = fine.weight[i * Directions + static_cast<std::size_t>(d)];
            const std::int32_t other = fine.parent[static_cast<std::size_t>(j)];
            if (static_cast<std::size_t>(other) == block) {
                // Both ends in the block: A_ij is a term of its diagonal.
                coarse.diagonal[block] -= static_cast<double>(w);
            } else {
                // Blocks are aligned, so a step left of a pixel is a step
                // left of its block.
                coarse.neighbour[block * Directions + static_cast<std::size_t>(d)] = other;
                coarse.weight[block * Directions + static_cast<std::size_t>(d)] += w;
            }
        }
    }
    return coarse;
}

/**
 * The membrane's matrix and a multigrid cycle that approximates its inverse,
 * used as the preconditioner of conjugate gradients: the cycle alone would
 * converge slowly where blocks cut thin holes badly, the gradients alone
 * slowly on large ones. All colour channels are solved together, their
 * values side by side in each cell (cell i, channel c at i * channels + c),
 * so that the cells' neighbours are read once for all of them.
 */
class MembraneSolver {
public:
    MembraneSolver(Level finest, std::size_t channels) : channels_(channels)
    {
        levels_.push_back(std::move(finest));
        // Blocks until few cells are left, or until blocks no longer merge
        // many (a one pixel line halves at best).
        while (levels_.back().size() > CoarsestSize && levels_.size() < MaxLevels) {
            Level above = coarsened(levels_.back());
            if (above.size() * 10 > levels_.back().size() * 9) {
                levels_.back().parent.clear();
                break;
            }
            levels_.push_back(std::move(above));
        }
        // Missing neighbours point at one cell past the last, whose values
        // stay 0: the sums over neighbours need no test.
        for (Level& level : levels_) {
            const auto past = static_cast<std::int32_t>(level.size());
            for (std::int32_t& j : level.neighbour)
                if (j == NoCell)
                    j = past;
        }
        setScreening(0.0);
        // The finest level's cycle works on the solver's own vectors.
        for (std::size_t k = 1; k < levels_.size(); ++k) {
            const std::size_t values = (levels_[k].size() + 1) * channels_;
            levels_[k].unknown.assign(values, 0.0);
            levels_[k].rhs.assign(values, 0.0);
        }
        const std::size_t values = (levels_[0].size() + 1) * channels_;
        r_.assign(values, 0.0);
        z_.assign(values, 0.0);
        p_.assign(values, 0.0);
        ap_.assign(values, 0.0);
    }

    const Level& finest() const { return levels_[0]; }

    /**
     * Adds @p screening times the identity to the membrane's matrix, on
     * every level (P^T I P counts a block's pixels): a correction asked at
     * the outline then fades inward over about 1 / sqrt(screening) pixels
     * instead of reaching across the hole.
     */
    void setScreening(double screening)
    {
        for (Level& level : levels_) {
            level.inverse.resize(level.size());
            for (std::size_t i = 0; i < level.size(); ++i)
                level.inverse[i] = 1.0 / (level.diagonal[i] + screening * level.pixels[i]);
        }
    }

    /**
     * Solves A x = b for every channel, from x = 0, to a relative residual of
     * 1e-4: a tenth of a level of 8 bits and less on the holes users remove.
     * @p b and @p x hold (cells + 1) * channels values; the last cell's are 0.
     */
    void solve(const std::vector<double>& b, std::vector<double>& x)
    {
        const Level& a = levels_[0];
        const std::size_t n = a.size();
        const std::size_t channels = channels_;
        std::fill(x.begin(), x.end(), 0.0);
        r_ = b;
        std::vector<double> bNorm = dots(b, b), rz(channels), pap(channels), rr(channels);
        std::vector<bool> done(channels);
        bool allDone = true;
        for (std::size_t c = 0; c < channels; ++c) {
            bNorm[c] = std::sqrt(bNorm[c]);
            done[c] = bNorm[c] == 0.0;
            allDone = allDone && done[c];
        }
        if (allDone)
            return;
        cycle(0, r_, z_);
        p_ = z_;
        rz = dots(r_, z_);
        std::vector<double> alpha(channels), beta(channels);
        for (int iteration = 0; iteration < MaxIterations; ++iteration) {
            multiply(a, p_, ap_);
            pap = dots(p_, ap_);
            for (std::size_t c = 0; c < channels; ++c) {
                if (!done[c] && !(pap[c] > 0.0))
                    done[c] = true;
                alpha[c] = done[c] ? 0.0 : rz[c] / pap[c];
            }
            for (std::size_t i = 0; i < n * channels; i += channels)
                for (std::size_t c = 0; c < channels; ++c) {
                    x[i + c] += alpha[c] * p_[i + c];
                    r_[i + c] -= alpha[c] * ap_[i + c];
                }
            rr = dots(r_, r_);
            allDone = true;
            for (std::size_t c = 0; c < channels; ++c) {
                done[c] = done[c] || std::sqrt(rr[c]) <= Tolerance * bNorm[c];
                allDone = allDone && done[c];
            }
            if (allDone)
                break;
            cycle(0, r_, z_);
            const std::vector<double> next = dots(r_, z_);
            for (std::size_t c = 0; c < channels; ++c) {
                beta[c] = done[c] || rz[c] == 0.0 ? 0.0 : next[c] / rz[c];
                rz[c] = next[c];
            }
            for (std::size_t i = 0; i < n * channels; i += channels)
                for (std::size_t c = 0; c < channels; ++c)
                    p_[i + c] = z_[i + c] + beta[c] * p_[i + c];
        }
    }

private:
    static constexpr std::size_t CoarsestSize = 64;
    static constexpr std::size_t MaxLevels = 24;
    static constexpr int Smoothing = 2;
    static constexpr int CoarsestSweeps = 20;
    static constexpr int MaxIterations = 400;
    static constexpr double Tolerance = 1e-4;
    static constexpr std::size_t MaxChannels = 4;

    std::vector<double> dots(const std::vector<double>& u, const std::vector<double>& v) const
    {
        std::vector<double> sums(channels_, 0.0);
        for (std::size_t i = 0; i < u.size(); i += channels_)
            for (std::size_t c = 0; c < channels_; ++c)
                sums[c] += u[i + c] * v[i + c];
        return sums;
    }

    // The neighbours' share of row i of A x, negated, per channel.
    void neighbourSums(const Level& level, const std::vector<double>& x, std::size_t i,
                       double* sums) const
    {
        const std::int32_t* j = &level.neighbour[i * Directions];
        const float* w = &level.weight[i * Directions];
        const std::size_t channels = channels_;
        const double* x0 = &x[static_cast<std::size_t>(j[0]) * channels];
        const double* x1 = &x[static_cast<std::size_t>(j[1]) * channels];
        const double* x2 = &x[static_cast<std::size_t>(j[2]) * channels];
        const double* x3 = &x[static_cast<std::size_t>(j[3]) * channels];
        for (std::size_t c = 0; c < channels; ++c)
            sums[c] = static_cast<double>(w[0]) * x0[c] + static_cast<double>(w[1]) * x1[c]
                    + static_cast<double>(w[2]) * x2[c] + static_cast<double>(w[3]) * x3[c];
    }

    void multiply(const Level& level, const std::vector<double>& x, std::vector<double>& ax) const
    {
        double sums[MaxChannels];
        for (std::size_t i = 0; i < level.size(); ++i) {
            neighbourSums(level, x, i, sums);
            const double diagonal = 1.0 / level.inverse[i];
            for (std::size_t c = 0; c < channels_; ++c)
                ax[i * channels_ + c] = diagonal * x[i * channels_ + c] - sums[c];
        }
    }

    void relax(const Level& level, const std::vector<double>& b, std::vector<double>& x,
               std::size_t i) const
    {
        double sums[MaxChannels];
        neighbourSums(level, x, i, sums);
        for (std::size_t c = 0; c < channels_; ++c)
            x[i * channels_ + c] = (b[i * channels_ + c] + sums[c]) * level.inverse[i];
    }

    void sweepForward(const Level& level, const std::vector<double>& b, std::vector<double>& x) const
    {
        for (std::size_t i = 0; i < level.size(); ++i)
            relax(level, b, x, i);
    }

    void sweepBackward(const Level& level, const std::vector<double>& b, std::vector<double>& x) const
    {
        for (std::size_t i = level.size(); i-- > 0;)
            relax(level, b, x, i);
    }

    // x = M b, M a V-cycle from level k: forward sweeps before the coarse
    // correction and as many backward sweeps after it, so that M is
    // symmetric, as conjugate gradients need.
    void cycle(std::size_t k, const std::vector<double>& b, std::vector<double>& x)
    {
        const Level& level = levels_[k];
        const std::size_t channels = channels_;
        std::fill(x.begin(), x.end(), 0.0);
        if (k + 1 == levels_.size()) {
            for (int s = 0; s < CoarsestSweeps; ++s) {
                sweepForward(level, b, x);
                sweepBackward(level, b, x);
            }
            return;
        }
        for (int s = 0; s < Smoothing; ++s)
            sweepForward(level, b, x);
        Level& above = levels_[k + 1];
        std::fill(above.rhs.begin(), above.rhs.end(), 0.0);
        double sums[MaxChannels];
        for (std::size_t i = 0; i < level.size(); ++i) {
            neighbourSums(level, x, i, sums);
            const double diagonal = 1.0 / level.inverse[i];
            const auto block = static_cast<std::size_t>(level.parent[i]) * channels;
            for (std::size_t c = 0; c < channels; ++c)
                above.rhs[block + c] += b[i * channels + c] - (diagonal * x[i * channels + c] - sums[c]);
        }
        cycle(k + 1, above.rhs, above.unknown);
        for (std::size_t i = 0; i < level.size(); ++i) {
            const auto block = static_cast<std::size_t>(level.parent[i]) * channels;
            for (std::size_t c = 0; c < channels; ++c)
                x[i * channels + c] += above.unknown[block + c];
        }
        for (int s = 0; s < Smoothing; ++s)
            sweepBackward(level, b, x);
    }

    std::size_t channels_;
    std::vector<Level> levels_;
    std::vector<double> r_, z_, p_, ap_;
};

// Reads and writes samples of a BlendPixels view.
class Samples {
public:
    explicit Samples(const BlendPixels& image) : image_(image) {}

    double at(int x, int y, int channel) const
    {
        const unsigned char* p = address(x, y, channel);
        if (image_.bytesPerSample == 2) {
            std::uint16_t v = 0;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        return *p;
    }

    void set(int x, int y, int channel, double value) const
    {
        const double top = image_.bytesPerSample == 2 ? 65535.0 : 255.0;
        const double v = std::min(std::max(std::floor(value + 0.5), 0.0), top);
        unsigned char* p = address(x, y, channel);
        if (image_.bytesPerSample == 2) {
            const auto word = static_cast<std::uint16_t>(v);
            std::memcpy(p, &word, sizeof word);
        } else {
            *p = static_cast<unsigned char>(v);
        }
    }

private:
    unsigned char* address(int x, int y, int channel) const
    {
        return image_.bits + y * image_.bytesPerLine
             + (static_cast<std::ptrdiff_t>(x) * image_.samplesPerPixel + image_.firstColour + channel)
                   * image_.bytesPerSample;
    }

    BlendPixels image_;
};

// A kept pixel q beside filled pixel `cell`, one step in `direction` from it,
// and the kept pixel beyond q in the same direction (beyondX -1 when there
// is none: the image's edge or another filled pixel).
struct Edge {
    std::int32_t cell;
    std::int32_t x, y;
    std::int32_t beyondX, beyondY;
    std::int32_t direction;
};

// Each edge's values (channels per edge) replaced by the mean over the edges
// whose kept pixels lie within OutlineRadius of its own, in either axis.
constexpr int OutlineRadius = 1;

std::vector<double> meansAlongOutline(const std::vector<Edge>& edges, const std::vector<double>& values,
                                      std::size_t channels)
{
    const auto key = [](int x, int y) {
        return std::uint64_t{static_cast<std::uint32_t>(y)} << 32 | static_cast<std::uint32_t>(x);
    };
    std::vector<std::pair<std::uint64_t, std::size_t>> byPosition(edges.size());
    for (std::size_t k = 0; k < edges.size(); ++k)
        byPosition[k] = {key(edges[k].x, edges[k].y), k};
    std::sort(byPosition.begin(), byPosition.end());

    std::vector<double> means(values.size(), 0.0);
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const Edge& e = edges[k];
        std::size_t count = 0;
        for (int y = std::max(e.y - OutlineRadius, 0); y <= e.y + OutlineRadius; ++y) {
            auto it = std::lower_bound(byPosition.begin(), byPosition.end(),
                                       std::make_pair(key(std::max(e.x - OutlineRadius, 0), y), std::size_t{0}));
            const std::uint64_t last = key(e.x + OutlineRadius, y);
            for (; it != byPosition.end() && it->first <= last; ++it, ++count)
                for (std::size_t c = 0; c < channels; ++c)
                    means[k * channels + c] += values[it->second * channels + c];
        }
        for (std::size_t c = 0; c < channels; ++c)
            means[k * channels + c] /= static_cast<double>(count);
    }
    return means;
}

// How much of the kept side's slope an edge's target continues into the
// fill: the whole slope overshoots where the outline cuts a thin line of
// the photo (the target then lies beyond both the line and what follows it).
constexpr double SlopeContinued = 0.5;

// The depths, in pixels on either side of the outline, over which a seam
// must hold before the correction carries it across the hole. The largest
// is also the most pixels read beyond the outline.
constexpr int AgreementDepths[] = {2, 4, 8};
constexpr int DeepestAgreement = AgreementDepths[std::size(AgreementDepths) - 1];
// Confirmed, the least share of what the outline asks that the means at
// every depth show with the same sign: from AgreementFull on the whole of
// it is carried across, at AgreementNone no more than the confirmed share
// itself, linear in between. So a seam under structure still goes by as
// much as the widest means confirm, and a seam on a slope, whose means
// differ a little from the outline's by the slope, goes whole.
constexpr double AgreementFull = 0.75;
constexpr double AgreementNone = 0.25;

// The screening of the local correction: what the means do not confirm is
// still met at the outline, but fades within about 1 / sqrt(0.25) = 2
// pixels, so that it smooths the outline without carrying the outline's
// structure into the hole.
constexpr double LocalScreening = 0.25;

/**
 * For edge @p e of filled pixel (px, py), per channel and depth of
 * AgreementDepths: the mean of up to that many kept pixels from q outward
 * less the mean of as many filled pixels from the filled one inward (each
 * run stops at the image's edge or where the other side begins). A seam,
 * the fill brighter or darker than its surroundings, shows at every depth
 * as it shows at the outline; structure that the fill placed a few pixels
 * off (bands, bristles) changes sign or fades as the means widen.
 */
void depthDifferences(const Samples& samples, const FillLayers& layers, int width, int height,
                      const Edge& e, int px, int py, std::size_t channels, double* differences)
{
    const int dx = StepX[e.direction];
    const int dy = StepY[e.direction];
    int keptRun = 0;
    while (keptRun < DeepestAgreement) {
        const int x = e.x + keptRun * dx, y = e.y + keptRun * dy;
        if (x < 0 || y < 0 || x >= width || y >= height || isFilled(roleAt(layers, x, y)))
            break;
        ++keptRun;
    }
    int filledRun = 0;
    while (filledRun < DeepestAgreement) {
        const int x = px - filledRun * dx, y = py - filledRun * dy;
        if (x < 0 || y < 0 || x >= width || y >= height || !isFilled(roleAt(layers, x, y)))
            break;
        ++filledRun;
    }
    constexpr std::size_t depths = std::size(AgreementDepths);
    for (std::size_t c = 0; c < channels; ++c) {
        const int channel = static_cast<int>(c);
        double kept = 0, filled = 0;
        int step = 0;
        for (std::size_t d = 0; d < depths; ++d) {
            const int depth = AgreementDepths[d];
            for (; step < depth; ++step) {
                if (step < keptRun)
                    kept += samples.at(e.x + step * dx, e.y + step * dy, channel);
                if (step < filledRun)
                    filled += samples.at(px - step * dx, py - step * dy, channel);
            }
            differences[c * depths + d] = kept / std::min(depth, keptRun) - filled / std::min(depth, filledRun);
        }
    }
}

} // namespace

void blendEdges(const BlendPixels& image, const FillLayers& layers)
{
    if (image.bits == nullptr || image.width <= 0 || image.height <= 0 || image.colourCount <= 0
        || image.colourCount > 4)
        return;
    Level finest = filledPixels(layers, image.width, image.height);
    const std::size_t n = finest.size();
    // Without a kept pixel there is nothing to meet (and the membrane would
    // float freely).
    if (n == 0 || n == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return;

    // Each filled pixel's kept neighbours, with the value each asks of it:
    // the neighbour's own value continued by part of the kept side's
    // difference, or the neighbour's value where the pixel beyond it is not
    // kept. Rows of the right-hand side per channel are sums of these
    // targets minus the fill.
    std::vector<Edge> edges;
    for (std::size_t i = 0; i < n; ++i) {
        for (int d = 0; d < Directions; ++d) {
            if (finest.neighbour[i * Directions + static_cast<std::size_t>(d)] != NoCell)
                continue;
            const int qx = finest.x[i] + StepX[d];
            const int qy = finest.y[i] + StepY[d];
            if (qx < 0 || qy < 0 || qx >= image.width || qy >= image.height)
                continue;
            const int ox = qx + StepX[d];
            const int oy = qy + StepY[d];
            const bool beyond = ox >= 0 && oy >= 0 && ox < image.width && oy < image.height
                             && !isFilled(roleAt(layers, ox, oy));
            edges.push_back({static_cast<std::int32_t>(i), qx, qy, beyond ? ox : -1, beyond ? oy : -1, d});
        }
    }

    const int channels = image.colourCount;
    const Samples samples(image);
    // Edge (p, q) asks c_p = target - fill_p. Taken one by one, those
    // differences carry the grain of both sides into the fill's first rows;
    // their local mean along the outline is what the correction is for.
    const auto channelCount = static_cast<std::size_t>(channels);
    std::vector<double> asked(edges.size() * channelCount);
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const Edge& e = edges[k];
        const auto i = static_cast<std::size_t>(e.cell);
        for (std::size_t c = 0; c < channelCount; ++c) {
            const double kept = samples.at(e.x, e.y, static_cast<int>(c));
            const double target = e.beyondX >= 0
                ? kept + SlopeContinued * (kept - samples.at(e.beyondX, e.beyondY, static_cast<int>(c)))
                : kept;
            asked[k * channelCount + c] =
                target - samples.at(finest.x[i], finest.y[i], static_cast<int>(c));
        }
    }
    asked = meansAlongOutline(edges, asked, channelCount);

    // The correction has two parts. What the means on both sides confirm
    // (a seam) is carried across the hole by the membrane; the rest is met
    // by a screened membrane that fades within a few pixels. Carrying all of
    // it across smeared the outline's structure into streaks as long as the
    // outline ran along it.
    constexpr std::size_t depths = std::size(AgreementDepths);
    std::vector<double> differences(channelCount * depths);
    std::vector<double> across((n + 1) * channelCount, 0.0);
    std::vector<double> local((n + 1) * channelCount, 0.0);
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const Edge& e = edges[k];
        const auto i = static_cast<std::size_t>(e.cell);
        depthDifferences(samples, layers, image.width, image.height, e, finest.x[i], finest.y[i],
                         channelCount, differences.data());
        for (std::size_t c = 0; c < channelCount; ++c) {
            const double a = asked[k * channelCount + c];
            double confirmed = a == 0.0 ? 0.0 : 1.0;
            for (std::size_t d = 0; d < depths; ++d)
                confirmed = std::min(confirmed, a == 0.0 ? 0.0 : differences[c * depths + d] / a);
            const double share = std::max(
                std::min(std::max((confirmed - AgreementNone) / (AgreementFull - AgreementNone), 0.0), 1.0),
                std::max(confirmed, 0.0));
            across[i * channelCount + c] += share * a;
            local[i * channelCount + c] += (1.0 - share) * a;
        }
    }
    std::vector<double>().swap(asked);
    std::vector<Edge>().swap(edges);

    MembraneSolver solver(std::move(finest), channelCount);
    std::vector<double> correction(across.size());
    solver.solve(across, correction);
    solver.setScreening(LocalScreening);
    solver.solve(local, across);
    for (std::size_t i = 0; i < correction.size(); ++i)
        correction[i] += across[i];
    // Nothing is written before every channel is solved: running out of
    // memory leaves the image as it was.
    const Level& cells = solver.finest();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < channelCount; ++c) {
            const int channel = static_cast<int>(c);
            samples.set(cells.x[i], cells.y[i], channel,
                        samples.at(cells.x[i], cells.y[i], channel) + correction[i * channelCount + c]);
        }
}

void blendEdges(Pixels32 image, const FillLayers& layers)
{
    blendEdges(blendPixelsOf(image), layers);
}

std::size_t blendMemoryEstimate(const FillLayers& layers)
{
    std::size_t filled = 0;
    std::vector<std::uint8_t> scratch(
        layers.needsScratch() ? static_cast<std::size_t>(std::max(layers.width(), 0)) : 0);
    for (int y = 0; y < layers.height(); ++y) {
        const std::uint8_t* roles = layers.rolesOfRow(y, scratch.data());
        for (int x = 0; x < layers.width(); ++x)
            filled += isFilled(roles[x]);
    }
    return filled * 340;
}

} // namespace tessaly
