// The compiled-in artwork and style sheet: every path the program asks for is
// there, every icon draws at tool bar sizes, disabled icons are the dim grey
// forms, and the style sheet parses, finds its images and reaches the widgets
// it names.
#include <QtSvg>
#include <QtTest>
#include <QtWidgets>

#include <memory>

// Stand-ins for the program's own widgets: the style sheet selects them by
// class name, which is all these share with the real ones.
class SliderSpinBox : public QWidget {
    Q_OBJECT
public:
    SliderSpinBox() { setAttribute(Qt::WA_StyledBackground); }
};

class ImageViewer : public QWidget {
    Q_OBJECT
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
};

namespace {

const char* const ResourcePaths[] = {
    ":/style.css",
    ":/img/app-icon.png",
    ":/img/texture.jpg",
    ":/img/menubar-item.png",
    ":/img/arrow-up.svg",
    ":/img/arrow-down.svg",
    ":/img/checkbox-indicator.svg",
    ":/img/add.svg",
    ":/img/remove.svg",
    ":/img/remove-disabled.svg",
    ":/img/undo.svg",
    ":/img/undo-disabled.svg",
    ":/img/redo.svg",
    ":/img/redo-disabled.svg",
    ":/img/clear.svg",
    ":/img/clear-disabled.svg",
    ":/img/run.svg",
    ":/img/run-disabled.svg",
    ":/img/zoom-in.svg",
    ":/img/zoom-in-disabled.svg",
    ":/img/zoom-out.svg",
    ":/img/zoom-out-disabled.svg",
    ":/img/normal-view.svg",
    ":/img/normal-view-disabled.svg",
    ":/img/zoom-to-fit.svg",
    ":/img/zoom-to-fit-disabled.svg",
    ":/img/information.svg",
    ":/img/help.svg",
    ":/img/eraser.svg",
    ":/img/marker.svg",
    ":/img/magic-wand.svg",
    ":/img/lasso.svg",
    ":/img/polygon.svg",
};

QString styleSheetText()
{
    QFile file(QStringLiteral(":/style.css"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QImage render(const QString& path, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Colour statistics of the visible pixels of an icon.
struct Ink {
    int pixels = 0;         ///< pixels with any coverage
    double lightness = 0.0; ///< coverage-weighted mean grey, 0 to 255
    int maxChroma = 0;      ///< largest spread between channels of a solid pixel
};

Ink inkOf(const QImage& image)
{
    Ink ink;
    double weight = 0.0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int alpha = qAlpha(pixel);
            if (alpha == 0)
                continue;
            ++ink.pixels;
            ink.lightness += alpha * qGray(pixel);
            weight += alpha;
            if (alpha == 255) {
                const int high = qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel)));
                const int low = qMin(qRed(pixel), qMin(qGreen(pixel), qBlue(pixel)));
                ink.maxChroma = qMax(ink.maxChroma, high - low);
            }
        }
    }
    if (weight > 0.0)
        ink.lightness /= weight;
    return ink;
}

bool borderIsClear(const QImage& image)
{
    const int last = image.width() - 1;
    for (int i = 0; i <= last; ++i) {
        if (qAlpha(image.pixel(i, 0)) || qAlpha(image.pixel(i, last)) ||
            qAlpha(image.pixel(0, i)) || qAlpha(image.pixel(last, i)))
            return false;
    }
    return true;
}

} // namespace

class TstResources : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void resourceExists_data();
    void resourceExists();
    void svgDrawsInsideItsCanvas_data();
    void svgDrawsInsideItsCanvas();
    void disabledFormIsDimGrey_data();
    void disabledFormIsDimGrey();
    void bitmaps();
    void styleSheetUrlsResolve();
    void styleSheetParsesAndReachesWidgets();
    void texturedBackgrounds_data();
    void texturedBackgrounds();
};

