#include "app/batchrun.h"

#include "app/fileversion.h"
#include "app/jpegblocksource.h"
#include "app/jpegpartfill.h"
#include "app/locate.h"
#include "app/photomemory.h"
#include "app/runlog.h"
#include "engine/donorregion.h"
#include "engine/qt/qtedgeblend.h"
#include "engine/qt/qtpixels.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <opencv2/core.hpp>

#include <climits>
#include <cstring>
#include <new>

namespace tessaly {

QString outputPathFor(const QString& source, int destinationMode, const QString& folder)
{
    if (destinationMode == OverwriteOriginal)
        return source;

    const int separator = source.lastIndexOf(QLatin1Char('/'));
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
    // A name without a dot keeps none: "scan" gives "scan-inpainted", which
    // is written in the source's own format.
    const QString suffix = lastDot < 0 ? QString() : fileName.mid(lastDot);
    // The root already ends in a separator.
    const QString joint = directory.endsWith(QDir::separator()) || directory == QLatin1String("/")
        ? QString() : QString(QDir::separator());
    return directory + joint + baseName + QStringLiteral("-inpainted") + suffix;
}

namespace {

// Paths compared as the same file when their cleaned absolute forms agree.
QString pathKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// @p path with "-N" before its file name's suffix: photo-inpainted-2.jpg,
// a.b-2.png, scan-inpainted-2. A leading dot starts a name, not a suffix.
QString numberedPath(const QString& path, int number)
{
    const int separator =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QDir::separator()));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString tag = QStringLiteral("-%1").arg(number);
    if (dot <= separator + 1)
        return path + tag;
    return path.left(dot) + tag + path.mid(dot);
}

} // namespace

QStringList planOutputPaths(const QStringList& sources, int destinationMode,
                            const QString& folder, const QStringList& subPaths)
{
    const bool bySubPath = destinationMode == IntoFolder && subPaths.size() == sources.size();
    QStringList planned;
    planned.reserve(sources.size());
    // Overwriting writes each source over itself: there is nothing to share.
    if (destinationMode == OverwriteOriginal) {
        for (const QString& source : sources)
            planned << outputPathFor(source, destinationMode, folder);
        return planned;
    }
    // Every image's own name first, so that a numbered name never takes
    // the name a later image would have had by itself.
    QSet<QString> taken;
    for (int i = 0; i < sources.size(); ++i) {
        planned << (bySubPath ? folder + QDir::separator() + subPaths.at(i)
                              : outputPathFor(sources.at(i), destinationMode, folder));
        taken.insert(pathKey(planned.last()));
    }
    // A numbered name must neither take another result's place nor replace
    // one of the run's photos. Neither may a result's own name when it is
    // another photo of the run (a.jpg beside a-inpainted.jpg): that photo
    // would be lost, or read back filled. (A result over its own source is
    // overwriting, which the callers refuse outside that mode.)
    QHash<QString, int> sourceIndex;
    for (int i = 0; i < sources.size(); ++i)
        sourceIndex.insert(pathKey(sources.at(i)), i);
    QSet<QString> avoided = taken;
    for (auto it = sourceIndex.cbegin(); it != sourceIndex.cend(); ++it)
        avoided.insert(it.key());
    QSet<QString> firsts;
    for (int i = 0; i < planned.size(); ++i) {
        QString& path = planned[i];
        const QString key = pathKey(path);
        const bool anotherPhoto = sourceIndex.value(key, i) != i;
        if (!firsts.contains(key) && !anotherPhoto) {
            firsts.insert(key);
            continue;
        }
        QString numbered;
        for (int number = 2; numbered.isEmpty() || avoided.contains(pathKey(numbered)); ++number)
            numbered = numberedPath(path, number);
        avoided.insert(pathKey(numbered));
        path = numbered;
    }
    return planned;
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
QImage inSourceFormat(const QImage& filled, const QImage& source, const FillLayers& layers)
{
    QImage out = filled.convertToFormat(source.format());
    if (source.depth() <= 32 && source.format() != QImage::Format_Grayscale16
        && source.format() != QImage::Format_RGB30 && source.format() != QImage::Format_BGR30
        && source.format() != QImage::Format_A2RGB30_Premultiplied
        && source.format() != QImage::Format_A2BGR30_Premultiplied)
        return out;

    QImage merged = source;
    const auto bytes = static_cast<std::size_t>(source.depth() / 8);
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(layers.width()));
    for (int y = 0; y < layers.height(); ++y) {
        const std::uint8_t* role = layers.rolesOfRow(y, scratch.data());
        uchar* dst = merged.scanLine(y + layers.top);
        const uchar* src = out.constScanLine(y + layers.top);
        for (int x = 0; x < layers.width(); ++x) {
            if ((role[x] & MaskedBit) != 0) {
                const auto offset = static_cast<std::size_t>(x + layers.left) * bytes;
                std::memcpy(dst + offset, src + offset, bytes);
            }
        }
    }
    return merged;
}

} // namespace

