// The main window as the user meets it: its actions, menus, tool bars and
// dock, tool switching, the marker-size keys, zooming, and the settings it
// reads at start and writes when it closes. Everything is reached through the
// widgets and actions; the window's slots run by triggering their actions.
#include "app/settingskeys.h"
#include "canvas/abstracttool.h"
#include "canvas/magicwandtool.h"
#include "canvas/markertool.h"
#include "canvas/sampletool.h"
#include "canvas/scribblearea.h"
#include "ui/aboutdlg.h"
#include "ui/helpwindow.h"
#include "ui/mainwindow.h"
#include "ui/messagedlg.h"
#include "ui/productlinks.h"
#include "ui/runprogress.h"
#include "ui/placementbox.h"
#include "ui/settingsdlg.h"
#include "ui/sliderspinbox.h"

#include "modalanswer.h"

#include <QtTest>
#include <QtWidgets>

#include <functional>

namespace {

// A separator becomes "-" so that the expected lists in menus_data and toolBars_data can mark
// where the separators fall. Any other action gives its text; a menu's entry therefore reads as
// the title of its menu action.
QString describe(const QAction* action)
{
    return action->isSeparator() ? QStringLiteral("-") : action->text();
}

// Keeps the order of the list it is given, so a comparison also checks that the entries come in
// the right sequence; an empty list gives an empty QStringList.
QStringList describe(const QList<QAction*>& actions)
{
    QStringList texts;
    for (const QAction* action : actions)
        texts << describe(action);
    return texts;
}

// The tool bar's entries: action texts, or the caption of a control.
QStringList describe(const QToolBar* bar)
{
    // One string per action of the bar, in the bar's order. This includes separators, which
    // describe(action) turns into "-".
    QStringList entries;
    for (QAction* action : bar->actions()) {
        // widgetForAction gives the widget the bar holds for the action, whether it made a button
        // or was handed a control. Only SliderSpinBox controls are read by their caption. Every
        // other widget falls back to its action's text, which can be empty, as with the busy
        // indicator in the Inpaint row.
        if (auto* control = qobject_cast<SliderSpinBox*>(bar->widgetForAction(action)))
            entries << control->label->text();
        else
            entries << describe(action);
    }
    return entries;
}

// The icon size of the main tool bars: 64 where the style's tool-bar icons
// are larger than 32 pixels, else 32.
QSize largeIconSize()
{
    // A default-constructed, unparented QToolBar takes its icon size from the style. With 24
    // pixels the bars are expected at 32x32; with 48 pixels they are expected at 64x64. The probe
    // is destroyed on return.
    const QToolBar probe;
    return probe.iconSize().width() > 32 ? QSize(64, 64) : QSize(32, 32);
}

// The same probe, returned unchanged: the option bars are expected to keep the style's own size.
QSize defaultIconSize()
{
    // A fresh tool bar, so nothing the window set on its own bars can leak into the expected
    // value.
    const QToolBar probe;
    return probe.iconSize();
}

} // namespace

// QtTest runs each private slot once per data row, with init before it and cleanup after it.
// window is a QPointer, so it turns null once a window deletes itself on close; cleanup's delete
// then does nothing.
class TstMainWindow : public QObject {
    Q_OBJECT

public slots:
    // Stands in for the desktop's web browser.
    void openUrl(const QUrl& url) { openedUrls << url; }

private slots:
    // Runs once, before any test, and prepares the settings store and the test image that every
    // test shares.
    void initTestCase();
    // Runs before every test function and before each of its data rows.
    void init();
    // Runs after every test function and row, even when the row failed.
    void cleanup();

    // Each _data slot fills a table. QtTest then runs the slot of the same name once for each row,
    // fetching that row's columns with QFETCH.
    void actions_data();
    void actions();
    void toolActionsAreOneExclusiveGroup();
    void menus_data();
    void menus();
    void toolBars_data();
    void toolBars();
    void topToolBarsInOrder();
    void toolButtons_data();
    void toolButtons();
    void addButtonOpensItsMenu();
    void dock();
    void startState();
    void imageShowsToolBars();

    // The tool tests need an image shown, because the tools tool bar stays hidden until one is
    // (startState, imageShowsToolBars).
    void toolSwitching_data();
    void toolSwitching();
    void markerSizeKeys_data();
    void markerSizeKeys();
    void photoToolKeys_data();
    void photoToolKeys();

    void zoomToFit();
    void zoomReadout();
    void hidingTheMaskHidesOnlyItsOverlay();
    void helpWithoutABrowserShowsTheShippedGuide_data();
    void helpWithoutABrowserShowsTheShippedGuide();
    void fitFollowsTheWindowSize_data();
    void fitFollowsTheWindowSize();
    void zoomLimits_data();
    void zoomLimits();
    void undoTextsAfterMaskEdit();

    // The settings tests depend on init clearing the store first, so each row starts from the
    // defaults or from the one value it writes.
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void storedValuesClamped_data();
    void storedValuesClamped();
    void keysKeptAsStored_data();
    void keysKeptAsStored();

    void noContextMenu_data();
    void noContextMenu();
    void dragEnterAccepted_data();
    void dragEnterAccepted();
    void aboutShowsTheSameBox();
    void helpOpensWebPage();
    void showMessageHasOneOkButton();

    void progressTextReadable_data();
    void progressTextReadable();
    void durationText_data();
    void durationText();

private:
    // Creates and shows a new window and stores it in window; the other helpers search that
    // window's children.
    MainWindow* openWindow();
    // Loads the shared test image into the open window; it fails the test if the canvas then holds
    // no image.
    void showImage();
    QAction* action(const QString& text) const;
    QToolBar* toolBar(const QString& title) const;
    QToolBar* toolsToolBar() const;
    SliderSpinBox* control(const QString& caption) const;
    // findChild searches recursively and returns the first ScribbleArea it meets among the
    // window's descendants.
    ScribbleArea* canvas() const { return window->findChild<ScribbleArea*>(); }
    SettingsDlg* settingsDlg() const { return window->findChild<SettingsDlg*>(); }
    // isVisibleTo asks whether the widget would show whenever the window does. Bars hidden on
    // purpose read false, even before the window reaches the screen.
    bool shown(const QWidget* widget) const { return widget->isVisibleTo(window); }
    void closeWindow();

    // A temporary directory that exists for the life of the test object and holds the one test
    // image.
    QTemporaryDir folder;
    // Path of the 80x40 image that initTestCase writes into folder.
    QString imagePath;
    // Guarded pointer: it becomes null when the window deletes itself, which the settings tests
    // check.
    QPointer<MainWindow> window;
    // Filled by openUrl while helpOpensWebPage has it installed as the https handler.
    QList<QUrl> openedUrls;
};

// ---- fixture -------------------------------------------------------------------

void TstMainWindow::initTestCase()
{
    // The settings go to the test location, under a name of this suite's own
    // so that suites running side by side do not share a store.
    QStandardPaths::setTestModeEnabled(true);
    // Together with the application name below, this fixes the file that every default-constructed
    // QSettings in the suite reads and writes.
    QCoreApplication::setOrganizationName(AppIdentity::Organisation);
    QCoreApplication::setApplicationName(QStringLiteral("tst_mainwindow"));
    // In test mode the file name contains ".qttest". Checking that here stops the suite before
    // init clears a store that is not the test one.
    QVERIFY2(QSettings().fileName().contains(QLatin1String(".qttest")),
             qPrintable(QSettings().fileName()));

    // QSignalSpy can only record an argument whose type is registered with the meta-type system.
    // Without this line, the spies on toolChanged in toolSwitching could not hold the
    // AbstractTool* argument.
    qRegisterMetaType<AbstractTool*>(); // for the spies on toolChanged

    // If the temporary directory could not be made, no image can be saved, and every test that
    // calls showImage would fail.
    QVERIFY(folder.isValid());
    // An image twice as wide as it is tall. For such an image the fit is limited by whichever
    // ratio of viewport to image is smaller, as zoomToFit computes.
    imagePath = folder.filePath(QStringLiteral("wide.png"));
    // RGB32 has no alpha channel, so the image is fully opaque.
    QImage image(80, 40, QImage::Format_RGB32);
    // A single flat colour, so the grabs in hidingTheMaskHidesOnlyItsOverlay change only where the
    // mask overlay is drawn.
    image.fill(qRgb(90, 120, 150));
    // Saved as PNG from the file suffix; addPaths later loads it from this path.
    QVERIFY(image.save(imagePath));
}

void TstMainWindow::init()
{
    // Clears every key of the test store. storedValuesClamped and keysKeptAsStored write their one
    // value after this and before they open a window.
    QSettings().clear();
}

void TstMainWindow::cleanup()
{
    // Deleted without a close, so that no settings are written behind a test.
    delete window;
}

MainWindow* TstMainWindow::openWindow()
{
    // The window has no parent and owns its children. It is shown so that layouts run and so that
    // later waits for exposure or activation can succeed.
    window = new MainWindow;
    window->show();
    // Most callers ignore the return value and use the member instead.
    return window;
}

void TstMainWindow::showImage()
{
    // A list with a single path. Tests that need the tool bars, zoom actions or a mask call this
    // first.
    window->addPaths({imagePath});
    // canvas()->image() is only checked to be set here; the zoom tests read its size.
    QVERIFY(canvas()->image());
}

