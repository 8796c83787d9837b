#pragma once

#include "app/atomicwrite.h"
#include "app/imagefile.h"
#include "app/jpegmemory.h"
#include "app/maskplacement.h"
#include "engine/inpaint.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessaly {

class JpegBlockSource;
class RunLog;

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
    /// After each fill, a smooth correction of the filled pixels so that they
    /// meet their surroundings without a visible outline (blendEdges()).
    bool blendEdges = false;
    /// JPEG photos keep every block of their coefficients away from the hole,
    /// and their Exif orientation (saveJpegKeepingBlocks()); the others, and
    /// JPEG files that way cannot take, are written as usual.
    bool keepJpegBlocks = false;
    /// Where each image goes, one per path (planOutputPaths()); empty: the run
    /// plans them itself from the paths, the mode and the folder.
    QStringList outputPaths;
    /// A result that replaces its own source keeps the source in the desktop
    /// Trash (WriteRecorder); the image is not written when the Trash cannot
    /// take it.
    bool keepReplacedOriginals = false;
    /// The run log the run appends each image's record to (RunLog); empty:
    /// none is kept.
    QString runLogPath;
    /// How the mask is laid on each photo; Same: photos of its size only,
    /// filled exactly as the layers say.
    MaskPlacement placement;
    /// The Exif orientation of the photo the mask was painted on, which
    /// Camera placement turns the mask back from.
    long maskOrientation = 1;
    /// Find the object within this many pixels of its placed position on
    /// each photo; 0: the mask stays where it is placed.
    int locateRadius = 0;
    /// The photo the mask was painted on (upright, the mask layer's size):
    /// locating looks for its pixels around the mask. The run keeps only
    /// that part of it.
    QImage locateReference;
    /// A photo on which the object is not found is filled at the placed
    /// position; otherwise it is passed over (NotMatched).
    bool fillWhenNotFound = false;
    /// The painted sampling area (CopyFromValue and NeverCopyValue words,
    /// see computeDonorWithSampling()) over samplingRect of the mask layer's
    /// frame; null: none. A run that lays its mask on each photo lays this
    /// with it and steers each photo's band by it; otherwise donorLayer holds
    /// its effect already and it is not read.
    QImage samplingArea;
    QRect samplingRect;
};

/// What became of one image of a run.
enum class ImageOutcome {
    Written,     ///< filled and written whole
    OtherSize,   ///< its size differs from the mask's: passed over
    Unreadable,  ///< it could not be read, or is damaged: passed over
    NotWritten,  ///< filling or writing failed, or there was nothing to copy from
    Interrupted, ///< its fill was cancelled part-way: never written
    NotStarted,  ///< the run was cancelled before this image began
    NotMatched   ///< the object was not found near its place: passed over
};

/// The outcome's name in the command line's JSON lines and the run log
/// ("written", "other-size", ...).
QString outcomeName(ImageOutcome outcome);

/// What became of a JPEG photo's blocks in a run asked to keep them
/// (RunInputs::keepJpegBlocks).
enum class JpegBlocks {
    NotAsked, ///< not asked, not a JPEG photo, or not written
    Kept,     ///< written keeping every block away from the hole
    ReEncoded ///< written by decoding and encoding instead: the fallback
};

/// What became of one image, and why, for the user.
struct ImageResult {
    ImageOutcome outcome = ImageOutcome::NotStarted;
    /// For every outcome but Written: why, in plain words ("Permission
    /// denied", "1920 × 1080, the mask is 960 × 540"). For Written possibly a
    /// note, such as "written as photo-inpainted-2.jpg"; empty otherwise.
    QString reason;
    /// Where the image was, or would have been, written.
    QString outputPath;
    /// What was written, for Written: size, time and hash of the file, and
    /// where its source went when the result replaced it and it was kept.
    WrittenFile written;
    /// How the mask was laid on it (MaskPlacement::name()); empty when the
    /// image was not looked at.
    QString placement;
    /// Whether the object was searched for on it, and found.
    bool located = false;
    bool found = false;
    /// Where the object was found, from its placed position, in pixels.
    QPoint offset;
    /// The match's score, -1 to 1, when it was searched for.
    double score = 0.0;
    /// For a JPEG photo written by a run asked to keep its blocks.
    JpegBlocks jpegBlocks = JpegBlocks::NotAsked;
    /// With JpegBlocks::ReEncoded: why the blocks could not be kept
    /// ("arithmetic coding", "the photo changed since it was read", ...).
    QString jpegFallback;
};

/// An image of the list as read from its file, before any check of the run.
struct SourceImage {
    QImage image;          ///< null when the file could not be read
    ExifMetadata metadata; ///< its Exif records, orientation reset
    ReadStatus status;     ///< why it could not be read, or that it is damaged
    StoredFormat stored;   ///< how the file was stored, for writing its result
    /// A JPEG photo read as its blocks instead of its pixels
    /// (readSourceBlocks()): image is then null. Shared, not copied.
    std::shared_ptr<JpegBlockSource> blocks;

