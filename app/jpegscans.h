#pragma once

#include <QtGlobal>

namespace tessaly {

/// The most scans a JPEG file may have to be read. Each scan is one more pass
/// over the image (about 7 ms per 24 megapixels), progressive photos have
/// about ten, and the common encoders write at most 100.
constexpr int MaxJpegScans = 100;

/// The number of scans in the JPEG stream @p data (up to its end-of-image
/// marker, or the end of the data), counted from its markers without
/// decoding anything.
int jpegScanCount(const uchar* data, qint64 size);

} // namespace tessaly
