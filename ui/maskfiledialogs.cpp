#include "ui/maskfiledialogs.h"

#include "app/maskfile.h"
#include "ui/messagedlg.h"

#include <QCoreApplication>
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

} // namespace

namespace MaskFileDialogs {

QString filter()
{
    return QStringLiteral("PNG (*.png)");
}

QString save(QWidget* parent, const QImage& mask, const QString& proposal)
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
    // Written beside and then put in place: a failed write leaves no part
    // file and keeps a file it would have replaced.
    QSaveFile file(name);
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else {
        QImageWriter writer(&file, format);
        if (!writer.write(mask)) {
            error = writer.errorString();
            file.cancelWriting();
        } else if (!file.commit()) {
            error = file.errorString();
        }
    }
    if (error.isEmpty())
        return QString();
    return windowText(QT_TRANSLATE_NOOP("MainWindow", "Cannot write file %1.")).arg(name)
         + QLatin1Char('\n') + error;
}

QImage open(QWidget* parent, const QString& folder, const QSize& imageSize, QString* message)
{
    message->clear();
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
    return mask;
}

} // namespace MaskFileDialogs