void TstMainWindow::closeWindow()
{
    // Because the window has WA_DeleteOnClose (startState), close only posts the deletion; the
    // window's close handling is what writes the settings.
    window->close();
    // Delivers the pending deferred deletion right away, so the window is gone, and window is
    // null, before the test reads the store or opens another window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns null in two cases: when no direct child has the text, and when two of them share it.
// Either way the caller's check fails.
QAction* TstMainWindow::action(const QString& text) const
{
    // The window's own actions; menus, tool bars and the dock hold further
    // actions with the same texts ("Help", "Marker", ...) as their children.
    QAction* found = nullptr;
    // FindDirectChildrenOnly keeps to actions parented straight to the window. Entries that menus,
    // tool bars or the dock create as their own children are left out.
    for (QAction* candidate :
         window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (candidate->text() != text)
            continue;
        // A second match makes the result ambiguous, so the search stops at once.
        if (found)
            return nullptr; // ambiguous: the caller's QVERIFY fails
        found = candidate;
    }
    return found;
}

// Only bars in the top area are matched. The tools bar on the left, whose title is empty, is found
// by toolsToolBar instead.
QToolBar* TstMainWindow::toolBar(const QString& title) const
{
    // A title shared by a bar in another area would not match here.
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        if (bar->windowTitle() == title && window->toolBarArea(bar) == Qt::TopToolBarArea)
            return bar;
    return nullptr;
}

// Returns the first bar in the left area. toolBars expects nine bars in all, and only the tools
// bar is looked for there.
QToolBar* TstMainWindow::toolsToolBar() const
{
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        if (window->toolBarArea(bar) == Qt::LeftToolBarArea)
            return bar;
    return nullptr;
}

// The caption is compared whole, including its line break; "Marker\nSize" and "Brush\nSize" are
// distinct captions.
SliderSpinBox* TstMainWindow::control(const QString& caption) const
{
    // Returns the first control in child order that has this caption, or null if none does.
    for (SliderSpinBox* box : window->findChildren<SliderSpinBox*>())
        if (box->label->text() == caption)
            return box;
    return nullptr;
}

// ---- actions, menus, tool bars, dock ----------------------------------------------

void TstMainWindow::actions_data()
{
    // One row per action the window owns, with its state as the window first opens, before any
    // image is added.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("statusTip");
    QTest::addColumn<bool>("hasIcon");
    QTest::addColumn<int>("standardKey"); // QKeySequence::UnknownKey: none
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");

    // Rows with no platform key use this value; in actions() it produces an empty list of platform
    // shortcuts.
    const int none = QKeySequence::UnknownKey;
    // The Add action has an icon and no shortcut; addButtonOpensItsMenu checks the menu it opens.
    QTest::newRow("Add") << "Add" << "Add images" << true << none << false << true << false;
    QTest::newRow("Add Images") << "Add Images" << "Add selected images" << false << none
                                << false << true << false;
    QTest::newRow("Add Folder Only") << "Add Folder Only"
                                     << "Add images from selected folder only" << false << none
                                     << false << true << false;
    QTest::newRow("Add Folder With Subfolders")
        << "Add Folder With Subfolders" << "Add images from selected folder with all subfolders"
        << false << none << false << true << false;
    // Starts disabled, with the platform's Delete key as its shortcut.
    QTest::newRow("Remove File") << "Remove File" << "Remove selected file from the list" << true
                                 << int(QKeySequence::Delete) << false << false << false;
    QTest::newRow("Clear List") << "Clear List" << "Clear List" << true << none << false << false
                                << false;
    QTest::newRow("Exit") << "Exit" << "Exit the application" << false
                          << int(QKeySequence::Quit) << false << true << false;
    // Undo and Redo start disabled; undoTextsAfterMaskEdit checks when they turn on.
    QTest::newRow("Undo Mask") << "Undo Mask" << "Undo the last action" << true
                               << int(QKeySequence::Undo) << false << false << false;
    QTest::newRow("Redo Mask") << "Redo Mask" << "Redo the previously undone action" << true
                               << int(QKeySequence::Redo) << false << false << false;
    QTest::newRow("Save Mask") << "Save Mask" << "Save the mask to disk" << false << none << false
                               << false << false;
    QTest::newRow("Load Mask") << "Load Mask" << "Load the mask from disk" << false << none
                               << false << false << false;
    // The four view actions start disabled; imageShowsToolBars expects them enabled once an image
    // is shown.
    QTest::newRow("Zoom In") << "Zoom In" << "Zoom In" << true << int(QKeySequence::ZoomIn)
                             << false << false << false;
    QTest::newRow("Zoom Out") << "Zoom Out" << "Zoom Out" << true << int(QKeySequence::ZoomOut)
                              << false << false << false;
    QTest::newRow("Normal View") << "Normal View" << "Normal View" << true << none << false
                                 << false << false;
    QTest::newRow("Zoom to Fit") << "Zoom to Fit" << "Zoom to Fit" << true << none << false
                                 << false << false;
    // The only non-tool action that is checkable, and it starts checked, so the mask overlay is
    // drawn from the start.
    QTest::newRow("Show Mask") << "Show Mask" << "Show the mask over the photo" << false << none
                               << true << true << true;
    QTest::newRow("About") << "About" << "Show the application's About box" << true << none
                           << false << true << false;
    QTest::newRow("Help") << "Help" << "Show the application's Help" << true
                          << int(QKeySequence::HelpContents) << false << true << false;
    // Inpaint and the actions after it start disabled; undoTextsAfterMaskEdit checks that a mask
    // turns Inpaint on.
    QTest::newRow("Inpaint") << "Inpaint" << "Inpaint" << true << none << false << false << false;
    QTest::newRow("Inpaint selected")
        << "Inpaint selected" << "Inpaint the selected photos of the list only" << true << none
        << false << false << false;
    QTest::newRow("Revert") << "Revert"
                            << "Take back the results of the selected photos: each original returns"
                            << false << none << false << false << false;
    QTest::newRow("Clear Mask") << "Clear Mask" << "Clear Mask" << true << none << false << false
                                << false;
    // Marker is the one tool action checked at start; toolActionsAreOneExclusiveGroup checks the
    // same thing through the group.
    QTest::newRow("Marker") << "Marker" << "Paint over unwanted object" << true << none << true
                            << true << true;
    QTest::newRow("Lasso") << "Lasso" << "Creates free-hand selection" << true << none << true
                           << true << false;
    QTest::newRow("Polygonal Lasso") << "Polygonal Lasso" << "Creates polygonal selection."
                                     << true << none << true << true << false;
    QTest::newRow("Magic Wand")
        << "Magic Wand" << "Allows you to select an area of an image based on its colour."
        << true << none << true << true << false;
    QTest::newRow("Eraser") << "Eraser" << "Erase markings" << true << none << true << true
                            << false;
    QTest::newRow("Sample From")
        << "Sample From" << "Paint where fills copy from, or where they never copy from" << true
        << none << true << true << false;
}

// Checks every column of one row against the single window action with that text.
void TstMainWindow::actions()
{
    QFETCH(QString, text);
    QFETCH(QString, statusTip);
    QFETCH(bool, hasIcon);
    QFETCH(int, standardKey);
    QFETCH(bool, checkable);
    QFETCH(bool, enabled);
    QFETCH(bool, checked);

    openWindow();
    // A null result means no action or two actions with this text, which the message below
    // reports.
    QAction* found = action(text);
    QVERIFY2(found, "no single action with this text");
    QCOMPARE(found->statusTip(), statusTip);
    // Only the presence of an icon is compared, not which icon it is.
    QCOMPARE(!found->icon().isNull(), hasIcon);
    // The expected list starts with the platform's own bindings for the standard key, which differ
    // from one platform to another. Rows without a standard key start from an empty list.
    QList<QKeySequence> shortcuts = standardKey == QKeySequence::UnknownKey
        ? QList<QKeySequence>()
        : QKeySequence::keyBindings(static_cast<QKeySequence::StandardKey>(standardKey));
    // After the platform's keys, those of other photo tools (photoToolKeys()).
    const QHash<QString, QString> photoToolKey = {
        {"Marker", "B"},      {"Eraser", "E"},       {"Lasso", "L"},
        {"Polygonal Lasso", "Shift+L"}, {"Magic Wand", "W"}, {"Zoom to Fit", "Ctrl+0"},
        {"Normal View", "Ctrl+1"}, {"Zoom In", "Ctrl+="}, {"Zoom Out", "Ctrl+-"},
        {"Redo Mask", "Ctrl+Y"}, {"Show Mask", "H"}, {"Sample From", "S"}};
    // Texts missing from the hash give an empty string, hence an empty sequence, and nothing is
    // appended.
    const QKeySequence extra(photoToolKey.value(text));
    // The extra key is appended only if the platform's bindings lack it. For example, where Redo's
    // standard bindings already include Ctrl+Y, the list stays as the platform gives it. Order
    // matters, because QList equality compares element by element.
    if (!extra.isEmpty() && !shortcuts.contains(extra))
        shortcuts << extra;
    QCOMPARE(found->shortcuts(), shortcuts);
    QCOMPARE(found->isCheckable(), checkable);
    QCOMPARE(found->isEnabled(), enabled);
    QCOMPARE(found->isChecked(), checked);
    // The icon text defaults to the text without ampersands or a trailing ellipsis, so the two
    // match only if the text has neither.
    QCOMPARE(found->iconText(), text);
}

// The six tool actions must behave as radio buttons: choosing one unchecks the others.
void TstMainWindow::toolActionsAreOneExclusiveGroup()
{
    openWindow();
    const QStringList tools{"Marker", "Lasso", "Polygonal Lasso", "Magic Wand", "Eraser",
                            "Sample From"};
    QActionGroup* group = action(QStringLiteral("Marker"))->actionGroup();
    QVERIFY(group);
    // Exclusive means checking one action of the group unchecks whichever was checked before.
    QVERIFY(group->isExclusive());
    // An equal count means the group holds no action besides these six.
    QCOMPARE(group->actions().count(), tools.count());
    for (const QString& text : tools)
        QCOMPARE(action(text)->actionGroup(), group);
    // Marker is the one checked action at start, matching the Marker row of actions_data.
    QCOMPARE(group->checkedAction(), action(QStringLiteral("Marker")));
}

// Expected entries of each top-level menu, in order, with "-" for separators.
void TstMainWindow::menus_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("File") << "File"
                          << QStringList{"Add Images", "Add Folder Only",
                                         "Add Folder With Subfolders", "-", "Remove File",
                                         "Clear List", "-", "Exit"};
    QTest::newRow("Edit") << "Edit"
                          << QStringList{"Undo Mask", "Redo Mask", "-", "Save Mask", "Load Mask"};
    // "Mask Opacity" is a submenu whose choices menus() checks separately. The View menu also ends
    // with a separator.
    QTest::newRow("View") << "View"
                          << QStringList{"Zoom In", "Zoom Out", "Normal View", "Zoom to Fit",
                                         "Show Mask", "Mask Opacity", "-", "Preview", "Live preview",
                                         "Show Original", "Split View", "-"};
    // "Inpaint selected" and "Revert" act on the list entries selected in the dock.
    QTest::newRow("Run") << "Run" << QStringList{"Inpaint", "Inpaint selected", "-", "Revert"};
    QTest::newRow("Help") << "Help" << QStringList{"About", "Help"};
}