    /// The photo's size as seen (upright), read as pixels or as blocks.
    QSize size() const;
};

/// Reads the image at @p path with its metadata, turned upright. Needs no
/// run, so that a photo can be read while the mask is still being prepared.
/// Never throws: running out of memory leaves the image null, with the reason.
SourceImage readSourceImage(const QString& path);

/**
 * Reads a JPEG photo at @p path as its blocks, with its metadata, without
 * decoding its pixels: a run that keeps the JPEG blocks then decodes only the
 * part its fill reads (BatchRun::readSource()). A baseline photo with restart
 * markers is held as its coded intervals (RestartJpeg), so that only those
 * around the hole are ever decoded; any other as its coefficients
 * (LosslessJpeg). Any other file, and a JPEG file whose blocks cannot be
 * kept so (LosslessJpeg::read() says why, in the debug output), is read by
 * readSourceImage(). The stream is read once: the blocks kept are those of
 * the very bytes whose pixels are filled. Never throws.
 */
SourceImage readSourceBlocks(const QString& path);

/// Whether a run with these choices reads its JPEG photos as their blocks
/// (BatchRun::readSource()): it keeps the blocks, lays the mask as painted
/// (Same placement, no locating) and blends no edges. A caller that reads
/// photos ahead, before the run is made, reads them so too.
bool readsJpegBlocks(bool keepJpegBlocks, const MaskPlacement& placement, int locateRadius,
                     bool blendEdges);

/// The output path of @p source for a destination mode: the source itself
/// (0), directory/base-inpainted.suffix (1) or folder/file name (2), where the
/// base name stops at the first dot and the suffix starts after the last.
QString outputPathFor(const QString& source, int destinationMode, const QString& folder);

/**
 * The output paths of a whole run, one per source: outputPathFor() for each,
 * except that a result never replaces another result of the same run. A later
 * duplicate (compared as cleaned absolute paths) gets the first free name
 * NAME-inpainted-2.SUFFIX, -3, ... (folder mode: NAME-2.SUFFIX, ...), free
 * meaning neither planned for an earlier image nor one of the sources.
 *
 * @param subPaths when given, one per source: in folder mode the path below
 *        the folder (such as "x/p.jpg") instead of the bare file name.
 */
QStringList planOutputPaths(const QStringList& sources, int destinationMode,
                            const QString& folder, const QStringList& subPaths = {});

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
    Q_DECLARE_TR_FUNCTIONS(BatchRun)

public:
    explicit BatchRun(RunInputs inputs);
    ~BatchRun();

    /// The run's id in the run log, the same for all its images.
    const QString& runId() const { return runId_; }

    /// The run's inputs. Its layers are given up: the run keeps only the part
    /// of them that holds masked and donor pixels.
    const RunInputs& inputs() const { return inputs_; }

    /// Progress within the current image: levels done * 100 + the level's 0..98.
    std::function<void(int)> progress;
    /// Messages for the user, such as a failed write.
    MessageSink messages;
    /// Called as each image ends, on the thread that processed it, with the
    /// image's index in paths and what became of it.
    std::function<void(int index, const ImageResult&)> imageDone;

    /// Set from any thread to stop: no further image starts and the fills in
    /// hand stop before their next target pixel.
    std::atomic<bool> cancelFlag{false};
    /// Index in paths of the image run() is processing.
    std::atomic<int> currentIndex{0};

    /// The run, images in list order, on the calling thread. Returns at once
    /// when the mask rectangle or the list is empty. An image whose fill is
    /// cancelled part-way is never written; the images before it stay.
    void run();

    /// Loads, fills and writes image @p index of the list. @p progressHook
    /// receives levels done * 100 + the level's progress. Never throws: a
    /// failure, running out of memory included, is the image's result.
    ImageResult processImage(int index, const std::function<void(int)>& progressHook);
    /**
     * Reads image @p path as the run takes it: as its blocks
     * (readSourceBlocks()) when the run keeps JPEG blocks and lays its mask
     * as painted (no other placement, no locating, no edge blend), so that
     * only the part of the photo the fill reads is ever decoded; otherwise
     * readSourceImage(). Thread: any.
     */
    SourceImage readSource(const QString& path) const;
    /// Whether readSource() reads JPEG photos as their blocks.
    bool readsJpegBlocks() const;
    /// The same for image @p index already read with readSourceImage().
    ImageResult processImage(int index, SourceImage source,
                             const std::function<void(int)>& progressHook);

    /**
     * Fills @p source under the run's mask exactly as processImage() does,
     * and writes nothing: the image returned is the one the run would hand
     * to the writer (which may still store it with a palette or at its
     * file's depth; the pixels stay the same). The run itself fills through
     * this function, so a preview made with it matches the written result.
     *
     * Returns a null image when the photo would not be filled; @p why (when
     * given) then says why: Unreadable, OtherSize, NotWritten (nothing to
     * copy from) or Interrupted (cancelFlag was set during the fill). For a
     * filled image @p why holds Written, meaning ready to write, and no reason.
     * @p progressHook receives levels done * 100 + the level's progress.
     *
     * Thread: any thread, also several at once on different sources; it
     * reads only the run's packed layers and cancelFlag, and touches neither
     * results() nor any file. @throw std::bad_alloc, cv::Exception as the
     * fill does (processImage() turns them into the image's result).
     */
    QImage fill(SourceImage source, const std::function<void(int)>& progressHook,
                ImageResult* why = nullptr) const;

    /// One result per path, in list order: NotStarted for the images not
    /// processed (yet). Complete once run(), or every processImage(), returned.
    const std::vector<ImageResult>& results() const { return results_; }

    /// Something is masked but nothing is a donor: no image can be filled,
    /// so reading one would only take time.
    bool nothingToCopyFrom() const { return nothingToCopyFrom_; }

    /// The planned output path of image @p index.
    QString outputPath(int index) const;

    /// Starts the clock that the debug line counts from; run() starts it itself.
    void startClock() { clock_.start(); }