namespace {

// Gives up the photo-sized layers once the run has packed what it needs of
// them, the donor layer first and the mask layer last. The order is for
// speed: newImage() keeps the memory of the photo-sized image given up last
// for the next photo. The mask layer has been written all over, so all its
// pages are in place; a donor layer written only in its band is mostly
// pages never touched, and reading the first photo into it would fault in
// every one of them.
void giveUpLayersMaskLast(RunInputs& inputs)
{
    inputs.donorLayer = QImage();
    inputs.maskLayer = QImage();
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
        const int width = layerArea_.width();
        const auto packedWidth = static_cast<std::size_t>(width + 3) / 4;
        roles_.resize(packedWidth * static_cast<std::size_t>(layerArea_.height()));
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
        // A donor layer of another size (or none) holds no donor.
        const bool donorLayer = inputs_.donorLayer.size() == imageSize_;
        std::uint8_t donorBits = 0;
        for (int y = 0; y < layerArea_.height(); ++y) {
            const auto* mask = reinterpret_cast<const quint32*>(
                                   inputs_.maskLayer.constScanLine(layerArea_.top() + y))
                             + layerArea_.left();
            const auto* donor = donorLayer
                ? reinterpret_cast<const quint32*>(
                      inputs_.donorLayer.constScanLine(layerArea_.top() + y)) + layerArea_.left()
                : nullptr;
            for (int x = 0; x < width; ++x) {
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(
                    (mask[x] != 0 ? MaskedBit : 0) | (donor && donor[x] != 0 ? DonorBit : 0));
                donorBits |= row[static_cast<std::size_t>(x)];
            }
            packRoles(row.data(), width, roles_.data() + static_cast<std::size_t>(y) * packedWidth);
        }
        nothingToCopyFrom_ = (donorBits & DonorBit) == 0;
    }
    // Placed on each photo, the mask is kept as painted, at a byte a pixel
    // over its bounds, and the reference photo only around it.
    placesMask_ = inputs_.placement.kind != MaskPlacement::Same || inputs_.locateRadius > 0;
    if (placesMask_ && !masked.isEmpty()) {
        shape_ = maskShapeOf(inputs_.maskLayer, inputs_.maskOrientation, toQRect(masked));
        if (inputs_.samplingArea.size() == inputs_.samplingRect.size()) {
            samplingArea_ = inputs_.samplingArea;
            samplingRect_ = inputs_.samplingRect;
        }
        if (inputs_.locateRadius > 0 && inputs_.locateReference.size() == imageSize_) {
            look_ = lookAround(inputs_.locateReference, shape_.bounds, &lookRect_);
            // The object is what is masked: only those pixels are looked for.
            lookMask_ = QImage(lookRect_.size(), QImage::Format_Grayscale8);
            lookMask_.fill(0);
            const QPoint at = shape_.bounds.topLeft() - lookRect_.topLeft();
            for (int y = 0; y < shape_.bits.height(); ++y)
                std::copy(shape_.bits.constScanLine(y), shape_.bits.constScanLine(y)
                                                            + shape_.bits.width(),
                          lookMask_.scanLine(at.y() + y) + at.x());
        }
    }
    inputs_.locateReference = QImage();
    inputs_.samplingArea = QImage();
    giveUpLayersMaskLast(inputs_);
    // Photos read as their blocks are never decoded whole: the memory kept
    // for the next photo-sized image would only add to their coefficients.
    if (readsJpegBlocks())
        releaseKeptImageMemory();