// Checks the menu bar's order, then one menu's entries. It also checks that each ordinary entry is
// the very action action() finds.
void TstMainWindow::menus()
{
    QFETCH(QString, title);
    QFETCH(QStringList, entries);

    openWindow();
    // The menu bar holds a separator between Run and Help, which describe turns into "-".
    const QList<QAction*> bar = window->menuBar()->actions();
    QCOMPARE(describe(bar), (QStringList{"File", "Edit", "View", "Run", "-", "Help"}));
    QMenu* menu = nullptr;
    // A menu is found by its title action's text. A title with no menu leaves menu null, and the
    // check below fails.
    for (QAction* item : bar)
        if (item->menu() && item->text() == title)
            menu = item->menu();
    QVERIFY(menu);
    // Entries such as "Preview" and "Split View" are not in actions_data. The comparison with
    // action() still requires each of them to be a unique direct child of the window.
    QCOMPARE(describe(menu->actions()), entries);
    // The entries are the window's actions, not copies of them; a submenu
    // holds choices of its own.
    for (QAction* entry : menu->actions())
        if (entry->menu())
            QCOMPARE(describe(entry->menu()->actions()),
                     (QStringList{"30 %", "45 %", "60 %", "75 %", "90 %"}));
        else if (!entry->isSeparator())
            QCOMPARE(entry, action(entry->text()));
}

// Expected contents of each tool bar: texts of its buttons, or captions of its controls.
void TstMainWindow::toolBars_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("large"); // icon size 32 or 64, else the default
    QTest::addColumn<bool>("hidden");

    // Add is a single button; the three ways of adding open from its menu (addButtonOpensItsMenu).
    QTest::newRow("File") << "File" << QStringList{"Add", "Remove File"} << true << false;
    QTest::newRow("Edit") << "Edit" << QStringList{"Undo Mask", "Redo Mask"} << true << false;
    QTest::newRow("View") << "View"
                          << QStringList{"Zoom In", "Zoom Out", "Normal View", "Zoom to Fit"}
                          << true << false;
    QTest::newRow("Help") << "Help" << QStringList{"Help"} << true << false;
    // The preview's busy indicator last, an entry without text.
    QTest::newRow("Inpaint") << "Inpaint"
                             << QStringList{"Inpaint", "Inpaint selected", "Clear Mask", "Preview",
                                            "Live preview", "Show Original", "Split View", ""}
                             << true << false;
    // The three option bars use the style's icon size and start hidden. Which one is shown follows
    // the chosen tool (toolSwitching).
    QTest::newRow("Marker") << "Marker" << QStringList{"Marker\nSize"} << false << true;
    QTest::newRow("MagicWand") << "MagicWand" << QStringList{"Tolerance"} << false << true;
    // The sampling tool's modes, then its brush's size.
    QTest::newRow("Sample") << "Sample" << QStringList{"", "Brush\nSize"} << false << true;
    // The tools bar has an empty title, which makes toolBars() look it up by area instead of by
    // title.
    QTest::newRow("tools") << QString()
                           << QStringList{"Marker", "Lasso", "Polygonal Lasso", "Magic Wand",
                                          "Eraser", "Sample From"}
                           << true << true;
}

// One row per bar: title, entries, icon size, visibility, and whether it can be moved.
void TstMainWindow::toolBars()
{
    QFETCH(QString, title);
    QFETCH(QStringList, entries);
    QFETCH(bool, large);
    QFETCH(bool, hidden);

    openWindow();
    // An empty title selects the bar in the left area; any other title selects a top bar.
    QToolBar* bar = title.isEmpty() ? toolsToolBar() : toolBar(title);
    QVERIFY(bar);
    // For the tools row this also confirms that the left bar's title is empty.
    QCOMPARE(bar->windowTitle(), title);
    QCOMPARE(describe(bar), entries);
    // A large bar must match largeIconSize(), and any other bar the style's default size.
    QCOMPARE(bar->iconSize(), large ? largeIconSize() : defaultIconSize());
    QCOMPARE(shown(bar), !hidden);
    // No bar can be moved, whatever its row.
    QVERIFY(!bar->isMovable());
    // Nine bars in all: five main bars (File, Edit, View, Help, Inpaint), three option bars and
    // the tools bar.
    QCOMPARE(window->findChildren<QToolBar*>().count(), 9);
}

