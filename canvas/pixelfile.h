#pragma once

#include <QImage>
#include <QRect>
#include <QTemporaryFile>

#include <memory>

// Undo data: the pixels of one layer rectangle, kept as a PNG image in a
// temporary file that stays open for the command's lifetime and is removed
// with it. Layers are ARGB32, so a restore gives back exactly the stored words.

/// A new temporary file holding @p layer's pixels of @p rect. When the file
/// cannot be opened nothing is written; its later restore then does nothing.
std::unique_ptr<QTemporaryFile> storePixels(const QImage& layer, const QRect& rect);

/// The undo data of a change of @p changed: the pixels the layer held there
/// before, taken from @p snapshot, its copy of @p snapshotRect (outside which
/// the layer was empty). Null when the changed rectangle held nothing.
std::unique_ptr<QTemporaryFile> storeEarlierPixels(const QImage& snapshot,
                                                   const QRect& snapshotRect,
                                                   const QRect& changed);

/// Copies the image stored in @p file into @p layer at @p rect's top-left
/// corner and rewinds the file. Returns false, changing nothing, when the
/// file holds no readable image.
bool restorePixels(QTemporaryFile* file, QImage* layer, const QRect& rect);

/// layer pixel (rect.x1 + j, rect.y1 + i) = image pixel (j, i) over rect.
void copyIntoLayer(QImage* layer, const QImage& image, const QRect& rect);

/// Sets every word of @p rect (clipped to the layer) to @p value.
void fillLayerRect(QImage* layer, const QRect& rect, QRgb value);