    if (inputs_.outputPaths.size() != inputs_.paths.size())
        inputs_.outputPaths = planOutputPaths(inputs_.paths, inputs_.destinationMode,
                                              inputs_.destinationFolder);
    results_.resize(static_cast<std::size_t>(inputs_.paths.size()));
    for (std::size_t i = 0; i < results_.size(); ++i) {
        results_[i].reason = tr("The run was cancelled before this image began.");
        results_[i].outputPath = inputs_.outputPaths.at(static_cast<int>(i));
    }
    runId_ = RunLog::newRunId();
    if (!inputs_.runLogPath.isEmpty())
        log_ = std::make_unique<RunLog>(inputs_.runLogPath);
    clock_.start();
}

BatchRun::~BatchRun() = default;

QImage BatchRun::maskImage() const
{
    QImage mask = newImage(imageSize_, QImage::Format_Grayscale8);
    if (mask.isNull())
        throw std::bad_alloc();
    const FillLayers layers = fillLayers();
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(layers.width()));
    for (int y = 0; y < layers.height(); ++y) {
        const std::uint8_t* role = layers.rolesOfRow(y, scratch.data());
        uchar* line = mask.scanLine(y + layers.top) + layers.left;
        for (int x = 0; x < layers.width(); ++x)
            line[x] = (role[x] & MaskedBit) != 0 ? 255 : 0;
    }
    return mask;
}

FillLayers BatchRun::fillLayers() const
{
    FillLayers layers;
    layers.left = layerArea_.x();
    layers.top = layerArea_.y();
    layers.packedRoles = {roles_.data(), layerArea_.width(), layerArea_.height(),
                          (layerArea_.width() + 3) / 4};
    return layers;
}

QString BatchRun::outputPath(int index) const
{
    return inputs_.outputPaths.at(index);
}

void BatchRun::run()
{
    clock_.start();
    if (inputs_.maskRect.isEmpty()) {
        for (ImageResult& result : results_)
            result.reason = tr("The mask marks no pixel.");
        return;
    }
    const int count = static_cast<int>(inputs_.paths.size());
    currentIndex = 0;
    for (int index = 0; index < count && !cancelFlag; ++index) {
        currentIndex = index;
        processImage(index, progress);
    }
}

QString outcomeName(ImageOutcome outcome)
{
    switch (outcome) {
    case ImageOutcome::Written: return QStringLiteral("written");
    case ImageOutcome::OtherSize: return QStringLiteral("other-size");
    case ImageOutcome::Unreadable: return QStringLiteral("unreadable");
    case ImageOutcome::NotWritten: return QStringLiteral("not-written");
    case ImageOutcome::Interrupted: return QStringLiteral("interrupted");
    case ImageOutcome::NotStarted: return QStringLiteral("not-started");
    case ImageOutcome::NotMatched: return QStringLiteral("not-matched");
    }
    return {};
}

SourceImage readSourceImage(const QString& path)
{
    SourceImage source;
    try {
        source.image = loadImage(path, source.metadata, &source.status, &source.stored);
    } catch (const std::bad_alloc&) {
        source = SourceImage();
        source.status.error = BatchRun::tr("Not enough memory to read this image.");
    }
    return source;
}

QSize SourceImage::size() const
{
    if (!image.isNull() || !blocks)
        return image.size();
    const QSize frame = blocks->size();
    return turnedRect(QRect(QPoint(0, 0), frame), frame, metadata.storedOrientation(), true)
        .size();
}

SourceImage readSourceBlocks(const QString& path)
{
    // Whatever this way does not take is read as always; why the blocks
    // cannot be kept is told once, when its result is written.
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || imageFormatOf(file.peek(64)) != "jpeg")
            return readSourceImage(path);
        // The file is looked at in a mapping, as the decoder looks at it: its
        // pages come from the file's cache, not from fresh memory. Its
        // version, from the open file before and after the blocks are read,
        // tells that they are one version's.
        const FileVersion before = fileVersionOfDescriptor(file.handle());
        const qint64 length = file.size();
        const uchar* mapped = length > 0 && length <= INT_MAX ? file.map(0, length) : nullptr;
        if (!mapped || !before.known)
            return readSourceImage(path);
        const QByteArray stream =
            QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), int(length));
        QString why;
        std::shared_ptr<JpegBlockSource> blocks = readJpegBlocks(stream, &why);
        file.unmap(const_cast<uchar*>(mapped));
        if (!blocks || !before.sameAs(fileVersionOfDescriptor(file.handle())))
            return readSourceImage(path);
        file.close();
        SourceImage source;
        source.blocks = std::move(blocks);
        source.stored.format = QByteArrayLiteral("jpeg");
        source.stored.path = path;
        source.stored.version = before;
        source.metadata.read(path, source.stored.format);
        return source;
    } catch (const std::bad_alloc&) {
        return readSourceImage(path);
    }
}