// The eight top bars must run in this reading order: left to right, then down onto any further
// row.
void TstMainWindow::topToolBarsInOrder()
{
    openWindow();
    // Shown for the moment, so that every bar takes its place in the row.
    toolBar(QStringLiteral("Marker"))->show();
    toolBar(QStringLiteral("MagicWand"))->show();
    toolBar(QStringLiteral("Sample"))->show();
    // A wide window lets as many bars as possible share the first row; the sort below still orders
    // bars that wrap.
    window->resize(3000, 800);
    // Delivers the posted layout requests now, as the test runs without an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Activating the layout sets the bars' geometry straight away, so x() and y() reflect their
    // positions.
    window->layout()->activate();

    // Bars in other areas are left out, which excludes the tools bar on the left.
    QList<QToolBar*> top;
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        if (window->toolBarArea(bar) == Qt::TopToolBarArea)
            top << bar;
    // Sorts by row first (y), then by position within the row (x). A bar that wrapped to a second
    // row comes after every bar of the first row.
    std::sort(top.begin(), top.end(), [](const QToolBar* a, const QToolBar* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    QStringList titles;
    for (const QToolBar* bar : top)
        titles << bar->windowTitle();
    QCOMPARE(titles, (QStringList{"File", "Edit", "View", "Help", "Inpaint", "Marker",
                                  "MagicWand", "Sample"}));
}

// Which button each tool-bar action has, its object name, and whether its text shows beside its
// icon.
void TstMainWindow::toolButtons_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<bool>("textBesideIcon");

    // An empty bar name means the tools bar on the left.
    QTest::newRow("Marker") << QString() << "Marker" << "markerBtn" << false;
    QTest::newRow("Lasso") << QString() << "Lasso" << "lassoBtn" << false;
    QTest::newRow("Polygonal Lasso") << QString() << "Polygonal Lasso" << "polygonalLassoBtn"
                                     << false;
    QTest::newRow("Magic Wand") << QString() << "Magic Wand" << "magicWandBtn" << false;
    QTest::newRow("Eraser") << QString() << "Eraser" << "eraserBtn" << false;
    QTest::newRow("Inpaint") << "Inpaint" << "Inpaint" << "inpaintBtn" << true;
    // An icon only: the tool bar keeps room for the preview's buttons.
    QTest::newRow("Inpaint selected") << "Inpaint" << "Inpaint selected" << "inpaintSelectedBtn"
                                      << false;
    // The Add button has no expected object name, so toolButtons() leaves the name unchecked.
    QTest::newRow("Add") << "File" << "Add" << QString() << true;
}

// Finds the button a bar made for an action and checks its object name and style.
void TstMainWindow::toolButtons()
{
    QFETCH(QString, bar);
    QFETCH(QString, text);
    QFETCH(QString, objectName);
    QFETCH(bool, textBesideIcon);

    openWindow();
    QToolBar* holder = bar.isEmpty() ? toolsToolBar() : toolBar(bar);
    QVERIFY(holder);
    // A null action, or one the bar holds no button for, makes button null, and the check fails.
    auto* button = qobject_cast<QToolButton*>(holder->widgetForAction(action(text)));
    QVERIFY(button);
    // An empty expected name skips the check.
    if (!objectName.isEmpty())
        QCOMPARE(button->objectName(), objectName);
    // Only TextBesideIcon counts as true; any other style must go with false.
    QCOMPARE(button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon, textBesideIcon);
}

// The Add button must open its menu on a press, and the menu must list the three ways of adding.
void TstMainWindow::addButtonOpensItsMenu()
{
    openWindow();
    QAction* add = action(QStringLiteral("Add"));
    auto* button = qobject_cast<QToolButton*>(toolBar(QStringLiteral("File"))->widgetForAction(add));
    QVERIFY(button);
    // InstantPopup opens the menu on a press of the button itself, with no separate arrow to
    // press.
    QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
    QMenu* menu = add->menu();
    QVERIFY(menu);
    QCOMPARE(menu->title(), QStringLiteral("Add"));
    // The menu has an icon of its own, besides its title.
    QVERIFY(!menu->icon().isNull());
    QCOMPARE(describe(menu->actions()),
             (QStringList{"Add Images", "Add Folder Only", "Add Folder With Subfolders"}));

    // The menu opens as soon as the button is pressed.
    ModalAnswer popups;
    // The title of the menu that came up, recorded by the handler below.
    QString opened;
    // Without this handler the menu would stay open and the press would not return; the handler
    // records the title, then closes the popup.
    popups.next([&opened](QWidget* popup) {
        if (auto* shownMenu = qobject_cast<QMenu*>(popup))
            opened = shownMenu->title();
        popup->close();
    });
    // A press alone is enough to open the menu; no release is sent.
    QTest::mousePress(button, Qt::LeftButton);
    popups.settle();
    // Exactly one popup came up, and it was a QMenu.
    QCOMPARE(popups.shown, QStringList{"QMenu"});
    // The popup that came up was the Add action's menu.
    QCOMPARE(opened, QStringLiteral("Add"));
}

// The single dock, "Files", is fixed on the left and holds the file list.
void TstMainWindow::dock()
{
    openWindow();
    auto* dock = window->findChild<QDockWidget*>();
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), QStringLiteral("Files"));
    // With no features, the dock cannot be closed, moved or floated.
    QCOMPARE(dock->features(), QDockWidget::NoDockWidgetFeatures);
    // Although only the left and right areas are allowed, the dock starts on the left.
    QCOMPARE(dock->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    QCOMPARE(window->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    // Minimum, maximum and actual width all equal 315, so the dock's width is fixed.
    QCOMPARE(dock->minimumWidth(), 315);
    QCOMPARE(dock->maximumWidth(), 315);
    QCOMPARE(dock->width(), 315);
    QVERIFY(dock->titleBarWidget());
    // Comparing the meta-object with QWidget's own rules out any subclass: the title bar is a
    // plain, empty QWidget.
    QCOMPARE(dock->titleBarWidget()->metaObject(), &QWidget::staticMetaObject);
    // The dock's content must be a QListWidget.
    auto* list = qobject_cast<QListWidget*>(dock->widget());
    QVERIFY(list);
    // Several entries at once for Inpaint selected and Revert.
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
}

// The window as it first opens, with no image: Marker chosen, tool bars hidden, and controls set
// to their ranges.
void TstMainWindow::startState()
{
    openWindow();
    QVERIFY(action(QStringLiteral("Marker"))->isChecked());
    QVERIFY(!shown(toolsToolBar()));
    QVERIFY(!shown(toolBar(QStringLiteral("Marker"))));
    QVERIFY(!shown(toolBar(QStringLiteral("MagicWand"))));
    // QCOMPARE on two const char* compares the strings, not the pointers.
    QCOMPARE(canvas()->currentTool()->metaObject()->className(), "MarkerTool");
    // Selection mode 0 goes with the Marker; toolSwitching shows mode 1 for the Eraser and Sample
    // From.
    QCOMPARE(canvas()->selectionMode(), 0);

    // "Ready" is the status bar's message at start.
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Ready"));
    QCOMPARE(window->minimumSize(), QSize(900, 600));
    // The canvas sits inside a scroll area's viewport, so its grandparent, the scroll area, is the
    // central widget.
    QCOMPARE(window->centralWidget(), canvas()->parentWidget()->parentWidget());
    // This is why closeWindow and cleanup can rely on close deleting the window.
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(window->acceptDrops());
    QCOMPARE(window->contextMenuPolicy(), Qt::NoContextMenu);
    // value(0) gives an empty string on a system without a pictures location, so the window's file
    // path must then be empty too.
    QCOMPARE(window->windowFilePath(),
             QStandardPaths::standardLocations(QStandardPaths::PicturesLocation).value(0));

    // The marker size spans 1 to 500, the limits markerSizeKeys and storedValuesClamped clamp to.
    QCOMPARE(control(QStringLiteral("Marker\nSize"))->slider->maximum(), 500);
    QCOMPARE(control(QStringLiteral("Marker\nSize"))->spinBox->minimum(), 1);
    // The tolerance spans 0 to 255, matching the clamping in storedValuesClamped.
    QCOMPARE(control(QStringLiteral("Tolerance"))->slider->maximum(), 255);
    QCOMPARE(control(QStringLiteral("Tolerance"))->spinBox->minimum(), 0);
}

// Adding an image shows the tools bar and the Marker option bar, and enables zooming.
void TstMainWindow::imageShowsToolBars()
{
    openWindow();
    showImage();
    QVERIFY(shown(toolsToolBar()));
    QVERIFY(shown(toolBar(QStringLiteral("Marker"))));
    // Only the option bar of the chosen tool, the Marker, is shown; the MagicWand bar stays
    // hidden.
    QVERIFY(!shown(toolBar(QStringLiteral("MagicWand"))));
    // All four view actions start disabled (actions_data) and must be enabled once an image is
    // shown.
    for (const char* view : {"Zoom In", "Zoom Out", "Normal View", "Zoom to Fit"})
        QVERIFY2(action(QLatin1String(view))->isEnabled(), view);
}

// ---- tools ---------------------------------------------------------------------

void TstMainWindow::toolSwitching_data()
{
    // Each row chooses one tool after another and states the resulting tool class, selection mode,
    // and which option bar is shown.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<int>("selectionMode");
    QTest::addColumn<QString>("optionBar"); // empty: neither

    QTest::newRow("Marker after Eraser") << "Eraser" << "Marker" << QByteArray("MarkerTool") << 0
                                         << "Marker";
    // Choosing the tool that is already chosen still counts as exactly one change.
    QTest::newRow("Marker again") << "Marker" << "Marker" << QByteArray("MarkerTool") << 0
                                  << "Marker";
    // The Eraser keeps MarkerTool with selection mode 1, and so it shares the Marker option bar.
    QTest::newRow("Eraser after Magic Wand") << "Magic Wand" << "Eraser"
                                             << QByteArray("MarkerTool") << 1 << "Marker";
    QTest::newRow("Magic Wand after Eraser") << "Eraser" << "Magic Wand"
                                             << QByteArray("MagicWandTool") << 0 << "MagicWand";
    QTest::newRow("Lasso after Eraser") << "Eraser" << "Lasso" << QByteArray("LassoTool") << 0
                                        << QString();
    QTest::newRow("Polygonal Lasso after Eraser") << "Eraser" << "Polygonal Lasso"
                                                  << QByteArray("PolygonalLassoTool") << 0
                                                  << QString();
    QTest::newRow("Marker after Lasso") << "Lasso" << "Marker" << QByteArray("MarkerTool") << 0
                                        << "Marker";
    // Sample From has its own tool class and option bar, and like the Eraser it uses selection
    // mode 1.
    QTest::newRow("Sample From after Eraser") << "Eraser" << "Sample From"
                                              << QByteArray("SampleTool") << 1 << "Sample";
    QTest::newRow("Marker after Sample From") << "Sample From" << "Marker"
                                              << QByteArray("MarkerTool") << 0 << "Marker";
}

// Switches from one tool to another and checks the canvas, the action group and the option bars.
void TstMainWindow::toolSwitching()
{
    QFETCH(QString, before);
    QFETCH(QString, chosen);
    QFETCH(QByteArray, tool);
    QFETCH(int, selectionMode);
    QFETCH(QString, optionBar);

    openWindow();
    showImage();
    // The first tool is chosen before the spy exists, so only the second choice is counted.
    action(before)->trigger();
    QSignalSpy changed(canvas(), &ScribbleArea::toolChanged);
    action(chosen)->trigger();

    // Exactly one toolChanged signal is emitted per choice, even when the chosen tool was already
    // current.
    QCOMPARE(changed.count(), 1);
    // The signal's only argument is the tool that has just become current.
    QCOMPARE(changed.first().at(0).value<AbstractTool*>(), canvas()->currentTool());
    QCOMPARE(QByteArray(canvas()->currentTool()->metaObject()->className()), tool);
    QCOMPARE(canvas()->selectionMode(), selectionMode);
    QCOMPARE(action(chosen)->actionGroup()->checkedAction(), action(chosen));
    // The tools bar stays shown whichever tool is chosen.
    QVERIFY(shown(toolsToolBar()));
    // At most one option bar is shown; the Lasso rows expect none.
    QCOMPARE(shown(toolBar(QStringLiteral("Marker"))), optionBar == QLatin1String("Marker"));
    QCOMPARE(shown(toolBar(QStringLiteral("MagicWand"))), optionBar == QLatin1String("MagicWand"));
    QCOMPARE(shown(toolBar(QStringLiteral("Sample"))), optionBar == QLatin1String("Sample"));
}

// Each key, the action it belongs to, and whether pressing it chooses a tool.
void TstMainWindow::photoToolKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("choosesTool"); // pressing it checks the action
    QTest::newRow("B marker") << "Marker" << "B" << true;
    QTest::newRow("E eraser") << "Eraser" << "E" << true;
    QTest::newRow("L lasso") << "Lasso" << "L" << true;
    QTest::newRow("Shift+L polygonal lasso") << "Polygonal Lasso" << "Shift+L" << true;
    QTest::newRow("W magic wand") << "Magic Wand" << "W" << true;
    QTest::newRow("S sample from") << "Sample From" << "S" << true;
    QTest::newRow("Ctrl+0 zoom to fit") << "Zoom to Fit" << "Ctrl+0" << false;
    QTest::newRow("Ctrl+1 actual pixels") << "Normal View" << "Ctrl+1" << false;
    QTest::newRow("Ctrl+= zoom in") << "Zoom In" << "Ctrl+=" << false;
    QTest::newRow("Ctrl+- zoom out") << "Zoom Out" << "Ctrl+-" << false;
    QTest::newRow("Ctrl+Y redo") << "Redo Mask" << "Ctrl+Y" << false;
    // Redo carries both Ctrl+Y and Ctrl+Shift+Z; this row checks that the second key is among its
    // shortcuts.
    QTest::newRow("Ctrl+Shift+Z redo") << "Redo Mask" << "Ctrl+Shift+Z" << false;
    QTest::newRow("H show mask") << "Show Mask" << "H" << false;
}

// Checks that the key is bound and appears in the tooltip. For tool keys it also checks that
// pressing the key chooses the tool.
void TstMainWindow::photoToolKeys()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(bool, choosesTool);

    openWindow();
    showImage();
    const QKeySequence sequence(key);
    QAction* chosen = action(text);
    // The tooltip is printed on failure, to show which key the action shows.
    QVERIFY2(chosen->shortcuts().contains(sequence), qPrintable(chosen->toolTip()));
    // The tool buttons show the first key, as the menus show theirs.
    QVERIFY2(chosen->toolTip().startsWith(text + QLatin1String(" (")),
             qPrintable(chosen->toolTip()));
    // For non-tool keys the check ends here; pressing them is not tested.
    if (!choosesTool)
        return;

    // From another tool, the key chooses this one.
    action(text == QLatin1String("Lasso") ? QStringLiteral("Marker") : QStringLiteral("Lasso"))
        ->trigger();
    // The chosen action must be unchecked before the key is pressed.
    QVERIFY(!chosen->isChecked());
    // Window shortcuts reach only the active window, so the key press waits until the window is
    // active.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keySequence(window, sequence);
    QVERIFY(chosen->isChecked());
}

// Each row sets a start size, then presses a bracket key twice. The rows show steps of 10, clamped
// to the range 1 to 500.
void TstMainWindow::markerSizeKeys_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("start");
    QTest::addColumn<char>("key");
    QTest::addColumn<int>("once");
    QTest::addColumn<int>("twice");

    // 495 + 10 would be 505, which clamps to 500; a second press stays at 500.
    QTest::newRow("] at 495") << "Marker" << 495 << ']' << 500 << 500;
    // 5 − 10 would be −5, which clamps to 1; a second press stays at 1.
    QTest::newRow("[ at 5") << "Marker" << 5 << '[' << 1 << 1;
    // Within the range, each press adds 10: 20, then 30, then 40.
    QTest::newRow("] at 20") << "Marker" << 20 << ']' << 30 << 40;
    // The Eraser uses the Marker's size: 20 goes to 10, then 0, which clamps to 1.
    QTest::newRow("[ with the Eraser") << "Eraser" << 20 << '[' << 10 << 1;
    // The Lasso and the Magic Wand leave the size unchanged.
    QTest::newRow("] with the Lasso") << "Lasso" << 200 << ']' << 200 << 200;
    QTest::newRow("[ with the Lasso") << "Lasso" << 200 << '[' << 200 << 200;
    QTest::newRow("] with the Magic Wand") << "Magic Wand" << 200 << ']' << 200 << 200;
    // The sampling tool's own brush.
    QTest::newRow("] with Sample From") << "Sample From" << 40 << ']' << 50 << 60;
    // 15 goes to 5; then −5, which clamps to 1.
    QTest::newRow("[ with Sample From") << "Sample From" << 15 << '[' << 5 << 1;
}

