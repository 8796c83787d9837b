#pragma once

#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

// What the fuzz targets share: the Qt application object, a private folder
// for the files they write, and the way they report a broken promise.
namespace fuzzsupport {

// fuzzsupport.cpp defines LLVMFuzzerInitialize for every target: once per
// process it creates the application object (so that Qt finds its image
// format plugins), silences Qt's and our qDebug output and creates the
// private folder. A target defines LLVMFuzzerTestOneInput only.

/// Writes the input to a file in the private folder and returns its path. The
/// suffix follows the content (.jpg, .png, .tif, .bmp, otherwise .jpg), as a
/// photo's name normally does. The file is overwritten by the next input.
QString writeInput(const std::uint8_t* data, std::size_t size);

/// A path in the private folder.
QString path(const QString& fileName);

/// Reports a fault of the code under test and stops, so that the fuzzer keeps
/// the input as a crash artifact.
[[noreturn]] void fault(const char* what);

/// Reads every pixel byte of @p image (not the row padding) and returns their
/// sum, so that the decoded pixels are really touched.
unsigned touchPixels(const QImage& image);

} // namespace fuzzsupport
