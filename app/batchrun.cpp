#include "app/batchrun.h"

#include "engine/donorregion.h"
#include "engine/qt/qtpixels.h"

#include <QDebug>
#include <QDir>

#include <cstring>

namespace tessaly {

QString outputPathFor(const QString& source, int destinationMode, const QString& folder)
{
    if (destinationMode == OverwriteOriginal)
        return source;

    const int slash = source.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    const int separator = std::max(slash, source.lastIndexOf(QLatin1Char('\\')));
#else
    const int separator = slash;
#endif
    const QString fileName = source.mid(separator + 1);
    if (destinationMode == IntoFolder)
        return folder + QDir::separator() + fileName;

    QString directory;
    if (separator < 0)
        directory = QStringLiteral(".");
    else if (separator == 0)
        directory = source.left(1);
    else
        directory = source.left(separator);
    const int firstDot = fileName.indexOf(QLatin1Char('.'));
    const int lastDot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString baseName = firstDot < 0 ? fileName : fileName.left(firstDot);
    const QString suffix = lastDot < 0 ? QString() : fileName.mid(lastDot + 1);
    // The root already ends in a separator.
    const QString joint = directory.endsWith(QDir::separator()) || directory == QLatin1String("/")
        ? QString() : QString(QDir::separator());
    return directory + joint + baseName + QStringLiteral("-inpainted.") + suffix;
}

namespace {

bool isEngineFormat(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
}

bool isPaletteFormat(QImage::Format format)
{
    return format == QImage::Format_Indexed8 || format == QImage::Format_Mono
        || format == QImage::Format_MonoLSB;
}

// Puts a filled result back into its source's pixel format. A fill only copies
// colours the image already has, so grey and 8-bit formats convert back
// without loss. Formats with more than 8 bits per channel would lose their
// precision through the 32-bit fill: they keep every source pixel outside
// the mask and take the fill only where the mask is set.
QImage inSourceFormat(const QImage& filled, const QImage& source, const QImage& maskPart,
                      const QPoint& maskOffset)
{
    QImage out = filled.convertToFormat(source.format());
    if (source.depth() <= 32 && source.format() != QImage::Format_Grayscale16
        && source.format() != QImage::Format_RGB30 && source.format() != QImage::Format_BGR30
        && source.format() != QImage::Format_A2RGB30_Premultiplied
        && source.format() != QImage::Format_A2BGR30_Premultiplied)
        return out;

    QImage merged = source;
    const auto bytes = static_cast<std::size_t>(source.depth() / 8);
    for (int y = 0; y < maskPart.height(); ++y) {
        const auto* mask = reinterpret_cast<const quint32*>(maskPart.constScanLine(y));
        uchar* dst = merged.scanLine(y + maskOffset.y());
        const uchar* src = out.constScanLine(y + maskOffset.y());
        for (int x = 0; x < maskPart.width(); ++x) {
            if (mask[x] != 0) {
                const auto offset = static_cast<std::size_t>(x + maskOffset.x()) * bytes;
                std::memcpy(dst + offset, src + offset, bytes);
            }
        }
    }
    return merged;
}

} // namespace

BatchRun::BatchRun(RunInputs inputs)
    : inputs_(std::move(inputs))
    , imageSize_(inputs_.maskLayer.size())
{
    // Two photo-sized layers would double a run's memory; the fill reads
    // them only where they hold something.
    const PixelRect masked = boundingRectOf(constPixelsOf(inputs_.maskLayer));
    const PixelRect donors = inputs_.donorRect.isEmpty()
        ? boundingRectOf(constPixelsOf(inputs_.donorLayer))
        : boundingRectOf(constPixelsOf(inputs_.donorLayer), toPixelRect(inputs_.donorRect));
    if (!masked.isEmpty()) {
        layerArea_ = toQRect(masked.united(donors));
        maskPart_ = inputs_.maskLayer.copy(layerArea_);
        donorPart_ = inputs_.donorLayer.copy(layerArea_);
        if (donorPart_.size() != maskPart_.size()) { // no donor layer: nothing to copy from
            donorPart_ = QImage(maskPart_.size(), QImage::Format_ARGB32);
            donorPart_.fill(0);
        }
    }
    // The mask last: given up last, its memory, written all over, is the one
    // kept for the first photo (newImage).
    inputs_.donorLayer = QImage();
    inputs_.maskLayer = QImage();
    clock_.start();
}

void BatchRun::run()
{
    clock_.start();
    if (inputs_.maskRect.isEmpty())
        return;
    const int count = static_cast<int>(inputs_.paths.size());
    currentIndex = 0;
    for (int index = 0; index < count && !cancelFlag; ++index) {
        currentIndex = index;
        processImage(index, progress);
    }
}

SourceImage readSourceImage(const QString& path)
{
    SourceImage source;
    source.image = loadImage(path, source.metadata);
    return source;
}

ImageOutcome BatchRun::processImage(int index, const std::function<void(int)>& progressHook)
{
    return processImage(index, readSourceImage(inputs_.paths.at(index)), progressHook);
}

ImageOutcome BatchRun::processImage(int index, SourceImage read,
                                    const std::function<void(int)>& progressHook)
{
    const QString& path = inputs_.paths.at(index);
    QImage image = std::move(read.image);
    const ExifMetadata& metadata = read.metadata;
    if (image.isNull())
        return ImageOutcome::Unreadable;
    if (image.size() != imageSize_)
        return ImageOutcome::OtherSize;

    const bool sourceWasIndexed = isPaletteFormat(image.format());
    // Kept only where the result goes back into another format: sharing the
    // pixels of an image the fill writes to would make it copy them.
    const QImage source =
        sourceWasIndexed || isEngineFormat(image.format()) ? QImage() : image;
    // Palette images go through RGB32: the fill makes every pixel opaque, and
    // from RGB32 the conversion back finds the palette's exact colours.
    if (sourceWasIndexed)
        image = image.convertToFormat(QImage::Format_RGB32);
    else if (!isEngineFormat(image.format()))
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);

    int levelsDone = 0;
    const ProgressHook hook = [&](int value) {
        if (progressHook)
            progressHook(levelsDone * 100 + value);
    };
    const FillLayers layers{constPixelsOf(maskPart_), constPixelsOf(donorPart_), layerArea_.x(),
                            layerArea_.y()};
    const bool completed = inpaintImage(pixelsOf(image), layers,
                                        inputs_.levelCount, cancelFlag, hook, levelsDone);
    if (!completed && !writeInterrupted)
        return ImageOutcome::Interrupted;

    if (inputs_.debugEnabled)
        qDebug() << "inpaint took" << clock_.elapsed() << "milliseconds";

    if (!source.isNull())
        image = inSourceFormat(image, source, maskPart_, layerArea_.topLeft());

    const QString outputPath =
        outputPathFor(path, inputs_.destinationMode, inputs_.destinationFolder);
    return saveImage(image, outputPath, inputs_.jpegQuality, metadata, sourceWasIndexed,
                     messages)
        ? ImageOutcome::Written
        : ImageOutcome::NotWritten;
}

} // namespace tessaly