void TstResources::initTestCase()
{
    const QString css = styleSheetText();
    QVERIFY(!css.isEmpty());

    // The style sheet is parsed when the first widget is polished; a sheet
    // that does not parse is reported as a warning and then ignored.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                warnings << message;
        });
    qApp->setStyleSheet(css);
    QWidget probe;
    probe.ensurePolished();
    qInstallMessageHandler(previous);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TstResources::resourceExists_data()
{
    QTest::addColumn<QString>("path");
    for (const char* path : ResourcePaths)
        QTest::newRow(path) << QString::fromLatin1(path);
}

void TstResources::resourceExists()
{
    QFETCH(QString, path);
    QFileInfo info(path);
    QVERIFY2(info.exists(), qPrintable(path));
    QVERIFY(info.size() > 0);
}

void TstResources::svgDrawsInsideItsCanvas_data()
{
    QTest::addColumn<QString>("path");
    const QStringList names =
        QDir(QStringLiteral(":/img")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    QVERIFY(names.size() >= 29);
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << QStringLiteral(":/img/") + name;
}

void TstResources::svgDrawsInsideItsCanvas()
{
    QFETCH(QString, path);
    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.viewBoxF().width(), renderer.viewBoxF().height());

    const QIcon icon(path);
    for (int size : {32, 64}) {
        const QPixmap pixmap = icon.pixmap(size);
        QVERIFY(!pixmap.isNull());
        QCOMPARE(pixmap.size(), QSize(size, size));

        // Something is drawn, and nothing touches the edge: every drawing
        // keeps a margin inside its canvas, so none is clipped.
        const QImage image = render(path, size);
        QVERIFY2(inkOf(image).pixels > size, qPrintable(QString::number(size)));
        QVERIFY2(borderIsClear(image), qPrintable(QString::number(size)));
    }
}

void TstResources::disabledFormIsDimGrey_data()
{
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("disabled");
    const QStringList names =
        QDir(QStringLiteral(":/img")).entryList({QStringLiteral("*-disabled.svg")}, QDir::Files);
    QCOMPARE(names.size(), 11);
    for (const QString& name : names) {
        QString normal = name;
        normal.replace(QStringLiteral("-disabled.svg"), QStringLiteral(".svg"));
        QTest::newRow(qPrintable(name))
            << QStringLiteral(":/img/") + normal << QStringLiteral(":/img/") + name;
    }
}

// The disabled picture is the same drawing in a darker grey without the
// accent colour: it covers about as much and is clearly dimmer.
void TstResources::disabledFormIsDimGrey()
{
    QFETCH(QString, normal);
    QFETCH(QString, disabled);
    const Ink on = inkOf(render(normal, 64));
    const Ink off = inkOf(render(disabled, 64));
    QVERIFY(on.pixels > 0);
    QVERIFY2(qAbs(on.pixels - off.pixels) <= on.pixels / 20,
             qPrintable(QStringLiteral("%1 vs %2 pixels").arg(on.pixels).arg(off.pixels)));
    QVERIFY2(off.lightness < on.lightness - 20.0,
             qPrintable(QStringLiteral("%1 vs %2").arg(off.lightness).arg(on.lightness)));
    QVERIFY2(off.maxChroma <= 8, qPrintable(QString::number(off.maxChroma)));
}

void TstResources::bitmaps()
{
    // The About box shows the icon at its natural size.
    const QImage icon(QStringLiteral(":/img/app-icon.png"));
    QCOMPARE(icon.size(), QSize(128, 128));
    QVERIFY(icon.hasAlphaChannel());
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(icon.pixel(64, 64)), 255);

    // The texture lies under text: dark, close to the window's #2B2B2B and
    // only faintly grained.
    const QImage texture = QImage(QStringLiteral(":/img/texture.jpg"))
                               .convertToFormat(QImage::Format_Grayscale8);
    QVERIFY(!texture.isNull());
    qint64 sum = 0;
    int lowest = 255;
    int highest = 0;
    for (int y = 0; y < texture.height(); ++y) {
        const uchar* line = texture.constScanLine(y);
        for (int x = 0; x < texture.width(); ++x) {
            sum += line[x];
            lowest = qMin(lowest, int(line[x]));
            highest = qMax(highest, int(line[x]));
        }
    }
    const qint64 mean = sum / (qint64(texture.width()) * texture.height());
    QVERIFY2(mean >= 0x24 && mean <= 0x30, qPrintable(QString::number(mean)));
    QVERIFY(highest > lowest);
    QVERIFY2(highest - lowest < 32, qPrintable(QStringLiteral("%1..%2").arg(lowest).arg(highest)));

    // The menu bar takes the image's bottom 4 pixels as the selected item's
    // bottom border; the line sits at the bottom and is opaque there.
    const QImage strip(QStringLiteral(":/img/menubar-item.png"));
    QCOMPARE(strip.height(), 4);
    QVERIFY(strip.width() > 0);
    QCOMPARE(qAlpha(strip.pixel(0, 3)), 255);
}