// Checks the bracket keys against the size control of the chosen tool, and then the tool's own
// size.
void TstMainWindow::markerSizeKeys()
{
    QFETCH(QString, tool);
    QFETCH(int, start);
    QFETCH(char, key);
    QFETCH(int, once);
    QFETCH(int, twice);

    openWindow();
    showImage();
    // The keys are window shortcuts: they need the window to be active.
    QApplication::setActiveWindow(window);
    // Compares with the raw pointer, since activeWindow() returns a QWidget*.
    QCOMPARE(QApplication::activeWindow(), window.data());
    action(tool)->trigger();
    const bool sampling = tool == QLatin1String("Sample From");
    // Sample From has its own brush control; every other tool reads the Marker's control.
    SliderSpinBox* size = control(sampling ? QStringLiteral("Brush\nSize")
                                           : QStringLiteral("Marker\nSize"));
    // Setting the slider sets the start; the spin box must follow it, as checked after the second
    // press.
    size->slider->setValue(start);

    // A character key click sent to the window, where the shortcut is looked up.
    QTest::keyClick(window, key);
    QCOMPARE(size->slider->value(), once);
    QTest::keyClick(window, key);
    QCOMPARE(size->slider->value(), twice);
    // The spin box must show the same value as the slider.
    QCOMPARE(size->spinBox->value(), twice);

    if (sampling) {
        // The sampling tool must hold the control's final value.
        QCOMPARE(qobject_cast<SampleTool*>(canvas()->currentTool())->brushSize(), twice);
        return;
    }
    // The marker tool follows the control.
    action(QStringLiteral("Marker"))->trigger();
    auto* marker = qobject_cast<MarkerTool*>(canvas()->currentTool());
    QVERIFY(marker);
    QCOMPARE(marker->markerSize(), twice);
}

// ---- zoom and undo ---------------------------------------------------------------

void TstMainWindow::zoomToFit()
{
    openWindow();
    showImage();
    // Starting from 1.0 ensures the fit actually changes the factor, and shows Normal View
    // disabled at 1.0.
    action(QStringLiteral("Normal View"))->trigger();
    QCOMPARE(canvas()->zoomFactor(), 1.0f);
    QVERIFY(!action(QStringLiteral("Normal View"))->isEnabled());

    // The spy only counts signals from Zoom to Fit onwards, not from the earlier Normal View.
    QSignalSpy zoomed(canvas(), &ScribbleArea::zoomFactorChanged);
    action(QStringLiteral("Zoom to Fit"))->trigger();
    // The viewport without scroll bars, over the image: the smaller ratio.
    const QSize viewport = window->findChild<QScrollArea*>()->maximumViewportSize();
    const QSize image = canvas()->image()->size();
    // The smaller of the two ratios fits both sides. For example, a viewport of 600x400 over the
    // 80x40 image gives min(7.5, 10) = 7.5.
    const float fit = std::min(float(viewport.width()) / float(image.width()),
                               float(viewport.height()) / float(image.height()));
    // Ensures the test cannot pass by leaving the factor at 1.0.
    QVERIFY(fit != 1.0f);
    // QCOMPARE on floats allows a small relative difference.
    QCOMPARE(canvas()->zoomFactor(), fit);
    // Exactly one zoomFactorChanged signal for the fit.
    QCOMPARE(zoomed.count(), 1);
    // Normal View is enabled again because the factor is no longer 1.0.
    QVERIFY(action(QStringLiteral("Normal View"))->isEnabled());
}

// Hiding the mask must remove only its overlay from the picture, keep the mask itself, and let the
// opacity setting change the overlay.
void TstMainWindow::hidingTheMaskHidesOnlyItsOverlay()
{
    openWindow();
    showImage();
    ScribbleArea* area = canvas();
    // The canvas as drawn with no mask, kept as the baseline.
    const QImage plain = area->grab().toImage();
    // An ARGB32 image of the photo's size.
    QImage mask(area->image()->size(), QImage::Format_ARGB32);
    // Filling with 0 makes every pixel fully transparent.
    mask.fill(0);
    // 12x12 pixels at (4, 4); bottom() and right() are 15, and the loops include them.
    const QRect hole(4, 4, 12, 12);
    // Each pixel of the square becomes opaque red, in ARGB order.
    for (int y = hole.top(); y <= hole.bottom(); ++y)
        for (int x = hole.left(); x <= hole.right(); ++x)
            mask.setPixel(x, y, 0xFFFF0000);
    // Only the square is marked, which gives maskRect the value checked below.
    area->setMask(mask);
    const QImage masked = area->grab().toImage();
    // The overlay must change at least one pixel of the canvas as drawn.
    QVERIFY(masked != plain);

    QAction* showMask = action(QStringLiteral("Show Mask"));
    // H is a window shortcut, so the window must be active.
    QVERIFY(QTest::qWaitForWindowActive(window));
    // H is Show Mask's extra key; pressing it toggles the action.
    QTest::keySequence(window, QKeySequence(QStringLiteral("H")));
    QVERIFY(!showMask->isChecked());
    // With the mask hidden, the canvas must look exactly as it did with no mask.
    QCOMPARE(area->grab().toImage(), plain);
    // Hidden is not gone: the mask is still there to fill under.
    QCOMPARE(area->maskRect(), hole);

    // A second H shows the mask again.
    QTest::keySequence(window, QKeySequence(QStringLiteral("H")));
    QVERIFY(showMask->isChecked());
    // The mask shown again must look exactly as it did the first time.
    QCOMPARE(area->grab().toImage(), masked);

    // A more opaque overlay from the View menu draws the mask stronger.
    for (QAction* choice : window->findChildren<QAction*>())
        if (choice->text() == QLatin1String("90 %"))
            choice->trigger();
    // The "90 %" choice sets the opacity to 0.9.
    QCOMPARE(area->maskOpacity(), 0.9f);
    const QImage stronger = area->grab().toImage();
    // A stronger overlay differs both from the plain photo and from the overlay at the earlier
    // opacity.
    QVERIFY(stronger != masked && stronger != plain);
}

// Two cases: the opener reports that a browser started, or that none did.
void TstMainWindow::helpWithoutABrowserShowsTheShippedGuide_data()
{
    QTest::addColumn<bool>("browserStarts");
    QTest::newRow("a browser shows the web page") << true;
    QTest::newRow("no browser: the guide shipped") << false;
}

// Help must ask the opener for the web page each time. When no browser starts, it must fall back
// to one guide window.
void TstMainWindow::helpWithoutABrowserShowsTheShippedGuide()
{
    QFETCH(bool, browserStarts);

    openWindow();
    QList<QUrl> asked;
    // The lambda stands in for the browser; its return value tells the window whether a browser
    // started.
    window->setUrlOpener([&](const QUrl& url) {
        asked << url;
        return browserStarts;
    });
    // The page the Help action is expected to open.
    const QUrl web(QString::fromLatin1(ProductLinks::Web));
    // Help is asked twice, and each time it asks the opener again, so asked grows by one per
    // trigger.
    for (int times = 1; times <= 2; ++times) {
        action(QStringLiteral("Help"))->trigger();
        QCOMPARE(asked.size(), times);
        QCOMPARE(asked.last(), web);
    }
    const QList<HelpWindow*> guides = window->findChildren<HelpWindow*>();
    if (browserStarts) {
        // When a browser started, no guide window is made.
        QVERIFY(guides.isEmpty());
        return;
    }
    // One guide however often Help is asked, with the steps, their pictures
    // and the web address.
    QCOMPARE(guides.size(), 1);
    HelpWindow* guide = guides.first();
    // The guide shown on the first Help stays visible after the second.
    QVERIFY(guide->isVisible());
    QCOMPARE(guide->windowTitle(), QStringLiteral("Tessaly Help"));
    // The guide's text must contain each step and the web page's address.
    const QString text = guide->browser()->toPlainText();
    for (const char* step : {"Add images.", "Mark the object.", "Preview.", "Inpaint."})
        QVERIFY2(text.contains(QLatin1String(step)), step);
    QVERIFY(text.contains(web.toString()));
    // Each picture must load from the resources as non-empty data.
    for (const char* picture : {"qrc:/help/screenshot.jpg", "qrc:/help/screenshot-preview.jpg"})
        QVERIFY2(!guide->browser()
                      ->loadResource(QTextDocument::ImageResource, QUrl(QLatin1String(picture)))
                      .toByteArray()
                      .isEmpty(),
                 picture);
}

// The zoom readout in the status area shows the zoom as a whole percentage, and is empty while
// there is no image.
void TstMainWindow::zoomReadout()
{
    openWindow();
    // Found by object name, so renaming the label breaks this lookup.
    auto* readout = window->findChild<QLabel*>(QStringLiteral("zoomReadout"));
    QVERIFY(readout);
    QVERIFY(shown(readout));
    // Shown but empty when no image is loaded.
    QCOMPARE(readout->text(), QString());

    showImage();
    // The factor times 100, rounded, followed by "%". For example, a fit of 7.5 would read "750%".
    QCOMPARE(readout->text(),
             QStringLiteral("%1%").arg(qRound(static_cast<double>(canvas()->zoomFactor()) * 100.0)));
    action(QStringLiteral("Normal View"))->trigger();
    QCOMPARE(readout->text(), QStringLiteral("100%"));
    action(QStringLiteral("Zoom In"))->trigger();
    // One Zoom In from 1.0 gives 1.12, as in zoomLimits, which reads as "112%".
    QCOMPARE(readout->text(), QStringLiteral("112%"));
    // Clearing the list removes the image and empties the readout again.
    action(QStringLiteral("Clear List"))->trigger();
    QCOMPARE(readout->text(), QString());
}

// Whether the zoom follows a growing window depends on what the user did before it grew.
void TstMainWindow::fitFollowsTheWindowSize_data()
{
    QTest::addColumn<QString>("step"); // what the user did before the window grew
    QTest::addColumn<bool>("fitted");
    QTest::newRow("nothing: still fitted") << QString() << true;
    QTest::newRow("Zoom In") << QStringLiteral("Zoom In") << false;
    QTest::newRow("Normal View") << QStringLiteral("Normal View") << false;
}

