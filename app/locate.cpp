#include "app/locate.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace tessaly {

namespace {

// Borrowed: the image outlives the matrix.
cv::Mat matOf(const QImage& grey)
{
    return cv::Mat(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                   static_cast<std::size_t>(grey.bytesPerLine()));
}

QImage greyPart(const QImage& image, const QRect& rect)
{
    return image.copy(rect).convertToFormat(QImage::Format_Grayscale8);
}

// The best match of @p look in @p area: its top-left in @p area and its score.
std::pair<cv::Point, double> bestMatch(const cv::Mat& area, const cv::Mat& look)
{
    cv::Mat scores;
    cv::matchTemplate(area, look, scores, cv::TM_CCOEFF_NORMED);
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
    return greyPart(reference, around);
}

LocateResult locateLook(const QImage& photo, const QImage& look, const QPoint& at, int radius,
                        double threshold)
{
    LocateResult result;
    // Only the part of the look that lies on the photo at its placed
    // position is searched for.
    const QRect placed = QRect(at, look.size()) & photo.rect();
    if (look.isNull() || placed.width() < 4 || placed.height() < 4 || radius < 0)
        return result;
    const QImage part = look.format() == QImage::Format_Grayscale8
        ? look.copy(QRect(placed.topLeft() - at, placed.size()))
        : look.copy(QRect(placed.topLeft() - at, placed.size()))
              .convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat lookMat = matOf(part);
    // A plain region has no shape to find: any place would match as well.
    cv::Scalar mean, deviation;
    cv::meanStdDev(lookMat, mean, deviation);
    if (deviation[0] < 2.0)
        return result;

    const QRect window = placed.adjusted(-radius, -radius, radius, radius) & photo.rect();
    const QImage area = greyPart(photo, window);
    if (area.isNull())
        return result;
    const cv::Mat areaMat = matOf(area);
    // Positions of the look's top-left pixel within the window.
    const cv::Size positions(window.width() - part.width() + 1,
                             window.height() - part.height() + 1);

    cv::Point best;
    double score = 0.0;
    const int factor = radius > 24 ? 4 : radius > 8 ? 2 : 1;
    if (factor > 1 && part.width() >= 8 * factor && part.height() >= 8 * factor) {
        // Coarse: every factor-th position, on images reduced by the factor.
        cv::Mat smallArea, smallLook;
        cv::resize(areaMat, smallArea, cv::Size(), 1.0 / factor, 1.0 / factor, cv::INTER_AREA);
        cv::resize(lookMat, smallLook, cv::Size(), 1.0 / factor, 1.0 / factor, cv::INTER_AREA);
        const cv::Point coarse = bestMatch(smallArea, smallLook).first;
        // Fine: the full-scale positions around it.
        const int reach = factor + 1;
        const cv::Point from(std::max(coarse.x * factor - reach, 0),
                             std::max(coarse.y * factor - reach, 0));
        const cv::Point to(std::min(coarse.x * factor + reach, positions.width - 1),
                           std::min(coarse.y * factor + reach, positions.height - 1));
        const cv::Rect around(from.x, from.y, to.x - from.x + part.width(),
                              to.y - from.y + part.height());
        const auto fine = bestMatch(areaMat(around), lookMat);
        best = fine.first + from;
        score = fine.second;
    } else {
        const auto match = bestMatch(areaMat, lookMat);
        best = match.first;
        score = match.second;
    }
    result.searched = true;
    result.score = score;
    result.offset = QPoint(window.x() + best.x, window.y() + best.y) - placed.topLeft();
    result.found = score >= threshold;
    return result;
}

} // namespace tessaly
