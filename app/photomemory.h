#pragma once

#include <QImage>
#include <QSize>

namespace tessaly {

/// Whether a new image's pixels must be 0, or may be left as they were for
/// a reader that writes every pixel.
enum class NewPixels { Cleared, Overwritten };

/**
 * A new image whose pixels are all 0. Photo-sized ones are mapped on their
 * own in transparent huge pages, where the system offers them on request:
 * a fresh 24-megapixel image then costs some fifty page faults instead of
 * 23 000, a good part of a run's time otherwise, and pages never written
 * cost nothing. A null image when the memory cannot be had.
 *
 * The mapping of the last photo-sized image given up is kept, on any
 * thread, for the next one of about its size: a run reads one photo after
 * another, and mapping anew has the kernel clear every page again. With
 * NewPixels::Overwritten that memory may be handed on as it is, uncleared:
 * only for a caller that writes every pixel.
 */
QImage newImage(QSize size, QImage::Format format, NewPixels pixels = NewPixels::Cleared);

/// Gives back the mapping newImage() keeps for the next image: for a program
/// that will make no photo-sized image for a while, to which it is a photo's
/// worth of memory held for nothing.
void releaseKeptImageMemory();

} // namespace tessaly