// While the image is still fitted, the zoom must follow the larger window. After a manual zoom it
// must stay put.
void TstMainWindow::fitFollowsTheWindowSize()
{
    QFETCH(QString, step);
    QFETCH(bool, fitted);

    // At start-up the first photo is shown before the window is maximised.
    openWindow();
    // 900x600 is the window's minimum size (startState).
    window->resize(900, 600);
    // The image is shown only once the window is on screen, so the first fit uses the real
    // viewport.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    showImage();
    if (!step.isEmpty())
        action(step)->trigger();
    // The factor as it stands just before the window grows.
    const float before = canvas()->zoomFactor();

    auto* area = window->findChild<QScrollArea*>();
    const QSize small = area->maximumViewportSize();
    // Grows the window by 600x400 pixels over its starting size.
    window->resize(1500, 1000);
    // Waits, running events, until the layout has passed the new size to the scroll area. It
    // accepts only a viewport more than 300 pixels wider than before.
    QTRY_VERIFY(area->maximumViewportSize().width() > small.width() + 300);
    const QSize viewport = area->maximumViewportSize();
    const QSize image = canvas()->image()->size();
    // The same smaller-ratio fit as in zoomToFit, computed for the new viewport.
    const float fit = std::min(float(viewport.width()) / float(image.width()),
                               float(viewport.height()) / float(image.height()));
    // Fitted rows must take the new fit; rows zoomed by hand must keep the factor they had.
    QCOMPARE(canvas()->zoomFactor(), fitted ? fit : before);
}

// One zoom step from a given start, the factor it must reach, and which view action is left
// disabled.
void TstMainWindow::zoomLimits_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<QString>("step");
    QTest::addColumn<float>("factor");
    QTest::addColumn<QString>("disabled"); // the view action left disabled

    // 31.95 times 1.12 would exceed 32, so the step stops at 32 and Zoom In becomes disabled.
    QTest::newRow("Zoom In at 31.95") << 31.95f << "Zoom In" << 32.0f << "Zoom In";
    // From 1.0, Zoom In gives 1.12 and every action stays enabled.
    QTest::newRow("Zoom In at 1") << 1.0f << "Zoom In" << 1.12f << QString();
    // From 0.1, Zoom Out must stop at the lower limit of 0.03125 (1/32) and disable Zoom Out.
    QTest::newRow("Zoom Out at 0.1") << 0.1f << "Zoom Out" << 0.03125f << "Zoom Out";
    // From 1.0, Zoom Out gives 0.88.
    QTest::newRow("Zoom Out at 1") << 1.0f << "Zoom Out" << 0.88f << QString();
    // Normal View returns to 1.0 from any factor, and is then disabled.
    QTest::newRow("Normal View at 3") << 3.0f << "Normal View" << 1.0f << "Normal View";
    QTest::newRow("Normal View at 0.03125") << 0.03125f << "Normal View" << 1.0f << "Normal View";
}

// Starts at a given factor, takes one step, and checks the factor and which view actions are
// enabled.
void TstMainWindow::zoomLimits()
{
    QFETCH(float, start);
    QFETCH(QString, step);
    QFETCH(float, factor);
    QFETCH(QString, disabled);

    openWindow();
    showImage();
    // Sets the factor on the canvas directly, without going through an action.
    canvas()->setZoomFactor(start);
    action(step)->trigger();
    QCOMPARE(canvas()->zoomFactor(), factor);
    // Only the action named in the row is disabled; an empty name means all three stay enabled.
    for (const char* view : {"Zoom In", "Zoom Out", "Normal View"})
        QCOMPARE(action(QLatin1String(view))->isEnabled(), disabled != QLatin1String(view));
    // Zoom to Fit stays enabled in every row.
    QVERIFY(action(QStringLiteral("Zoom to Fit"))->isEnabled());
}

// A marker stroke enables undo and the actions that need a mask; undo and clearing the mask
// disable them again. The texts of Undo and Redo never change.
void TstMainWindow::undoTextsAfterMaskEdit()
{
    openWindow();
    showImage();
    QAction* undo = action(QStringLiteral("Undo Mask"));
    QAction* redo = action(QStringLiteral("Redo Mask"));
    QVERIFY(undo && redo);

    // A marker stroke across the image.
    QWidget* area = canvas();
    // Image coordinates are mapped to widget coordinates, so the stroke from (10, 20) to (60, 20)
    // lands inside the 80x40 image at any zoom.
    const QPoint from = canvas()->imageToWidget(QPoint(10, 20));
    const QPoint to = canvas()->imageToWidget(QPoint(60, 20));
    // The default tool, the Marker, paints the stroke.
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, from);
    // The move carries LeftButton among the held buttons, so the tool reads it as a drag.
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, to);

    // A valid mask rectangle means the stroke left marks in the mask.
    QVERIFY(canvas()->maskRect().isValid());
    QVERIFY(undo->isEnabled());
    // The texts stay fixed; nothing about the edit is added to them.
    QCOMPARE(undo->text(), QStringLiteral("Undo Mask"));
    QCOMPARE(redo->text(), QStringLiteral("Redo Mask"));
    // These three actions need a mask and turn on once there is one.
    for (const char* byMask : {"Inpaint", "Clear Mask", "Save Mask"})
        QVERIFY2(action(QLatin1String(byMask))->isEnabled(), byMask);

    // Undo takes back the only stroke, leaving the mask empty.
    undo->trigger();
    QVERIFY(!canvas()->maskRect().isValid());
    QVERIFY(!undo->isEnabled());
    QVERIFY(redo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("Undo Mask"));
    QCOMPARE(redo->text(), QStringLiteral("Redo Mask"));
    for (const char* byMask : {"Inpaint", "Clear Mask", "Save Mask"})
        QVERIFY2(!action(QLatin1String(byMask))->isEnabled(), byMask);

    // Redo restores the stroke; Clear Mask then empties the mask again.
    redo->trigger();
    action(QStringLiteral("Clear Mask"))->trigger();
    QVERIFY(!canvas()->maskRect().isValid());
    QCOMPARE(undo->text(), QStringLiteral("Undo Mask"));
    // With the mask empty again, Inpaint is disabled once more.
    QVERIFY(!action(QStringLiteral("Inpaint"))->isEnabled());
}

// ---- settings --------------------------------------------------------------------

void TstMainWindow::settingsRoundTrip_data()
{
    // The settings must be written whether the window is closed directly or through Exit.
    QTest::addColumn<bool>("byExit");
    QTest::newRow("close()") << false;
    QTest::newRow("Exit") << true;
}

// Changes settings in the dialog and the tool controls, closes the window, and checks the store.
// It then opens a second window and checks it starts from the stored values.
void TstMainWindow::settingsRoundTrip()
{
    QFETCH(bool, byExit);

    openWindow();
    // Blending is off until asked for: results stay as the fill copied them.
    QVERIFY(!settingsDlg()->blendEdges());
    // Replaced originals go to the Trash unless turned off.
    QVERIFY(settingsDlg()->keepReplacedOriginals());
    // Clicking the checked choice turns keeping replaced originals off.
    settingsDlg()->keepOriginalsChoice->click();
    settingsDlg()->setJpegQuality(55);
    settingsDlg()->setDestPath(QStringLiteral("/out/put"));
    // Behaviour 2 is the folder choice: storedValuesClamped orders the choices as overwrite,
    // rename, folder.
    settingsDlg()->setDestBehaviour(2);
    // Clicking turns blending on, which was off at start.
    settingsDlg()->blendChoice->click();
    // Keeping the JPEG blocks is off until asked for, as blending is.
    QVERIFY(!settingsDlg()->keepJpegBlocks());
    settingsDlg()->keepJpegChoice->click();
    // The mask keeps to photos of its size until told otherwise.
    QCOMPARE(settingsDlg()->placementBox->placementName(), QStringLiteral("same"));
    QCOMPARE(settingsDlg()->placementBox->locateRadius(), 0);
    settingsDlg()->placementBox->setPlacementName(QStringLiteral("corner:top-right"));
    settingsDlg()->placementBox->setLocateRadius(25);
    // Turns on filling when the mask's place is not found.
    settingsDlg()->placementBox->fillChoice->click();
    // The size and tolerance are changed through the sliders, as a user would change them.
    control(QStringLiteral("Marker\nSize"))->slider->setValue(77);
    control(QStringLiteral("Tolerance"))->slider->setValue(99);
    // Exit closes the window through its action and, like close(), posts the deletion, which is
    // then flushed.
    if (byExit) {
        action(QStringLiteral("Exit"))->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } else {
        closeWindow();
    }
    QVERIFY(window.isNull()); // deleted on close

    // A fresh store object that reads the file the window wrote.
    QSettings store;
    store.beginGroup(SettingsKeys::Group);
    // Exactly these 17 keys. Keys the test never changed, such as LivePreview, MaskOpacity,
    // ParallelJobs and SampleBrushSize, are written too. Debug is not among them
    // (keysKeptAsStored).
    QStringList keys = store.childKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"AutoAdjustMarkerSize", "BlendEdges", "DestBehaviour", "DestPath",
                                "FillWhenNotFound", "JpegQuality", "KeepJpegBlocks",
                                "KeepReplacedOriginals", "LivePreview", "Locale", "LocateRadius",
                                "MagicWandTolerance", "MarkerSize", "MaskOpacity",
                                "MaskPlacement", "ParallelJobs", "SampleBrushSize"}));
    QCOMPARE(store.value(SettingsKeys::MaskPlacement).toString(),
             QStringLiteral("corner:top-right"));
    QCOMPARE(store.value(SettingsKeys::LocateRadius).toInt(), 25);
    QCOMPARE(store.value(SettingsKeys::FillWhenNotFound).toBool(), true);
    QCOMPARE(store.value(SettingsKeys::JpegQuality).toInt(), 55);
    QCOMPARE(store.value(SettingsKeys::DestPath).toString(), QStringLiteral("/out/put"));
    QCOMPARE(store.value(SettingsKeys::DestBehaviour).toInt(), 2);
    QCOMPARE(store.value(SettingsKeys::BlendEdges).toBool(), true);
    QCOMPARE(store.value(SettingsKeys::KeepReplacedOriginals).toBool(), false);
    QCOMPARE(store.value(SettingsKeys::KeepJpegBlocks).toBool(), true);
    QCOMPARE(store.value(SettingsKeys::MarkerSize).toInt(), 77);
    QCOMPARE(store.value(SettingsKeys::MagicWandTolerance).toInt(), 99);
    // AutoAdjustMarkerSize was never changed, and is stored as true.
    QCOMPARE(store.value(SettingsKeys::AutoAdjustMarkerSize).toBool(), true);
    // With no locale stored, the system's locale name is written.
    QCOMPARE(store.value(SettingsKeys::Locale).toString(), QLocale::system().name());
    store.endGroup();

    // A second window starts where the first one ended.
    openWindow();
    QCOMPARE(settingsDlg()->jpegQuality(), 55);
    QCOMPARE(settingsDlg()->destPath(), QStringLiteral("/out/put"));
    QCOMPARE(settingsDlg()->destBehaviour(), 2);
    // The stored behaviour 2 checks the folder choice.
    QVERIFY(settingsDlg()->folderChoice->isChecked());
    QVERIFY(settingsDlg()->blendChoice->isChecked());
    QCOMPARE(settingsDlg()->blendChoice->text(), QStringLiteral("Blend edges"));
    QVERIFY(!settingsDlg()->keepReplacedOriginals());
    QCOMPARE(settingsDlg()->keepOriginalsChoice->text(),
             QStringLiteral("Keep replaced originals in the Trash"));
    QVERIFY(settingsDlg()->keepJpegChoice->isChecked());
    QCOMPARE(settingsDlg()->keepJpegChoice->text(), QStringLiteral("Keep the untouched JPEG data"));
    QCOMPARE(settingsDlg()->placementBox->placementName(), QStringLiteral("corner:top-right"));
    // The stored placement name shows as this entry in the placement choice.
    QCOMPARE(settingsDlg()->placementBox->placementChoice->currentText(),
             QStringLiteral("Same distance to the top-right corner"));
    QCOMPARE(settingsDlg()->placementBox->locateRadius(), 25);
    QVERIFY(settingsDlg()->placementBox->fillWhenNotFound());
    QCOMPARE(control(QStringLiteral("Marker\nSize"))->slider->value(), 77);
    // The size reaches the marker tool as well as the control.
    QCOMPARE(qobject_cast<MarkerTool*>(canvas()->currentTool())->markerSize(), 77);
    QCOMPARE(control(QStringLiteral("Tolerance"))->slider->value(), 99);
    // The tolerance can only be read from the Magic Wand tool once that tool is current.
    action(QStringLiteral("Magic Wand"))->trigger();
    QCOMPARE(qobject_cast<MagicWandTool*>(canvas()->currentTool())->tolerance(), 99);
}

