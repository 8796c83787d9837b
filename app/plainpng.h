#pragma once

#include <QImage>

#include <cstddef>

namespace tessaly {

/**
 * Decodes the plain kind of PNG file quickly: 8 bits per sample, grey, grey
 * with alpha, RGB or RGBA, not interlaced, and holding no chunk that could
 * change the pixels Qt's reader gives (no transparency key, palette, gamma
 * or colour profile). Such a file is what a mask usually is, and inflating a
 * camera-sized one with zlib takes a good third of a second; this takes a
 * few hundredths.
 *
 * Returns the pixels as Qt's reader gives them, as 32-bit words: in
 * Format_ARGB32 (not premultiplied) when the file has alpha, else in
 * Format_RGB32. Returns a null image for any other file, damaged ones
 * included, and for images larger than MaxImagePixels: the caller reads
 * those with Qt's reader, so that no pixel can differ from what it gives.
 */
QImage readPlainPng(const uchar* data, std::size_t size);

} // namespace tessaly