private:
    // processImage() without its guard: fills in @p result, may throw.
    void fillAndWrite(int index, SourceImage read, const std::function<void(int)>& progressHook,
                      ImageResult& result);

    // fillAndWrite() for a photo read as its blocks: fills the part of it
    // the fill reads and writes the result. False when it must be decoded
    // whole instead (nothing is written then, @p why says why).
    bool fillAndWriteBlocks(int index, SourceImage& read,
                            const std::function<void(int)>& progressHook, ImageResult& result,
                            QString& why);
    // The result's note, once written: the name it got, when another result
    // of the run had its own name first.
    void noteWrittenName(int index, ImageResult& result) const;
    // Whether image @p index's result, written to @p outputPath, replaces
    // its own source (which may then be kept in the Trash).
    bool replacesItsSource(int index, const QString& outputPath) const;

    // Why the run would pass over @p source without filling it, or false
    // when it may be filled; writes the outcome and reason into @p result.
    bool passesOver(const SourceImage& source, ImageResult& result) const;

    // fill() past passesOver(): the source converted for the engine, filled
    // under @p layers over @p levelCount levels, and put back into its own
    // format. Null, with @p result Interrupted, when cancelled part-way;
    // otherwise @p result is Written.
    QImage fillChecked(QImage image, const FillLayers& layers, int levelCount,
                       const std::function<void(int)>& progressHook, ImageResult& result) const;

    // For a run that places its mask: the mask laid on @p source (and moved
    // to where the object was found), as the fill's layers; empty, with the
    // outcome and reason in @p result, when the photo is passed over.
    // @p result receives the placement, offset and score in any case.
    std::optional<PlacedLayers> placedLayersFor(const SourceImage& source,
                                                ImageResult& result) const;

    // roles_ as the fill takes them.
    FillLayers fillLayers() const;
    // The mask as an 8-bit image of the photos' size, 255 where masked.
    QImage maskImage() const;

    RunInputs inputs_;
    QSize imageSize_;  ///< the size of the layers, which images must have
    QRect layerArea_;  ///< where the layers hold anything; empty without a mask
    /// Both layers over layerArea_ at two bits a pixel (MaskedBit, DonorBit;
    /// see FillLayers::packedRoles), rows of (layerArea_.width() + 3) / 4
    /// bytes: a wire across a photo makes the area the whole photo, where two
    /// 32-bit layers would take twice its memory.
    std::vector<std::uint8_t> roles_;
    /// Something is masked, but no pixel is a donor: no image can be filled.
    bool nothingToCopyFrom_ = false;
    /// One per path; each written only by the thread processing its image.
    std::vector<ImageResult> results_;
    QElapsedTimer clock_;
    QString runId_;
    /// Null without RunInputs::runLogPath.
    std::unique_ptr<RunLog> log_;
    /// A log that cannot be written is told once a run.
    std::atomic<bool> logFailureTold_{false};
    /// The coefficient arrays of one photo read as blocks serve the next.
    JpegMappingsKept jpegMappings_;
    /// Each photo gets its own layers: a placement other than Same, or
    /// locating. Otherwise every photo is filled under roles_.
    bool placesMask_ = false;
    /// The mask as painted, kept for placing it on each photo (placesMask_).
    MaskShape shape_;
    /// The reference photo around the mask, in colour, and where that lies in
    /// the mask's frame, for locating (locateRadius > 0).
    /// The sampling area as painted, laid on each photo with the mask.
    QImage samplingArea_;
    QRect samplingRect_;
    QImage look_;
    QImage lookMask_; ///< 8-bit, look_'s size: the masked pixels
    QRect lookRect_;
};

} // namespace tessaly