// Each row stores one value, or none, and gives the value shown after opening and the value
// written on close.
void TstMainWindow::storedValuesClamped_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored"); // invalid: not in the store
    QTest::addColumn<int>("shown");       // for DestBehaviour the choice, -1 none
    QTest::addColumn<int>("written");

    // Below the range of 10 to 100, the value becomes 10, both shown and written back.
    QTest::newRow("JpegQuality 5") << "JpegQuality" << QVariant(5) << 10 << 10;
    QTest::newRow("JpegQuality 250") << "JpegQuality" << QVariant(250) << 100 << 100;
    // A value that is not a number ends up at the lower bound, 10, the same as 5 does.
    QTest::newRow("JpegQuality no number") << "JpegQuality" << QVariant("high") << 10 << 10;
    // With nothing stored, the quality is 80.
    QTest::newRow("JpegQuality default") << "JpegQuality" << QVariant() << 80 << 80;
    // The tolerance clamps to the range 0 to 255.
    QTest::newRow("MagicWandTolerance 300") << "MagicWandTolerance" << QVariant(300) << 255 << 255;
    QTest::newRow("MagicWandTolerance -4") << "MagicWandTolerance" << QVariant(-4) << 0 << 0;
    QTest::newRow("MagicWandTolerance 0") << "MagicWandTolerance" << QVariant(0) << 0 << 0;
    QTest::newRow("MagicWandTolerance default") << "MagicWandTolerance" << QVariant() << 32 << 32;
    QTest::newRow("MarkerSize default") << "MarkerSize" << QVariant() << 20 << 20;
    // 45 is within range and is also one of the View menu's choices, so that choice is checked.
    QTest::newRow("MaskOpacity 45") << "MaskOpacity" << QVariant(45) << 45 << 45;
    // Opacity clamps to the range 10 to 100; 0 becomes 10.
    QTest::newRow("MaskOpacity 0") << "MaskOpacity" << QVariant(0) << 10 << 10;
    QTest::newRow("MaskOpacity 300") << "MaskOpacity" << QVariant(300) << 100 << 100;
    QTest::newRow("MaskOpacity default") << "MaskOpacity" << QVariant() << 60 << 60;
    // Marker size clamps to the range 1 to 500.
    QTest::newRow("MarkerSize 0") << "MarkerSize" << QVariant(0) << 1 << 1;
    QTest::newRow("MarkerSize 1") << "MarkerSize" << QVariant(1) << 1 << 1;
    QTest::newRow("MarkerSize 900") << "MarkerSize" << QVariant(900) << 500 << 500;
    // With nothing stored, the brush size is 40.
    QTest::newRow("SampleBrushSize default") << "SampleBrushSize" << QVariant() << 40 << 40;
    QTest::newRow("SampleBrushSize 70") << "SampleBrushSize" << QVariant(70) << 70 << 70;
    QTest::newRow("SampleBrushSize 900") << "SampleBrushSize" << QVariant(900) << 500 << 500;
    // With nothing stored, the choice is index 1, rename.
    QTest::newRow("DestBehaviour default") << "DestBehaviour" << QVariant() << 1 << 1;
    QTest::newRow("DestBehaviour 0") << "DestBehaviour" << QVariant(0) << 0 << 0;
    // No choice selected; the run then renames, never overwrites.
    QTest::newRow("DestBehaviour 7") << "DestBehaviour" << QVariant(7) << -1 << 1;
}

// Stores one value, opens a window, checks what the window shows, then closes and reads back what
// was written.
void TstMainWindow::storedValuesClamped()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(int, shown);
    QFETCH(int, written);

    // The key lives in the settings group, written with "/" between the group and the key. An
    // invalid value means nothing is stored, so the default applies.
    if (stored.isValid())
        QSettings().setValue(SettingsKeys::Group + QLatin1Char('/') + key, stored);

    openWindow();
    // Each key is read from the place where the window shows it.
    if (key == QLatin1String("JpegQuality")) {
        QCOMPARE(settingsDlg()->jpegQuality(), shown);
        QCOMPARE(settingsDlg()->qualityControl->spinBox->value(), shown);
    } else if (key == QLatin1String("DestBehaviour")) {
        // The three choices in the order of their stored numbers: 0 overwrite, 1 rename, 2 folder.
        const QRadioButton* choices[] = {settingsDlg()->overwriteChoice,
                                         settingsDlg()->renameChoice,
                                         settingsDlg()->folderChoice};
        // Only the choice at index shown may be checked. A shown of −1 requires all three to be
        // unchecked.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(choices[i]->isChecked(), i == shown);
    } else if (key == QLatin1String("MarkerSize")) {
        QCOMPARE(control(QStringLiteral("Marker\nSize"))->slider->value(), shown);
        QCOMPARE(control(QStringLiteral("Marker\nSize"))->spinBox->value(), shown);
        // The control passes its value on to the marker tool.
        QCOMPARE(qobject_cast<MarkerTool*>(canvas()->currentTool())->markerSize(), shown);
    } else if (key == QLatin1String("SampleBrushSize")) {
        // The brush control sits on the Sample bar, which is hidden; it can be read all the same.
        QCOMPARE(control(QStringLiteral("Brush\nSize"))->slider->value(), shown);
        // The control passes its value on to the sampling tool.
        action(QStringLiteral("Sample From"))->trigger();
        QCOMPARE(qobject_cast<SampleTool*>(canvas()->currentTool())->brushSize(), shown);
    } else if (key == QLatin1String("MaskOpacity")) {
        // The canvas holds opacity as a fraction, so 0.45 times 100 rounds to 45.
        QCOMPARE(qRound(canvas()->maskOpacity() * 100), shown);
        // The View menu's choice is checked when the value is one it offers.
        const bool offered = QList<int>{30, 45, 60, 75, 90}.contains(shown);
        const QAction* checked = nullptr;
        // Finds a checkable action whose data equals shown; for 45, that is the "45 %" choice.
        for (QAction* choice : window->findChildren<QAction*>())
            if (choice->data().toInt() == shown && choice->isCheckable())
                checked = choice;
        // For values the menu offers, a choice must be found and checked; for others, such as 10
        // or 100, none may be.
        QCOMPARE(checked != nullptr && checked->isChecked(), offered);
    } else {
        // The remaining key is MagicWandTolerance.
        QCOMPARE(control(QStringLiteral("Tolerance"))->slider->value(), shown);
        QCOMPARE(control(QStringLiteral("Tolerance"))->spinBox->value(), shown);
        action(QStringLiteral("Magic Wand"))->trigger();
        QCOMPARE(qobject_cast<MagicWandTool*>(canvas()->currentTool())->tolerance(), shown);
    }

    // Closing writes the settings and deletes the window.
    closeWindow();
    // The value written is compared as an int. For DestBehaviour 7, the 1 written is the rename
    // behaviour.
    QCOMPARE(QSettings().value(SettingsKeys::Group + QLatin1Char('/') + key).toInt(), written);
}

// Keys the window must not rewrite, or must write only when they are missing.
void TstMainWindow::keysKeptAsStored_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored"); // invalid: not in the store
    QTest::addColumn<QString>("after");   // the stored text after a close; empty: none

    // true is written back as the text "true".
    QTest::newRow("Debug true") << "Debug" << QVariant(true) << "true";
    // Rewriting would turn "1" into "true": it stays as it was.
    QTest::newRow("Debug 1") << "Debug" << QVariant("1") << "1";
    // An absent Debug key stays absent; the window does not add it.
    QTest::newRow("Debug absent") << "Debug" << QVariant() << QString();
    QTest::newRow("Locale stored") << "Locale" << QVariant("de_DE") << "de_DE";
    // An absent Locale is filled in with the system's locale name on close.
    QTest::newRow("Locale absent") << "Locale" << QVariant() << QLocale::system().name();
    // A stored false is kept; the window's default of true does not replace it.
    QTest::newRow("AutoAdjustMarkerSize false") << "AutoAdjustMarkerSize" << QVariant(false)
                                                << "false";
    QTest::newRow("DestPath") << "DestPath" << QVariant("/some/where") << "/some/where";
}

// Opens and closes a window without changing anything, then reads the key back as text.
void TstMainWindow::keysKeptAsStored()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, after);

    // The same group-and-key path the window reads.
    const QString path = SettingsKeys::Group + QLatin1Char('/') + key;
    if (stored.isValid())
        QSettings().setValue(path, stored);
    // Nothing changes between opening and closing, so only the window's own writing touches the
    // key.
    openWindow();
    closeWindow();
    QSettings store;
    // The key exists after closing exactly when an expected text is given.
    QCOMPARE(store.contains(path), !after.isEmpty());
    // The stored value is read back as text; an absent key gives an empty string.
    QCOMPARE(store.value(path).toString(), after);
}

