#include "ui/maskfiledialogs.h"

#include "app/maskfile.h"
#include "ui/messagedlg.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QMessageBox>
#include <QSaveFile>

namespace {

QString windowText(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// Writes @p image to @p name as a whole or not at all: written beside and
// then put in place, so that a failed write leaves no part file and keeps a
// file it would have replaced. Returns the error, empty when written.
QString writeWhole(const QString& name, const QImage& image, const QByteArray& format)
{
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    QImageWriter writer(&file, format);
    if (!writer.write(image)) {
        const QString error = writer.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

QString cannotWrite(const QString& name, const QString& error)
{
    return windowText(QT_TRANSLATE_NOOP("MainWindow", "Cannot write file %1.")).arg(name)
         + QLatin1Char('\n') + error;
}

} // namespace

namespace MaskFileDialogs {

QString filter()
{
    return QStringLiteral("PNG (*.png)");
}

QString save(QWidget* parent, const QImage& mask, const QString& proposal,
             const QImage& sampling)
{
    QString name = QFileDialog::getSaveFileName(
        parent, windowText(QT_TRANSLATE_NOOP("MainWindow", "Save As")), proposal, filter());
    if (name.isEmpty() || mask.isNull())
        return QString();
    // The writer takes the format from the suffix: a name without one (the
    // proposal has none) or with one that names no image format is a PNG file.
    QByteArray format = QFileInfo(name).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format)) {
        name += QStringLiteral(".png");
        format = "png";
        // The dialog asked before replacing the name as typed, not this one.
        if (QFileInfo::exists(name)
            && QMessageBox::question(
                   parent, QStringLiteral("Tessaly"),
                   windowText(QT_TRANSLATE_NOOP("MainWindow",
                                        "%1 already exists.\nDo you want to replace it?"))
                       .arg(name),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
            return QString();
    }
    const QString error = writeWhole(name, mask, format);
    if (!error.isEmpty())
        return cannotWrite(name, error);
    // The sampling area beside the mask, in a file of its own: the mask file
    // stays a plain mask for every program that reads it.
    const QString samplingName = tessaly::samplingPathFor(name);
    if (sampling.isNull()) {
        if (QFileInfo::exists(samplingName) && !QFile::remove(samplingName))
            return cannotWrite(samplingName, QFile(samplingName).errorString());
        return QString();
    }
    const QString samplingError = writeWhole(samplingName, sampling, "png");
    return samplingError.isEmpty() ? QString() : cannotWrite(samplingName, samplingError);
}

QImage open(QWidget* parent, const QString& folder, const QSize& imageSize, QString* message,
            QImage* sampling)
{
    message->clear();
    if (sampling)
        *sampling = QImage();
    const QString name = QFileDialog::getOpenFileName(
        parent, windowText(QT_TRANSLATE_NOOP("MainWindow", "Open Mask")), folder, filter());
    if (name.isEmpty())
        return QImage();
    tessaly::ReadStatus status;
    const QImage mask = tessaly::loadMaskLayer(name, &status);
    if (mask.isNull()) {
        *message = MessageDlg::cannotReadText(name, status.error);
        return QImage();
    }
    if (mask.size() != imageSize) {
        *message = windowText(QT_TRANSLATE_NOOP("MainWindow", "Mask size not equal image size."))
                 + QLatin1Char('\n')
                 + windowText(QT_TRANSLATE_NOOP("MainWindow",
                                        "The mask is %1 × %2 pixels, the image %3 × %4 pixels."))
                       .arg(mask.width())
                       .arg(mask.height())
                       .arg(imageSize.width())
                       .arg(imageSize.height());
        return QImage();
    }
    const QString samplingName = tessaly::samplingPathFor(name);
    if (!sampling || !QFileInfo::exists(samplingName))
        return mask;
    tessaly::ReadStatus samplingStatus;
    const QImage layer = tessaly::loadSamplingLayer(samplingName, &samplingStatus);
    if (layer.isNull()) {
        *message = windowText(QT_TRANSLATE_NOOP("MainWindow",
                                                 "The sampling area %1 was left out: %2"))
                       .arg(samplingName, samplingStatus.error);
    } else if (layer.size() != imageSize) {
        *message = windowText(QT_TRANSLATE_NOOP("MainWindow",
                                                 "The sampling area %1 was left out: %2"))
                       .arg(samplingName,
                            windowText(QT_TRANSLATE_NOOP(
                                           "MainWindow",
                                           "it is %1 × %2 pixels, the image %3 × %4 pixels."))
                                .arg(layer.width())
                                .arg(layer.height())
                                .arg(imageSize.width())
                                .arg(imageSize.height()));
    } else {
        *sampling = layer;
    }
    return mask;
}

} // namespace MaskFileDialogs
