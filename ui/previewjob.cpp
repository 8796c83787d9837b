#include "ui/previewjob.h"

#include "ui/previewcache.h"
#include "ui/previewsources.h"

#include <opencv2/core.hpp>

#include <cstring>
#include <new>

PreviewJob::PreviewJob(PreviewRequest request, std::shared_ptr<PreviewSources> sources,
                       std::shared_ptr<PreviewCache> cache)
    : request_(std::move(request))
    , sources_(std::move(sources))
    , cache_(std::move(cache))
{
    result_.path = request_.path;
    result_.window = request_.window;
}

void PreviewJob::cancel()
{
    cancelled_ = true;
    // Either run() sees the flag after publishing its fill, or this sees the
    // fill, which cannot go away meanwhile.
    const std::lock_guard<std::mutex> lock(fillMutex_);
    if (fill_)
        fill_->cancelFlag = true;
}

void PreviewJob::run()
{
    // The preview is a glimpse, not a run: a failure is its reason, told to
    // the user, and never ends the program.
    try {
        compute();
    } catch (const std::bad_alloc&) {
        result_.failure = tessaly::BatchRun::tr("Not enough memory to fill this image.");
    } catch (const cv::Exception& e) {
        result_.failure = e.code == cv::Error::StsNoMem
            ? tessaly::BatchRun::tr("Not enough memory to fill this image.")
            : tessaly::BatchRun::tr("The fill failed: %1").arg(QString::fromStdString(e.err));
    } catch (const std::exception& e) {
        result_.failure =
            tessaly::BatchRun::tr("The fill failed: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    if (!result_.failure.isEmpty())
        result_.pixels = QImage();
    result_.cancelled = cancelled_;
}

void PreviewJob::compute()
{
    if (cancelled_)
        return;
    const PreviewKey key = PreviewCache::keyOf(request_);
    if (std::optional<PreviewResult> kept = cache_->find(key)) {
        result_ = *kept;
        return;
    }

    request_.inputs.paths = QStringList{request_.path};
    // The run packs the layers and lets go of them: the canvas's own
    // layers are no longer shared once this returns.
    tessaly::BatchRun run(std::move(request_.inputs));
    request_.inputs = tessaly::RunInputs();
    {
        const std::lock_guard<std::mutex> lock(fillMutex_);
        fill_ = &run;
    }
    if (cancelled_)
        run.cancelFlag = true;
    // Withdrawn before the run goes, whichever way this returns.
    struct Unpublish {
        PreviewJob& job;
        ~Unpublish()
        {
            const std::lock_guard<std::mutex> lock(job.fillMutex_);
            job.fill_ = nullptr;
        }
    } unpublish{*this};
    if (cancelled_)
        return;

    // Without a donor nothing can be filled: reading the photo would only
    // take time (fill() says why).
    tessaly::SourceImage source =
        run.nothingToCopyFrom() ? tessaly::SourceImage() : sources_->read(request_.path);
    if (cancelled_)
        return;
    // The fill works in place on 32-bit photos: it gets a copy of the photo
    // kept, made in the memory the last fill worked in.
    const QImage::Format format = source.image.format();
    const bool inPlace = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
    if (inPlace) {
        QImage scratch = sources_->takeScratch(source.image);
        if (!scratch.isNull() && scratch.bytesPerLine() == source.image.bytesPerLine()) {
            const auto bytes = static_cast<size_t>(source.image.bytesPerLine());
            for (int y = 0; y < scratch.height(); ++y)
                std::memcpy(scratch.scanLine(y), source.image.constScanLine(y), bytes);
            source.image = std::move(scratch);
        }
    }
    tessaly::ImageResult why;
    const QImage filled = run.fill(std::move(source), progress, &why);
    if (filled.isNull()) {
        if (why.outcome != tessaly::ImageOutcome::Interrupted)
            result_.failure = why.reason;
    } else {
        result_.pixels = filled.copy(request_.window & filled.rect());
        if (result_.pixels.isNull())
            throw std::bad_alloc();
        if (inPlace && filled.format() == format)
            sources_->keepScratch(filled);
    }
    // A cancelled fill says nothing about the photo: it is not kept.
    if (!cancelled_)
        cache_->insert(key, result_);
}
