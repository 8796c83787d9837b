#pragma once

#include "app/imagefile.h"
#include "engine/inpaint.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace tessaly {

/// Where a run writes its results.
enum DestinationMode {
    OverwriteOriginal = 0, ///< over the source file
    RenameBesideSource = 1, ///< name-inpainted.suffix in the source's folder
    IntoFolder = 2          ///< the source's file name in destinationFolder
};

/// Everything a run reads, taken when it starts; the run never looks back at
/// the window or the command line that filled it.
struct RunInputs {
    QStringList paths;            ///< the images, in list order
    int destinationMode = RenameBesideSource;
    QString destinationFolder;    ///< as typed; neither validated nor normalised
    int jpegQuality = 80;         ///< 10..100
    QRect maskRect;               ///< bounding rectangle of the mask layer
    QImage maskLayer;             ///< 32-bit; non-zero words are filled
    QImage donorLayer;            ///< 32-bit; non-zero words are donors
    /// Where the donor layer may hold donors, when the caller knows it; empty:
    /// the whole layer is searched. A layer of fresh zero pages that is only
    /// written in its band would otherwise be read, and so paged in, whole.
    QRect donorRect;
    int levelCount = 1;           ///< levelCountFor(maskRect)
    bool debugEnabled = false;    ///< log "inpaint took N milliseconds" per image
};

/// What became of one image of a run.
enum class ImageOutcome {
    Written,     ///< filled and written
    OtherSize,   ///< its size differs from the mask's: passed over
    Unreadable,  ///< it could not be read: passed over
    NotWritten,  ///< the result could not be written
    Interrupted  ///< cancelled part-way and, as asked, not written
};

/// An image of the list as read from its file, before any check of the run.
struct SourceImage {
    QImage image;          ///< null when the file could not be read
    ExifMetadata metadata; ///< its Exif records, orientation reset
};

/// Reads the image at @p path with its metadata, turned upright. Needs no
/// run, so that a photo can be read while the mask is still being prepared.
SourceImage readSourceImage(const QString& path);

/// The output path of @p source for a destination mode: the source itself
/// (0), directory/base-inpainted.suffix (1) or folder/file name (2), where the
/// base name stops at the first dot and the suffix starts after the last.
QString outputPathFor(const QString& source, int destinationMode, const QString& folder);

/**
 * A batch run: every image of RunInputs::paths of the mask's size is filled
 * under the mask and written by the destination mode, with its metadata.
 *
 * run() takes the images one after another, in list order; processImage()
 * does one image and may run on several threads at once for different
 * images. Neither touches a widget; the callbacks are called on the thread
 * that processes the image.
 */
class BatchRun {
public:
    explicit BatchRun(RunInputs inputs);

    /// The run's inputs. Its layers are given up: the run keeps only the part
    /// of them that holds masked and donor pixels.
    const RunInputs& inputs() const { return inputs_; }

    /// Whether an image whose fill was cancelled part-way is still written,
    /// as far as it was filled (the window's choice), or left alone.
    bool writeInterrupted = true;

    /// Progress within the current image: levels done * 100 + the level's 0..98.
    std::function<void(int)> progress;
    /// Messages for the user, such as a failed write.
    MessageSink messages;

    /// Set from any thread to stop: no further image starts and the fills in
    /// hand stop before their next target pixel.
    std::atomic<bool> cancelFlag{false};
    /// Index in paths of the image run() is processing.
    std::atomic<int> currentIndex{0};

    /// The run, images in list order, on the calling thread. Returns at once
    /// when the mask rectangle or the list is empty.
    void run();

    /// Loads, fills and writes image @p index of the list. @p progressHook
    /// receives levels done * 100 + the level's progress.
    ImageOutcome processImage(int index, const std::function<void(int)>& progressHook);
    /// The same for image @p index already read with readSourceImage().
    ImageOutcome processImage(int index, SourceImage source,
                              const std::function<void(int)>& progressHook);

    /// Starts the clock that the debug line counts from; run() starts it itself.
    void startClock() { clock_.start(); }

private:
    RunInputs inputs_;
    QSize imageSize_;  ///< the size of the layers, which images must have
    QRect layerArea_;  ///< where the layers hold anything; empty without a mask
    QImage maskPart_;  ///< the mask layer over layerArea_
    QImage donorPart_; ///< the donor layer over layerArea_
    QElapsedTimer clock_;
};

} // namespace tessaly