void TstResources::styleSheetUrlsResolve()
{
    const QString css = styleSheetText();
    const QRegularExpression url(QStringLiteral("url\\(\\s*([^)\\s]+)\\s*\\)"));
    QStringList found;
    for (auto it = url.globalMatch(css); it.hasNext();) {
        const QString path = it.next().captured(1);
        QVERIFY2(path.startsWith(QLatin1String(":/")), qPrintable(path));
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        found << path;
    }
    for (const char* used : {":/img/texture.jpg", ":/img/menubar-item.png", ":/img/arrow-up.svg",
                             ":/img/arrow-down.svg", ":/img/checkbox-indicator.svg"})
        QVERIFY2(found.contains(QLatin1String(used)), used);
}

// A few rules whose effect shows on a widget's own properties: if one of them
// is lost to a syntax slip earlier in the sheet, or a selector no longer
// matches, the property keeps Qt's default.
void TstResources::styleSheetParsesAndReachesWidgets()
{
    QLabel label;
    label.ensurePolished();
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(0xD3, 0xD3, 0xD3));

    QDialog dialog;
    dialog.ensurePolished();
    QVERIFY(dialog.minimumWidth() > 10 * dialog.fontMetrics().averageCharWidth());

    SliderSpinBox control;
    control.ensurePolished();
    QVERIFY(control.minimumWidth() > 0);
    QVERIFY(control.maximumWidth() > control.minimumWidth());
    QVERIFY(control.maximumWidth() < QWIDGETSIZE_MAX);

    QToolBar bar;
    auto* caption = new QLabel(QStringLiteral("Marker\nSize"));
    bar.addWidget(caption);
    caption->ensurePolished();
    QVERIFY(caption->wordWrap());
    QCOMPARE(caption->alignment(), Qt::AlignCenter);
    QVERIFY(caption->font().bold());

    QToolButton inpaint;
    inpaint.setObjectName(QStringLiteral("inpaintBtn"));
    inpaint.ensurePolished();
    QVERIFY(inpaint.font().bold());
    QToolButton plain;
    plain.ensurePolished();
    QVERIFY(!plain.font().bold());

    QGroupBox group(QStringLiteral("Title"));
    auto* choice = new QRadioButton(QStringLiteral("Choice"), &group);
    group.ensurePolished();
    choice->ensurePolished();
    QVERIFY(group.font().bold());
    QVERIFY(!choice->font().bold());
}

void TstResources::texturedBackgrounds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("dialog") << QStringLiteral("dialog");
    QTest::newRow("image view") << QStringLiteral("view");
}

// Dialogs and the image view paint the grained texture, not a flat colour.
void TstResources::texturedBackgrounds()
{
    QFETCH(QString, kind);
    std::unique_ptr<QWidget> widget;
    if (kind == QLatin1String("dialog"))
        widget.reset(new QDialog);
    else
        widget.reset(new ImageViewer);
    widget->ensurePolished();
    widget->resize(qMax(widget->minimumWidth(), 80), 60);
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> colours;
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 50; ++x)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() > 4, qPrintable(QString::number(colours.size())));
    for (QRgb colour : colours)
        QVERIFY(qGray(colour) < 0x40);
}

QTEST_MAIN(TstResources)
#include "tst_resources.moc"
