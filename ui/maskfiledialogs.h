#pragma once

#include <QImage>
#include <QString>

class QWidget;

/**
 * The mask files as the window's Save Mask and Load Mask meet them: the file
 * dialogs, the checks and the write. Texts are the window's (translated in its
 * context); the window shows the messages returned. GUI thread.
 */
namespace MaskFileDialogs {

/// The filter of both dialogs.
QString filter();

/// Asks for a file name, starting from @p proposal, and writes @p mask there
/// as a whole or not at all. Returns what to tell the user when it could not
/// be written; empty when written or when the user gave no name.
QString save(QWidget* parent, const QImage& mask, const QString& proposal);

/// Asks for a mask file in @p folder and reads it for a photo of @p imageSize.
/// Returns the mask layer; null when the user chose none or the file cannot
/// be used, and then @p message says why (empty for no choice).
QImage open(QWidget* parent, const QString& folder, const QSize& imageSize, QString* message);

} // namespace MaskFileDialogs