// ---- window events, About, Help, messages -------------------------------------------

void TstMainWindow::noContextMenu_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("menu bar") << "menu bar";
    QTest::newRow("File tool bar") << "File";
    QTest::newRow("Inpaint tool bar") << "Inpaint";
    QTest::newRow("tools tool bar") << "tools";
}

// Sends a context-menu event to one bar and checks that no popup comes up.
void TstMainWindow::noContextMenu()
{
    QFETCH(QString, target);

    openWindow();
    showImage();
    // "menu bar" and "tools" name those widgets; any other target is a top bar's title.
    QWidget* widget = target == QLatin1String("menu bar") ? window->menuBar()
        : target == QLatin1String("tools")                ? static_cast<QWidget*>(toolsToolBar())
                                                          : toolBar(target);
    QVERIFY(widget);
    // The window's policy is checked again here, as the bars are the window's children.
    QCOMPARE(window->contextMenuPolicy(), Qt::NoContextMenu);

    // A menu that did come up is closed again, so that the test goes on.
    ModalAnswer popups;
    // The handler records a popup if one comes up, and closes it.
    popups.next([](QWidget* popup) { popup->close(); });
    // A point just inside the right edge, halfway down the bar.
    const QPoint inside(widget->width() - 2, widget->height() / 2);
    // The event carries both the local point and the same point on screen.
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, widget->mapToGlobal(inside));
    // Sent straight to the bar, so no event loop is needed.
    QApplication::sendEvent(widget, &event);
    popups.settle();
    // An empty list means no popup of any class came up.
    QCOMPARE(popups.shown, QStringList());
}

// Drags with files, either copied or moved, and a drag of plain text; every row must be accepted
// on entering.
void TstMainWindow::dragEnterAccepted_data()
{
    QTest::addColumn<bool>("withUrls");
    QTest::addColumn<int>("actions");

    QTest::newRow("files, copy") << true << int(Qt::CopyAction);
    QTest::newRow("files, move") << true << int(Qt::MoveAction);
    // A drag with text but no files is accepted too.
    QTest::newRow("text, copy") << false << int(Qt::CopyAction);
}

// Sends a drag-enter event to the window and checks that it is accepted with the proposed action.
void TstMainWindow::dragEnterAccepted()
{
    QFETCH(bool, withUrls);
    QFETCH(int, actions);

    openWindow();
    QMimeData data;
    // A file URL pointing at the test image.
    if (withUrls)
        data.setUrls({QUrl::fromLocalFile(imagePath)});
    else
        data.setText(QStringLiteral("not a file"));
    // Only the actions given in the row are possible for this drag.
    QDragEnterEvent event(QPoint(400, 300), Qt::DropActions(actions), &data, Qt::LeftButton,
                          Qt::NoModifier);
    // Reset to not accepted first, so that acceptance can only come from the window's handling.
    event.setAccepted(false);
    QApplication::sendEvent(window, &event);
    QVERIFY(event.isAccepted());
    // The window takes the action the drag proposes rather than choosing one of its own.
    QCOMPARE(event.dropAction(), event.proposedAction());
}

// The window makes one About box, hidden, and reuses it every time About is chosen.
void TstMainWindow::aboutShowsTheSameBox()
{
    openWindow();
    // The About box exists from the start, exactly once.
    QCOMPARE(window->findChildren<AboutDlg*>().count(), 1);
    // A guarded pointer, so a deletion of the box would show as null.
    QPointer<AboutDlg> about = window->findChild<AboutDlg*>();
    QVERIFY(about->isHidden());

    // Shown modally, without waiting: the call returns at once.
    action(QStringLiteral("About"))->trigger();
    // The box shows and is modal.
    QVERIFY(about->isVisible());
    QVERIFY(about->isModal());
    // It is the modal widget on top, which the OK click below goes to.
    QCOMPARE(QApplication::activeModalWidget(), about.data());

    // OK must only hide the box, so that it can be shown again.
    QTest::mouseClick(about->okButton, Qt::LeftButton);
    // Any deletion the click posted is delivered now, before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Still alive after the flush: closing the box did not delete it.
    QVERIFY(about);
    QVERIFY(about->isHidden());

    action(QStringLiteral("About"))->trigger();
    QVERIFY(about->isVisible());
    // Showing it again made no second box.
    QCOMPARE(window->findChildren<AboutDlg*>().count(), 1);
    // Hidden again before cleanup deletes the window.
    about->hide();
}

// With no opener set, Help must hand the web page to the desktop's URL handling.
void TstMainWindow::helpOpensWebPage()
{
    openWindow();
    // Clears URLs left over from earlier tests.
    openedUrls.clear();
    // QDesktopServices calls the named slot for every https URL, so openUrl records the page
    // instead of a browser opening.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
    action(QStringLiteral("Help"))->trigger();
    // Removed at once, so no later test opens URLs through this object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Exactly one URL was opened, and it is the product's web page.
    QCOMPARE(openedUrls, QList<QUrl>{QUrl(QString::fromLatin1(ProductLinks::Web))});
}

// A message comes up in a dialog with its text as given and a single OK button, and the dialog is
// deleted once it is closed.
void TstMainWindow::showMessageHasOneOkButton()
{
    openWindow();
    ModalAnswer messages;
    QString text;
    QStringList buttons;
    // The handler records the dialog's text and buttons, then closes it with Escape so that
    // showMessage returns.
    messages.next([&](QWidget* modal) {
        if (auto* message = qobject_cast<MessageDlg*>(modal)) {
            text = message->textLabel->text();
            for (QAbstractButton* button : message->buttonBox->buttons())
                buttons << button->text();
        }
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // The dialog runs while this call is under way; the handler above answers it, and then the
    // call returns.
    window->showMessage(QStringLiteral("First line\nsecond line"));

    // Exactly one modal came up, and it was a MessageDlg.
    QCOMPARE(messages.shown, QStringList{"MessageDlg"});
    // The line break in the text is kept.
    QCOMPARE(text, QStringLiteral("First line\nsecond line"));
    QCOMPARE(buttons, QStringList{"OK"});
    // Delivers the deletion the closed dialog posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No dialog is left over, so each message makes and removes its own.
    QVERIFY(window->findChildren<MessageDlg*>().isEmpty()); // one message, one dialog
}

// ---- the run's progress ---------------------------------------------------------

void TstMainWindow::progressTextReadable_data()
{
    // The percentage is drawn over the bar's ground at 0 and over the filled chunk at 100.
    QTest::addColumn<int>("value");
    QTest::newRow("empty bar: over the ground") << 0;
    QTest::newRow("full bar: over the chunk") << 100;
}

// Styles a progress bar with the program's style sheet. The drawn percentage must contrast with
// what lies under it by at least 4.5 to 1.
void TstMainWindow::progressTextReadable()
{
    QFETCH(int, value);

    // The program's style sheet, as start-up applies it.
    QFile css(QStringLiteral(":/style.css"));
    // The style sheet comes from the resources, under the same name start-up uses.
    QVERIFY(css.open(QIODevice::ReadOnly));
    QByteArray bytes = css.readAll();
    // Stops at the first zero byte, if there is one, so that it does not become part of the
    // sheet's text.
    if (bytes.indexOf('\0') >= 0)
        bytes.truncate(bytes.indexOf('\0'));
    QProgressBar bar;
    // The sheet is applied to this bar alone, not to the whole application.
    bar.setStyleSheet(QString::fromUtf8(bytes));
    bar.setRange(0, 100);
    bar.setValue(value);
    // A fixed size, so that both grabs have the same dimensions.
    bar.resize(300, 28);

    // The percentage's pixels are those that differ from the bar without it.
    const QImage withText = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The same bar without its text; any pixel that differs belongs to the percentage.
    bar.setTextVisible(false);
    const QImage without = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(withText.size(), without.size());
    // Each channel is scaled to 0..1 and linearised: below 0.03928 it is divided by 12.92, above
    // it is raised to the power 2.4. The channels are then weighted 0.2126, 0.7152 and 0.0722.
    // White gives 1.0 and black gives 0.
    auto luminance = [](QRgb rgb) {
        auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
    };
    // The contrast of the glyphs' cores with what lies under them.
    double best = 0.0;
    // Counts the differing pixels, to show that a percentage was drawn at all.
    int textPixels = 0;
    for (int y = 0; y < withText.height(); ++y) {
        for (int x = 0; x < withText.width(); ++x) {
            const QRgb a = withText.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            // Pixels the text did not touch are skipped.
            if (a == b)
                continue;
            ++textPixels;
            const double la = luminance(a);
            const double lb = luminance(b);
            // The lighter value plus 0.05 over the darker value plus 0.05, so the order of the two
            // does not matter. Black on white gives 1.05 / 0.05 = 21.
            best = std::max(best, (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05));
        }
    }
    // More than 20 changed pixels means the percentage was drawn.
    QVERIFY(textPixels > 20);
    // 4.5 to 1: the contrast that small text needs to be read with ease.
    QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
}

// Elapsed times in milliseconds and their text: m:ss under an hour, h:mm:ss from an hour on.
void TstMainWindow::durationText_data()
{
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << QStringLiteral("0:00");
    // A single millisecond already reads as one second, so any part of a second counts as a whole
    // one.
    QTest::newRow("part of a second counts whole") << qint64(1) << QStringLiteral("0:01");
    QTest::newRow("a minute and a second") << qint64(61000) << QStringLiteral("1:01");
    // 3599000 ms is 3599 s, that is 59 min 59 s. The minutes carry no leading zero, and no hour
    // field is shown.
    QTest::newRow("just under an hour") << qint64(3599000) << QStringLiteral("59:59");
    // 3600000 ms is one hour, which adds the hour field and pads minutes and seconds to two
    // digits.
    QTest::newRow("an hour") << qint64(3600000) << QStringLiteral("1:00:00");
    // 37230000 ms is 37230 s: 10 h (36000 s), 20 min (1200 s) and 30 s.
    QTest::newRow("hours, minutes, seconds") << qint64(37230000) << QStringLiteral("10:20:30");
}

void TstMainWindow::durationText()
{
    QFETCH(qint64, msecs);
    QFETCH(QString, text);
    // formatDuration is called without any window; it needs nothing but the milliseconds.
    QCOMPARE(RunProgress::formatDuration(msecs), text);
}

// Creates the application object and runs the private slots in the order they are declared.
QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
