/*
 * Keeps and restores undo pixels as PNG images in temporary files, rewinding each file after
 * writing or reading so the next load starts at its beginning. storeEarlierPixels builds the
 * changed rectangle's earlier content from a mask snapshot, and copyIntoLayer and fillLayerRect
 * write 32-bit words straight into a layer's rows.
 */
#include "canvas/pixelfile.h"

#include <algorithm>
#include <cstring>

std::unique_ptr<QTemporaryFile> storePixels(const QImage& layer, const QRect& rect)
{
    auto file = std::make_unique<QTemporaryFile>();
    if (file->open()) {
        layer.copy(rect).save(file.get(), "PNG");
        file->seek(0);
    }
    return file;
}

std::unique_ptr<QTemporaryFile> storeEarlierPixels(const QImage& snapshot,
                                                   const QRect& snapshotRect,
                                                   const QRect& changed)
{
    // Outside the snapshot's rectangle the layer was empty: there is nothing
    // to keep unless the two meet and the overlap holds something.
    const QRect overlap = changed & snapshotRect;
    bool hadContent = false;
    // Snapshot (10,10)-(29,29) and change (20,20)-(39,39) meet in (20,20)-(29,29), and snapshot
    // rows and columns are offset by 10; the scan stops at the first nonzero word.
    for (int y = overlap.top(); y <= overlap.bottom() && !hadContent && overlap.isValid(); ++y) {
        const auto* row =
            reinterpret_cast<const QRgb*>(snapshot.constScanLine(y - snapshotRect.top()));
        for (int x = overlap.left(); x <= overlap.right(); ++x) {
            if (row[x - snapshotRect.left()] != 0) {
                hadContent = true;
                break;
            }
        }
    }
    if (!hadContent)
        return nullptr;
    // Zero outside the overlap, matching the empty layer there.
    QImage before(changed.size(), QImage::Format_ARGB32);
    before.fill(0);
    copyIntoLayer(&before, snapshot.copy(overlap.translated(-snapshotRect.topLeft())),
                  overlap.translated(-changed.topLeft()));
    return storePixels(before, before.rect());
}

bool restorePixels(QTemporaryFile* file, QImage* layer, const QRect& rect)
{
    if (!file || !file->isOpen())
        return false;
    QImage image;
    const bool loaded = image.load(file, "PNG");
    file->seek(0);
    if (!loaded)
        return false;
    // A PNG load can return another format; converting gives the 4-byte words the row copies
    // expect.
    copyIntoLayer(layer, image.convertToFormat(QImage::Format_ARGB32), rect);
    return true;
}

void copyIntoLayer(QImage* layer, const QImage& image, const QRect& rect)
{
    // Rows are clipped to the smaller of rect and image, but not to the layer: rect must lie
    // inside it.
    const int width = std::min(rect.width(), image.width());
    const int height = std::min(rect.height(), image.height());
    for (int i = 0; i < height; ++i)
        std::memcpy(layer->scanLine(rect.top() + i) + rect.left() * 4, image.constScanLine(i),
                    static_cast<std::size_t>(width) * 4);
}

void fillLayerRect(QImage* layer, const QRect& rect, QRgb value)
{
    const QRect r = rect & layer->rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(layer->scanLine(y));
        std::fill(row + r.left(), row + r.right() + 1, value);
    }
}