bool readsJpegBlocks(bool keepJpegBlocks, const MaskPlacement& placement, int locateRadius,
                     bool blendEdges)
{
    // A placed or located mask, and the edge blend, read the photo beyond
    // what the fill reads: those keep the whole decode.
    return keepJpegBlocks && placement.kind == MaskPlacement::Same && locateRadius <= 0
        && !blendEdges;
}

bool BatchRun::readsJpegBlocks() const
{
    return tessaly::readsJpegBlocks(inputs_.keepJpegBlocks, inputs_.placement,
                                    inputs_.locateRadius, inputs_.blendEdges);
}

SourceImage BatchRun::readSource(const QString& path) const
{
    return readsJpegBlocks() ? readSourceBlocks(path) : readSourceImage(path);
}

ImageResult BatchRun::processImage(int index, const std::function<void(int)>& progressHook)
{
    // No image can be filled: reading one would only take time.
    if (nothingToCopyFrom_)
        return processImage(index, SourceImage(), progressHook);
    return processImage(index, readSource(inputs_.paths.at(index)), progressHook);
}

ImageResult BatchRun::processImage(int index, SourceImage read,
                                   const std::function<void(int)>& progressHook)
{
    ImageResult result;
    result.outputPath = outputPath(index);
    // Running out of memory, or a failure inside the fill, ends this image
    // only: the run goes on with the next.
    try {
        fillAndWrite(index, std::move(read), progressHook, result);
    } catch (const std::bad_alloc&) {
        result.outcome = ImageOutcome::NotWritten;
        result.reason = tr("Not enough memory to fill this image.");
    } catch (const cv::Exception& e) {
        result.outcome = ImageOutcome::NotWritten;
        result.reason = e.code == cv::Error::StsNoMem
            ? tr("Not enough memory to fill this image.")
            : tr("The fill failed: %1").arg(QString::fromStdString(e.err));
    } catch (const std::exception& e) {
        result.outcome = ImageOutcome::NotWritten;
        result.reason = tr("The fill failed: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    results_[static_cast<std::size_t>(index)] = result;
    // The log says what became of every image the run took; a log that
    // cannot be written costs the images nothing, but is told.
    if (log_) {
        QString why;
        if (!log_->append(recordOf(runId_, inputs_.paths.at(index), inputs_.destinationMode,
                                   result, result.written),
                          &why)
            && !logFailureTold_.exchange(true) && messages)
            messages(tr("The run log cannot be written: %1").arg(why));
    }
    if (imageDone)
        imageDone(index, result);
    return result;
}

bool BatchRun::passesOver(const SourceImage& source, ImageResult& result) const
{
    result.placement = inputs_.placement.name();
    // Without a donor every target would stay as it is: the image would be
    // written unchanged as if it had been filled.
    if (nothingToCopyFrom_) {
        result.outcome = ImageOutcome::NotWritten;
        result.reason = tr("The mask leaves nothing to copy from.");
        return true;
    }
    // A damaged file shows only what could be decoded: filling and writing
    // it would pass the rest off as the photo.
    if ((source.image.isNull() && !source.blocks) || source.status.damaged) {
        result.outcome = ImageOutcome::Unreadable;
        result.reason = source.status.error.isEmpty() ? tr("The file cannot be read as an image.")
                                                      : source.status.error;
        return true;
    }
    // A placed mask decides for itself which sizes it fits.
    if (!placesMask_ && source.size() != imageSize_) {
        result.outcome = ImageOutcome::OtherSize;
        result.reason = tr("%1 × %2, the mask is %3 × %4")
                            .arg(source.size().width())
                            .arg(source.size().height())
                            .arg(imageSize_.width())
                            .arg(imageSize_.height());
        return true;
    }
    return false;
}

QImage BatchRun::fill(SourceImage source, const std::function<void(int)>& progressHook,
                      ImageResult* why) const
{
    ImageResult result;
    QImage filled;
    // A photo read as its blocks is filled from its pixels here.
    if (source.image.isNull() && source.blocks)
        source = readSourceImage(source.stored.path);
    if (!passesOver(source, result)) {
        if (!placesMask_) {
            filled = fillChecked(std::move(source.image), fillLayers(), inputs_.levelCount,
                                 progressHook, result);
        } else if (const std::optional<PlacedLayers> placed = placedLayersFor(source, result)) {
            filled = fillChecked(std::move(source.image), placed->fillLayers(),
                                 levelCountFor(toPixelRect(placed->maskRect())), progressHook,
                                 result);
        }
    }
    if (why)
        *why = result;
    return filled;
}

std::optional<PlacedLayers> BatchRun::placedLayersFor(const SourceImage& source,
                                                      ImageResult& result) const
{
    const MaskPlacement& placement = inputs_.placement;
    const QSize size = source.image.size();
    const long orientation = source.metadata.storedOrientation();
    result.placement = placement.name();
    PlacedMask placed = placeMask(shape_, placement, size, orientation);
    if (!placed.fits) {
        result.outcome = ImageOutcome::OtherSize;
        result.reason = placed.reason;
        return std::nullopt;
    }
    if (inputs_.locateRadius > 0 && !look_.isNull()) {
        // The reference's look is laid on the photo as the mask is.
        const QRect lookAt = placedRect(lookRect_, shape_, placement, size, orientation);
        const QImage look = placedPiece(look_, lookRect_, shape_, placement, size, orientation);
        const QImage lookMask =
            placedPiece(lookMask_, lookRect_, shape_, placement, size, orientation);
        const LocateResult found =
            locateLook(source.image, look, lookMask, lookAt.topLeft(), inputs_.locateRadius);
        result.located = found.searched;
        result.found = found.found;
        result.score = found.score;
        if (found.found) {
            result.offset = found.offset;
            placed = placed.movedBy(found.offset, size);
            if (!placed.fits) {
                result.outcome = ImageOutcome::NotMatched;
                result.reason = placed.reason;
                return std::nullopt;
            }
        } else if (!inputs_.fillWhenNotFound) {
            result.outcome = ImageOutcome::NotMatched;
            result.reason = found.searched
                ? tr("The object was not found within %1 px (best match %2).")
                      .arg(inputs_.locateRadius)
                      .arg(found.score, 0, 'f', 2)
                : tr("The masked region is too plain to be found.");
            return std::nullopt;
        }
    }
    const PlacedSampling sampling = placeSampling(samplingArea_, samplingRect_, shape_, placement,
                                                  size, orientation, result.offset);
    std::optional<PlacedLayers> layers(std::in_place, placed, size, sampling);
    if (!layers->hasDonor()) {
        result.outcome = ImageOutcome::NotWritten;
        result.reason = tr("The mask leaves nothing to copy from.");
        return std::nullopt;
    }
    return layers;
}

QImage BatchRun::fillChecked(QImage image, const FillLayers& layers, int levelCount,
                             const std::function<void(int)>& progressHook,
                             ImageResult& result) const
{
    const bool sourceWasIndexed = isPaletteFormat(image.format());
    // Kept only where the result goes back into another format: sharing the
    // pixels of an image the fill writes to would make it copy them.
    const QImage source =
        sourceWasIndexed || isEngineFormat(image.format()) ? QImage() : image;
    // Opaque palette images go through RGB32: from it the conversion back
    // finds the palette's exact colours. A palette with translucent entries
    // goes through ARGB32, as the fill keeps alpha, and back through its own
    // table: every filled pixel is some pixel's colour with its alpha, so
    // each finds its entry (a palette Qt chooses for an image with alpha is
    // not exact).
    const QVector<QRgb> translucentPalette =
        sourceWasIndexed && image.hasAlphaChannel() ? image.colorTable() : QVector<QRgb>();
    if (sourceWasIndexed)
        image = image.convertToFormat(translucentPalette.isEmpty() ? QImage::Format_RGB32
                                                                   : QImage::Format_ARGB32);
    else if (!isEngineFormat(image.format()))
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    // A conversion that cannot have its memory gives a null image.
    if (image.isNull())
        throw std::bad_alloc();

    int levelsDone = 0;
    const ProgressHook hook = [&](int value) {
        if (progressHook)
            progressHook(levelsDone * 100 + value);
    };
    const bool completed = inpaintImage(pixelsOf(image), layers,
                                        levelCount, cancelFlag, hook, levelsDone);
    // A part-filled image is never handed on: it would pass for a result.
    if (!completed) {
        result.outcome = ImageOutcome::Interrupted;
        result.reason = tr("The run was cancelled while this image was being filled.");
        return QImage();
    }

    if (!source.isNull())
        image = inSourceFormat(image, source, layers);
    // In the format the result is written in, so that a deep photo's kept
    // pixels meet the fill at their full precision. A palette has no
    // colours between its entries for a blend to take.
    if (inputs_.blendEdges && !sourceWasIndexed)
        blendEdges(image, layers);
    if (!translucentPalette.isEmpty())
        image = image.convertToFormat(QImage::Format_Indexed8, translucentPalette,
                                      Qt::ThresholdDither);
    if (image.isNull())
        throw std::bad_alloc();
    result.outcome = ImageOutcome::Written;
    return image;
}


void BatchRun::fillAndWrite(int index, SourceImage read,
                            const std::function<void(int)>& progressHook, ImageResult& result)
{
    // Blocks given to a run that does not take them: the photo's pixels.
    if (read.blocks && read.image.isNull() && !readsJpegBlocks())
        read = readSourceImage(inputs_.paths.at(index));
    if (passesOver(read, result))
        return;
    std::optional<PlacedLayers> placed;
    if (placesMask_) {
        placed = placedLayersFor(read, result);
        if (!placed)
            return;
    }
    const QSize size = read.image.size();
    // What cannot be written is refused before the fill, not after it.
    const QString refusal = writeRefusal(read.stored, result.outputPath);
    if (!refusal.isEmpty()) {
        result.outcome = ImageOutcome::NotWritten;
        result.reason = refusal;
        if (messages)
            messages(cannotWriteMessage(result.outputPath, refusal));
        return;
    }
    if (read.blocks && read.image.isNull()) {
        QString why;
        if (fillAndWriteBlocks(index, read, progressHook, result, why))
            return;
        // Decoded whole after all, from the file, the way of any photo.
        qDebug() << "JPEG photo decoded whole:" << inputs_.paths.at(index) << why;
        read = readSourceImage(inputs_.paths.at(index));
        if (passesOver(read, result))
            return;
    }

    const bool sourceWasIndexed = isPaletteFormat(read.image.format());
    const ExifMetadata& metadata = read.metadata;
    // The same fill as fill()'s, past the same checks: a preview made with
    // fill() shows what is written here.
    const QImage image = placed
        ? fillChecked(std::move(read.image), placed->fillLayers(),
                      levelCountFor(toPixelRect(placed->maskRect())), progressHook, result)
        : fillChecked(std::move(read.image), fillLayers(), inputs_.levelCount, progressHook,
                      result);
    if (image.isNull())
        return;

    if (inputs_.debugEnabled)
        qDebug() << "inpaint took" << clock_.elapsed() << "milliseconds";

    // A result written over its own source may keep the source in the
    // Trash; the recorder hears what was written either way.
    const WriteRecorder recorder(inputs_.keepReplacedOriginals
                                 && replacesItsSource(index, result.outputPath));
    QString failure;
    KeptJpeg kept = KeptJpeg::NotApplicable;
    if (inputs_.keepJpegBlocks && read.stored.format == "jpeg")
        kept = placed ? saveJpegKeepingBlocks(image, placed->maskImage(size), result.outputPath,
                                              metadata, read.stored, &failure)
                      : saveJpegKeepingBlocks(image, maskBandOf(fillLayers()), result.outputPath,
                                              metadata, read.stored, &failure,
                                              layerArea_.topLeft());
    if (kept == KeptJpeg::NotWritten) {
        result.outcome = ImageOutcome::NotWritten;
        result.reason = failure;
        if (messages)
            messages(cannotWriteMessage(result.outputPath, failure));
        return;
    }
    // Why the blocks could not be kept, told once the fallback is written.
    const QString notKept = failure;
    failure.clear();
    if (kept == KeptJpeg::NotApplicable
        && !saveImage(image, result.outputPath, inputs_.jpegQuality, metadata, sourceWasIndexed,
                      messages, read.stored, &failure)) {
        result.outcome = ImageOutcome::NotWritten;
        result.reason = failure.isEmpty() ? tr("The file could not be written.") : failure;
        return;
    }
    result.outcome = ImageOutcome::Written;
    result.written = recorder.written();
    if (inputs_.keepJpegBlocks && read.stored.format == "jpeg") {
        result.jpegBlocks = kept == KeptJpeg::Written ? JpegBlocks::Kept : JpegBlocks::ReEncoded;
        if (kept != KeptJpeg::Written)
            result.jpegFallback = notKept;
    }
    noteWrittenName(index, result);
}

bool BatchRun::fillAndWriteBlocks(int index, SourceImage& read,
                                  const std::function<void(int)>& progressHook,
                                  ImageResult& result, QString& why)
{
    // As saveJpegKeepingBlocks() has it: a result named for another format
    // is written as that format, from the pixels.
    const QString suffix = QFileInfo(result.outputPath).suffix().toLower();
    if (suffix == QLatin1String("png") || suffix == QLatin1String("tif")
        || suffix == QLatin1String("tiff") || suffix == QLatin1String("bmp")) {
        why = QStringLiteral("not a JPEG photo written as JPEG");
        return false;
    }
    int levelsDone = 0;
    const ProgressHook hook = [&](int value) {
        if (progressHook)
            progressHook(levelsDone * 100 + value);
    };
    const JpegBlocksFill filled =
        fillJpegBlocks(*read.blocks, read.metadata.storedOrientation(), fillLayers(),
                       inputs_.levelCount, cancelFlag, hook, levelsDone);
    if (filled.outcome == JpegBlocksFill::Unavailable) {
        why = filled.why;
        return false;
    }
    // A part-filled photo is never written: it would pass for a result.
    if (filled.outcome == JpegBlocksFill::Cancelled) {
        result.outcome = ImageOutcome::Interrupted;
        result.reason = tr("The run was cancelled while this image was being filled.");
        return true;
    }
    if (inputs_.debugEnabled)
        qDebug() << "inpaint took" << clock_.elapsed() << "milliseconds";

    const WriteRecorder recorder(inputs_.keepReplacedOriginals
                                 && replacesItsSource(index, result.outputPath));
    QByteArray bytes = read.blocks->write(&why);
    // The coefficients are done with: their memory goes before the file's
    // is taken again for its metadata.
    read.blocks.reset();
    if (bytes.isEmpty())
        return false;
    // The metadata as saveJpegKeepingBlocks() writes it: the orientation
    // stays the source's, as the blocks do.
    read.metadata.writeInto(bytes, "jpeg", result.outputPath, true);
    QString failure;
    if (!writeFileAtomically(result.outputPath, bytes, &failure, read.stored.path)) {
        qDebug() << "not written:" << result.outputPath << failure;
        result.outcome = ImageOutcome::NotWritten;
        result.reason = failure;
        if (messages)
            messages(cannotWriteMessage(result.outputPath, failure));
        return true;
    }
    result.outcome = ImageOutcome::Written;
    result.written = recorder.written();
    result.jpegBlocks = JpegBlocks::Kept;
    noteWrittenName(index, result);
    return true;
}

bool BatchRun::replacesItsSource(int index, const QString& outputPath) const
{
    const QString sourceFile = QFileInfo(inputs_.paths.at(index)).canonicalFilePath();
    return !sourceFile.isEmpty() && sourceFile == QFileInfo(outputPath).canonicalFilePath();
}

void BatchRun::noteWrittenName(int index, ImageResult& result) const
{
    // Another result of the run had the name first: say which name it got.
    const QString name = QFileInfo(result.outputPath).fileName();
    const QString plainName = QFileInfo(outputPathFor(
        inputs_.paths.at(index), inputs_.destinationMode, inputs_.destinationFolder)).fileName();
    if (name != plainName)
        result.reason = tr("written as %1").arg(name);
}

} // namespace tessaly
