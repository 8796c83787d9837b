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
/// as a whole or not at all. A non-null @p sampling (the painted sampling
/// area) goes beside it as tessaly::samplingPathFor(name); without one, a
/// sampling file left there by an earlier save is removed, so that it never
/// comes back with this mask. Returns what to tell the user when a file could
/// not be written; empty when written or when the user gave no name.
QString save(QWidget* parent, const QImage& mask, const QString& proposal,
             const QImage& sampling = QImage());

/// Asks for a mask file in @p folder and reads it for a photo of @p imageSize.
/// Returns the mask layer; null when the user chose none or the file cannot
/// be used, and then @p message says why (empty for no choice). When
/// @p sampling is given it receives the sampling layer of the file beside the
/// mask, null when there is none; one that cannot be used is left out, and
/// @p message then says so while the mask is returned.
QImage open(QWidget* parent, const QString& folder, const QSize& imageSize, QString* message,
            QImage* sampling = nullptr);

} // namespace MaskFileDialogs
