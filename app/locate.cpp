#include "app/locate.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

// Borrowed: the image (RGB888) outlives the matrix. The channels' order
// does not matter to the correlation, which sums over all three.
cv::Mat matOf(const QImage& colours)
{
    return cv::Mat(colours.height(), colours.width(), CV_8UC3,
                   const_cast<uchar*>(colours.constBits()),
                   static_cast<std::size_t>(colours.bytesPerLine()));
}

// In colour, not grey: an orange stamp on green grass can have the grass's
// brightness, and would vanish in grey.
QImage colourPart(const QImage& image, const QRect& rect)
{
    return image.copy(rect).convertToFormat(QImage::Format_RGB888);
}

cv::Mat greyMatOf(const QImage& grey)
{
    return cv::Mat(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                   static_cast<std::size_t>(grey.bytesPerLine()));
}

// How strongly @p colours (RGB888) changes at each pixel: the sum over the
// three colours of the Sobel derivatives' magnitudes. The same object on a
// darker or a brighter background has its outline here either way, where
// its colours would correlate positively on one and negatively on the other.
cv::Mat edgesOf(const cv::Mat& colours)
{
    cv::Mat dx, dy;
    cv::Sobel(colours, dx, CV_32F, 1, 0, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
    cv::Sobel(colours, dy, CV_32F, 0, 1, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
    cv::Mat magnitude = cv::abs(dx) + cv::abs(dy);
    cv::Mat flat = magnitude.reshape(1, magnitude.rows * magnitude.cols);
    cv::Mat summed;
    cv::reduce(flat, summed, 1, cv::REDUCE_SUM, CV_32F);
    return summed.reshape(1, magnitude.rows);
}

// The scores of @p look, weighted by @p weights, at every place in @p area.
cv::Mat scoresOf(const cv::Mat& area, const cv::Mat& look, const cv::Mat& weights)
{
    cv::Mat scores;
    cv::matchTemplate(area, look, scores, cv::TM_CCOEFF_NORMED, weights);
    // Where the photo is plain under the mask the correlation is undefined:
    // such a place matches nothing.
    for (int y = 0; y < scores.rows; ++y) {
        auto* row = scores.ptr<float>(y);
        for (int x = 0; x < scores.cols; ++x)
            if (!std::isfinite(row[x]) || row[x] > 1.001f)
                row[x] = -1.0f;
    }
    return scores;
}

// The best match of @p look, weighted by @p weights, in @p area: its top-left
// in @p area and its score.
std::pair<cv::Point, double> bestMatch(const cv::Mat& area, const cv::Mat& look,
                                       const cv::Mat& weights)
{
    const cv::Mat scores = scoresOf(area, look, weights);
    double best = 0.0;
    cv::Point where;
    cv::minMaxLoc(scores, nullptr, &best, nullptr, &where);
    return {where, best};
}

} // namespace

QImage lookAround(const QImage& reference, const QRect& maskBounds, QRect* rect)
{
    const QRect around = maskBounds.adjusted(-LocateMargin, -LocateMargin, LocateMargin,
                                             LocateMargin)
                       & reference.rect();
    if (rect)
        *rect = around;
    if (around.isEmpty())
        return QImage();
    return colourPart(reference, around);
}

LocateResult locateLook(const QImage& photo, const QImage& look, const QImage& lookMask,
                        const QPoint& at, int radius, double threshold)
{
    LocateResult result;
    // Only the part of the look that lies on the photo at its placed
    // position is searched for.
    const QRect placed = QRect(at, look.size()) & photo.rect();
    if (look.isNull() || placed.width() < 4 || placed.height() < 4 || radius < 0)
        return result;
    const QImage part = colourPart(look, QRect(placed.topLeft() - at, placed.size()));
    const QImage partMask = lookMask.copy(QRect(placed.topLeft() - at, placed.size()))
                                .convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat lookMat = edgesOf(matOf(part));
    const cv::Mat weights = greyMatOf(partMask);
    if (cv::countNonZero(weights) < 8)
        return result;
    // A plain region has no shape to find: any place would match as well.
    cv::Scalar mean, deviation;
    cv::meanStdDev(lookMat, mean, deviation, weights);
    if (deviation[0] < 8.0)
        return result;

    const QRect window = placed.adjusted(-radius, -radius, radius, radius) & photo.rect();
    const QImage area = colourPart(photo, window);
    if (area.isNull())
        return result;
    const cv::Mat areaMat = edgesOf(matOf(area));
    // All at full scale. A search on reduced images first was tried and
    // dropped: a date stamp's digits repeat, and with its thin strokes
    // blurred a place one digit off can score best there, so that the
    // close look at full scale starts in the wrong place. The window is the
    // look grown by the radius whatever the photo's size, and the
    // correlation runs through the Fourier transform: ±40 px around a
    // 300 x 60 stamp takes a few milliseconds (bench_locate).
    const auto [best, score] = bestMatch(areaMat, lookMat, weights);
    result.searched = true;
    result.score = score;
    result.offset = QPoint(window.x() + best.x, window.y() + best.y) - placed.topLeft();
    result.found = score >= threshold;
    return result;
}

} // namespace tessaly
