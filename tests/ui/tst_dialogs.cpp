// The output settings dialog with its slider spin box, the message dialog and
// the About box, driven through their widgets. Modal boxes are answered from
// inside their own event loop by a zero timer armed just before the step that
// opens them.
#include "ui/aboutdlg.h"
#include "ui/messagedlg.h"
#include "ui/productlinks.h"
#include "ui/settingsdlg.h"
#include "ui/sliderspinbox.h"

#include "modalanswer.h"

#include <QtTest>
#include <QtWidgets>

#include <functional>

namespace {

// Answers the modal dialog that the next step opens. When that step opens
// nothing, the pending answer finds no modal dialog at the next pass of the
// event loop and only records that nothing came up.
QAbstractButton* buttonWithText(QWidget* parent, const QString& text)
{
    // Returns the first button among all of the widget's descendants whose caption matches
    // exactly, searching the whole subtree rather than only direct children, or null when none
    // matches. Captions are compared as given, so a mnemonic ampersand in a caption stops a
    // plain-text match.
    for (QAbstractButton* button : parent->findChildren<QAbstractButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Clicks the button captioned @p text, or presses Escape for "Escape" and
// Enter for "Return".
std::function<void(QWidget*)> reply(const QString& text)
{
    // The text is captured by value because the returned answer runs later, once the modal box is
    // up, after the caller's string may be gone. The two words "Escape" and "Return" are reserved,
    // so a button actually captioned either way can only be reached by its key.
    return [text](QWidget* dialog) {
        if (text == QLatin1String("Escape")) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        if (text == QLatin1String("Return")) {
            QTest::keyClick(dialog, Qt::Key_Return);
            return;
        }
        // Any caption other than the two key words is looked up among the dialog's buttons at the
        // moment it is shown.
        QAbstractButton* button = buttonWithText(dialog, text);
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            dialog->close(); // let the test go on; the caller's checks fail
    };
}

// The selected destination choice as its number, -1 for none.
int checkedChoice(const SettingsDlg& dialog)
{
    // The order overwrite, rename, folder gives the numbers 0, 1 and 2 that setDestBehaviour
    // takes, so a result compares directly with a behaviour value.
    const QRadioButton* choices[] = {dialog.overwriteChoice, dialog.renameChoice,
                                     dialog.folderChoice};
    int found = -1;
    for (int i = 0; i < 3; ++i)
        if (choices[i]->isChecked())
            found = found < 0 ? i : 99; // two at once would be a fault of its own
    return found;
}

// A click as the user makes it. When the press opens a modal box, the
// release lands on the blocked dialog and is dropped, as on a desktop: only
// a press that opened nothing is followed by a release on the choice.
void clickChoice(QRadioButton* choice, ModalAnswer& answers)
{
    // x = 8 keeps the press near the left end of the radio button, where its indicator is drawn,
    // rather than in the middle of a long caption.
    const QPoint inside(8, choice->height() / 2);
    // The count of boxes shown so far is the baseline that tells whether this press opened one.
    const int before = answers.shown.count();
    QTest::mousePress(choice, Qt::LeftButton, Qt::NoModifier, inside);
    // Gives a box opened by the press a pass of the event loop to appear and be answered before
    // the release is decided.
    answers.settle();
    if (answers.shown.count() == before)
        QTest::mouseRelease(choice, Qt::LeftButton, Qt::NoModifier, inside);
}

// One anchor as laid out in a label's document: its visible text, its target and the colour its
// characters are drawn in.
struct Link {
    QString text;
    QString href;
    QColor colour;
};

// The anchors of a rich-text label, as its document lays them out.
QVector<Link> linksOf(const QLabel* label, QString* plainText)
{
    QTextDocument document;
    // The label's text is parsed as HTML in a document of its own, so its anchors and colours come
    // from the markup alone, not from the label's palette.
    document.setHtml(label->text());
    *plainText = document.toRawText();
    // Anchors are gathered in document order, block by block and fragment by fragment.
    QVector<Link> links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A fragment is a run of characters sharing one format, so an anchor with a single
            // format yields one entry with its full text.
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Only anchor runs are kept; the surrounding label text shows up only through the
            // plain text.
            if (format.isAnchor())
                links.append({fragment.text(), format.anchorHref(), format.foreground().color()});
        }
    return links;
}

} // namespace

// QtTest runs each private slot as a test function, in declaration order, with a _data slot
// supplying rows to the test of the same name. openUrl is a public slot, so it is not run as a
// test, yet QDesktopServices can still call it by name.
class TstDialogs : public QObject {
    Q_OBJECT

public slots:
    // Stands in for the desktop's web browser.
    void openUrl(const QUrl& url) { openedUrls << url; }

private slots:
    void initTestCase();
    void fileDialogReadableInTheStyle_data();
    void fileDialogReadableInTheStyle();

    void sliderMovesSpinBox();
    void typingInSpinBoxMovesSlider_data();
    void typingInSpinBoxMovesSlider();

    void overwriteWarning_data();
    void overwriteWarning();
    void folderChoice_data();
    void folderChoice();
    void keyboardFollowsPressRules_data();
    void keyboardFollowsPressRules();
    void browseCancelEmptiesField();
    void destBehaviour_data();
    void destBehaviour();
    void jpegQuality_data();
    void jpegQuality();
    void fixedSizeWithoutHelpButton_data();
    void fixedSizeWithoutHelpButton();
    void settingsDialogParts();

    void messageRoles_data();
    void messageRoles();

    void aboutLayout();
    void aboutTexts();
    void aboutOkHidesOnly();
    void aboutLinksOpenInBrowser();

private:
    // Filled by openUrl while the https handler points at this object; aboutLinksOpenInBrowser
    // clears it before use.
    QList<QUrl> openedUrls;
};

// Runs once before the first test function.
void TstDialogs::initTestCase()
{
    // The folder chooser keeps its history in the settings store: the test
    // location takes it.
    QStandardPaths::setTestModeEnabled(true);
}

// ---- SliderSpinBox -----------------------------------------------------------

void TstDialogs::sliderMovesSpinBox()
{
    // A default control must already have the spin box and slider agree on their limits before any
    // range is set.
    SliderSpinBox control;
    QCOMPARE(control.spinBox->minimum(), control.slider->minimum());
    QCOMPARE(control.spinBox->maximum(), control.slider->maximum());
    QVERIFY(control.label->wordWrap());
    QCOMPARE(control.slider->orientation(), Qt::Horizontal);

    // setRange comes before the spy and before the first value, so only values inside 10..100 are
    // in play afterwards.
    control.setRange(10, 100);
    QSignalSpy changed(&control, &SliderSpinBox::valueChanged);
    control.show();
    control.slider->setFocus();
    // The starting value is set while the spy already listens; clearing afterwards leaves only the
    // key presses counted.
    control.slider->setValue(50);
    changed.clear();
    // The user's own move: five single steps to the right.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(control.slider, Qt::Key_Right);
    // Each Right press is one single step of 1, so 50 becomes 55 after five presses and the spin
    // box follows each one, giving five announcements.
    QCOMPARE(control.slider->value(), 55);
    QCOMPARE(control.spinBox->value(), 55);
    QCOMPARE(changed.count(), 5);
    QCOMPARE(changed.last().at(0).toInt(), 55);

    // An owner's setting shows up the same way and is announced once.
    changed.clear();
    // Setting the slider from code goes through the same path as the user's moves: the spin box
    // follows, with exactly one announcement, not a second one from the spin box echoing back.
    control.slider->setValue(70);
    QCOMPARE(control.spinBox->value(), 70);
    QCOMPARE(changed.count(), 1);
}

// emitted lists every value announced while "30" is typed over a starting value of 80.
void TstDialogs::typingInSpinBoxMovesSlider_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QList<int>>("emitted");

    // "3" is no value of 10..100 yet, so only 30 arrives.
    QTest::newRow("10 to 100") << 10 << 100 << QList<int>{30};
    // With 3 a value of its own, the keystrokes arrive one by one.
    QTest::newRow("0 to 99") << 0 << 99 << QList<int>{3, 30};
}

void TstDialogs::typingInSpinBoxMovesSlider()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QList<int>, emitted);

    SliderSpinBox control;
    control.setRange(minimum, maximum);
    // 80 lies inside both ranges of the table, so the start is never clamped.
    control.slider->setValue(80);
    control.show();
    // keyClick sends events to the given widget, but the spin box only edits its text once it has
    // focus and the window is shown.
    control.spinBox->setFocus();
    QSignalSpy changed(&control, &SliderSpinBox::valueChanged);

    // Ctrl+A selects the whole "80", so the typed digits replace it instead of being added to it.
    QTest::keyClick(control.spinBox, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(control.spinBox, QStringLiteral("30"));

    // After "30" both parts show 30 whatever the range, with keyboard tracking taking each
    // acceptable keystroke as it comes.
    QCOMPARE(control.slider->value(), 30);
    QCOMPARE(control.spinBox->value(), 30);
    QList<int> values;
    for (const QList<QVariant>& arguments : changed)
        values << arguments.at(0).toInt();
    QCOMPARE(values, emitted);
    // 30 must be announced once: a second 30 would mean the slider's follow-up echoed back through
    // valueChanged.
    QCOMPARE(values.count(30), 1);
}

// ---- SettingsDlg -------------------------------------------------------------

void TstDialogs::overwriteWarning_data()
{
    // before and after are choice numbers as checkedChoice gives them, -1 for none selected;
    // answer is the reply to the warning box.
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("after");

    // Only Yes selects overwrite (0); No, Escape and Return all leave the former choice, so Return
    // triggers the default No, never Yes.
    QTest::newRow("rename, No") << 1 << "No" << 1;
    QTest::newRow("rename, Yes") << 1 << "Yes" << 0;
    QTest::newRow("rename, Escape") << 1 << "Escape" << 1;
    QTest::newRow("folder, No") << 2 << "No" << 2;
    QTest::newRow("folder, Yes") << 2 << "Yes" << 0;
    QTest::newRow("none, No") << -1 << "No" << -1;
    QTest::newRow("rename, Enter") << 1 << "Return" << 1;
    QTest::newRow("folder, Enter") << 2 << "Return" << 2;
}

void TstDialogs::overwriteWarning()
{
    QFETCH(int, before);
    QFETCH(QString, answer);
    QFETCH(int, after);

    // A destination path is set so the folder choice in before can stay selected without a folder
    // chooser opening.
    SettingsDlg dialog(nullptr);
    dialog.setDestPath(QStringLiteral("/somewhere"));
    dialog.setDestBehaviour(before);
    QCOMPARE(checkedChoice(dialog), before);
    dialog.show();

    ModalAnswer boxes;
    boxes.next(reply(answer));
    // The overwrite press must raise the warning in every row, even with nothing selected, and the
    // release is sent only if no box came up.
    clickChoice(dialog.overwriteChoice, boxes);
    QCOMPARE(boxes.shown, QStringList{"QMessageBox"});
    QCOMPARE(boxes.title, QStringLiteral("Tessaly"));
    QCOMPARE(boxes.text, QStringLiteral("If you select this option,\nyour original files will "
                                        "be unrecoverably overwritten.\nWould you like to "
                                        "continue?"));
    // No as default is what makes Return in the table keep the former choice.
    QCOMPARE(boxes.defaultButton, QStringLiteral("No"));
    QCOMPARE(boxes.buttons.count(), 2);
    QVERIFY(boxes.buttons.contains(QStringLiteral("Yes")));
    QVERIFY(boxes.buttons.contains(QStringLiteral("No")));
    QCOMPARE(checkedChoice(dialog), after);
    // With nothing selected destBehaviour still reports 1, as destBehaviour_data shows, so the
    // check only runs when a choice is selected.
    if (after >= 0)
        QCOMPARE(dialog.destBehaviour(), after);

    // Nothing comes up by itself once the box is answered.
    boxes.next(reply(QStringLiteral("No")));
    // A second armed answer followed by a pass of the event loop: had the first click queued
    // another warning, it would now show up and raise the count.
    boxes.settle();
    QCOMPARE(boxes.shown.count(), 1);

    // The next press warns again unless the overwrite choice is now selected.
    boxes.next(reply(QStringLiteral("No")));
    clickChoice(dialog.overwriteChoice, boxes);
    // Once overwrite is selected (after == 0), pressing it again raises no warning, so the count
    // stays 1; otherwise a second warning appears and is answered No.
    QCOMPARE(boxes.shown.count(), after == 0 ? 1 : 2);
    QCOMPARE(checkedChoice(dialog), after);
}

void TstDialogs::folderChoice_data()
{
    // field is the folder text set beforehand; chooser tells whether pressing the folder choice
    // must open a folder chooser; after is the choice selected afterwards.
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("chooser");
    QTest::addColumn<int>("after");

    // With an empty field a folder chooser opens and is cancelled, and the former choice, even
    // none, stays selected.
    QTest::newRow("empty, from rename") << QString() << 1 << true << 1;
    QTest::newRow("empty, from overwrite") << QString() << 0 << true << 0;
    QTest::newRow("empty, from none") << QString() << -1 << true << -1;
    // With a folder already given, the press selects the folder choice directly and no chooser
    // opens.
    QTest::newRow("filled, from rename") << "/some/folder" << 1 << false << 2;
    QTest::newRow("filled, from none") << "/some/folder" << -1 << false << 2;
}

void TstDialogs::folderChoice()
{
    QFETCH(QString, field);
    QFETCH(int, before);
    QFETCH(bool, chooser);
    QFETCH(int, after);

    SettingsDlg dialog(nullptr);
    dialog.setDestPath(field);
    dialog.setDestBehaviour(before);
    dialog.show();

    ModalAnswer choosers;
    // The chooser is cancelled with Escape; in the filled rows nothing should open, so nothing
    // consumes this answer.
    choosers.next(reply(QStringLiteral("Escape")));
    clickChoice(dialog.folderChoice, choosers);

    QCOMPARE(choosers.shown.count(), chooser ? 1 : 0);
    if (chooser) {
        QCOMPARE(choosers.shown.first(), QStringLiteral("QFileDialog"));
        QCOMPARE(choosers.title, QStringLiteral("Browse for folder"));
    }
    QCOMPARE(checkedChoice(dialog), after);
    // In every row, cancelled or not, the folder text is left as it was.
    QCOMPARE(dialog.destPath(), field);
}

void TstDialogs::keyboardFollowsPressRules_data()
{
    // selected is the choice selected first, focused the one that gets keyboard focus; key is sent
    // to whatever then has focus.
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("answer"); // to what comes up; empty: nothing may
    QTest::addColumn<int>("after");

    const QString folder = QStringLiteral("/some/folder");
    // The arrow keys move through the group and select as they go.
    QTest::newRow("Up to overwrite, No") << 1 << 1 << int(Qt::Key_Up) << folder << "No" << 1;
    QTest::newRow("Up to overwrite, Escape") << 1 << 1 << int(Qt::Key_Up) << folder << "Escape" << 1;
    QTest::newRow("Up to overwrite, Enter") << 1 << 1 << int(Qt::Key_Up) << folder << "Return" << 1;
    QTest::newRow("Up to overwrite, Yes") << 1 << 1 << int(Qt::Key_Up) << folder << "Yes" << 0;
    // Up from folder reaches rename, which raises nothing and is selected directly.
    QTest::newRow("Up to rename") << 2 << 2 << int(Qt::Key_Up) << folder << "" << 1;
    QTest::newRow("Down to folder, empty field, chooser cancelled")
        << 1 << 1 << int(Qt::Key_Down) << QString() << "Escape" << 1;
    QTest::newRow("Down to folder, filled field") << 1 << 1 << int(Qt::Key_Down) << folder << "" << 2;
    // Space on a focused choice that is not selected.
    QTest::newRow("Space on overwrite, No") << 1 << 0 << int(Qt::Key_Space) << folder << "No" << 1;
    QTest::newRow("Space on overwrite, Yes") << 1 << 0 << int(Qt::Key_Space) << folder << "Yes" << 0;
    QTest::newRow("Space on folder, empty field, chooser cancelled")
        << 1 << 2 << int(Qt::Key_Space) << QString() << "Escape" << 1;
    // Space on a focused but unselected folder choice with a filled field selects it without a
    // chooser.
    QTest::newRow("Space on folder, filled field") << 0 << 2 << int(Qt::Key_Space) << folder << "" << 2;
}

void TstDialogs::keyboardFollowsPressRules()
{
    QFETCH(int, selected);
    QFETCH(int, focused);
    QFETCH(int, key);
    QFETCH(QString, field);
    QFETCH(QString, answer);
    QFETCH(int, after);

    SettingsDlg dialog(nullptr);
    dialog.setDestPath(field);
    dialog.setDestBehaviour(selected);
    dialog.show();
    // Focus only takes hold once the window is active, so the test waits before giving focus and
    // then polls until the choice has it.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QRadioButton* choices[] = {dialog.overwriteChoice, dialog.renameChoice, dialog.folderChoice};
    choices[focused]->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(choices[focused]->hasFocus());

    ModalAnswer answers;
    // An empty answer arms Escape all the same, so a box that comes up when none should will not
    // block the test; the count check below then fails.
    answers.next(reply(answer.isEmpty() ? QStringLiteral("Escape") : answer));
    // The key goes to the actual focus widget so that arrow keys act on the exclusive group as the
    // user's keyboard would.
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target, Qt::Key(key));
    answers.settle();

    QCOMPARE(answers.shown.count(), answer.isEmpty() ? 0 : 1);
    QCOMPARE(checkedChoice(dialog), after);
    QCOMPARE(dialog.destBehaviour(), after);
    // Neither key path may change the folder text, even when the chooser opens and is cancelled.
    QCOMPARE(dialog.destPath(), field);
}

void TstDialogs::browseCancelEmptiesField()
{
    SettingsDlg dialog(nullptr);
    dialog.setDestPath(QStringLiteral("/held/before"));
    // The folder choice is selected with a folder set, so the test can show that only the field
    // changes.
    dialog.setDestBehaviour(2);
    dialog.show();
    auto* browse = qobject_cast<QPushButton*>(buttonWithText(&dialog, QStringLiteral("Browse")));
    QVERIFY(browse);

    ModalAnswer choosers;
    QFileDialog::Options options;
    // The answer records the chooser's options before cancelling; if the modal is no file dialog,
    // options stays empty and both flag checks fail.
    choosers.next([&options](QWidget* modal) {
        if (auto* chooser = qobject_cast<QFileDialog*>(modal))
            options = chooser->options();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QTest::mouseClick(browse, Qt::LeftButton);

    QCOMPARE(choosers.shown, QStringList{"QFileDialog"});
    QCOMPARE(choosers.title, QStringLiteral("Browse for folder"));
    QVERIFY(options.testFlag(QFileDialog::ShowDirsOnly));
    QVERIFY(options.testFlag(QFileDialog::DontResolveSymlinks));
    // A cancelled Browse empties both the stored path and the visible field instead of keeping the
    // former folder.
    QCOMPARE(dialog.destPath(), QString());
    QCOMPARE(dialog.folderEdit->text(), QString());
    QCOMPARE(checkedChoice(dialog), 2); // Browse leaves the choice alone
}

void TstDialogs::destBehaviour_data()
{
    // mode goes to setDestBehaviour; checked is the choice that then shows; answered is what
    // destBehaviour reports.
    QTest::addColumn<int>("before"); // -1: a fresh dialog, nothing selected
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("checked");
    QTest::addColumn<int>("answered");

    QTest::newRow("0") << -1 << 0 << 0 << 0;
    QTest::newRow("1") << -1 << 1 << 1 << 1;
    QTest::newRow("2") << -1 << 2 << 2 << 2;
    QTest::newRow("2 after 0") << 0 << 2 << 2 << 2;
    // With nothing selected destBehaviour answers 1, so -1, 3 and 7 all read back as the rename
    // behaviour.
    QTest::newRow("-1 on a fresh dialog") << -1 << -1 << -1 << 1;
    QTest::newRow("3 on a fresh dialog") << -1 << 3 << -1 << 1;
    QTest::newRow("7 on a fresh dialog") << -1 << 7 << -1 << 1;
    // Out of range selects nothing, whatever was selected before: settings
    // read back after a cancelled dialog show what is stored.
    QTest::newRow("7 after 0") << 0 << 7 << -1 << 1;
    QTest::newRow("-1 after 2") << 2 << -1 << -1 << 1;
    QTest::newRow("3 after 1") << 1 << 3 << -1 << 1;
}

void TstDialogs::destBehaviour()
{
    QFETCH(int, before);
    QFETCH(int, mode);
    QFETCH(int, checked);
    QFETCH(int, answered);

    SettingsDlg dialog(nullptr);
    // A fresh dialog checks none of the three, so before == -1 rows start from no selection.
    QCOMPARE(checkedChoice(dialog), -1); // nothing until the settings arrive
    if (before >= 0)
        dialog.setDestBehaviour(before);
    dialog.setDestBehaviour(mode);
    QCOMPARE(checkedChoice(dialog), checked);
    QCOMPARE(dialog.destBehaviour(), answered);
}

void TstDialogs::jpegQuality_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("shown");

    // The quality is clamped into 10..100, the range of the slider; for example 5 shows as 10 and
    // 101 as 100.
    QTest::newRow("5 clamps to 10") << 5 << 10;
    QTest::newRow("-3 clamps to 10") << -3 << 10;
    QTest::newRow("10") << 10 << 10;
    QTest::newRow("55") << 55 << 55;
    QTest::newRow("100") << 100 << 100;
    QTest::newRow("101 clamps to 100") << 101 << 100;
}

void TstDialogs::jpegQuality()
{
    QFETCH(int, set);
    QFETCH(int, shown);

    SettingsDlg dialog(nullptr);
    // 80 is the value of a dialog that has not been given a quality yet.
    QCOMPARE(dialog.jpegQuality(), 80);
    dialog.setJpegQuality(set);
    QCOMPARE(dialog.jpegQuality(), shown);
    // The clamped value must reach both the slider and the spin box, not just the stored quality.
    QCOMPARE(dialog.qualityControl->slider->value(), shown);
    QCOMPARE(dialog.qualityControl->spinBox->value(), shown);
}

void TstDialogs::fixedSizeWithoutHelpButton_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("Output Settings") << "settings";
    QTest::newRow("About") << "about";
}

void TstDialogs::fixedSizeWithoutHelpButton()
{
    QFETCH(QString, dialog);

    // The stack parent owns the dialog created with new and deletes it when the test returns.
    QWidget parent;
    QDialog* shown = dialog == QLatin1String("settings")
        ? static_cast<QDialog*>(new SettingsDlg(&parent))
        : static_cast<QDialog*>(new AboutDlg(&parent));
    shown->show();
    QVERIFY(shown->layout());
    // SetFixedSize pins the dialog to its layout's size hint, so its minimum and maximum agree and
    // its shown size equals both.
    QCOMPARE(shown->layout()->sizeConstraint(), QLayout::SetFixedSize);
    QCOMPARE(shown->minimumSize(), shown->maximumSize());
    QCOMPARE(shown->size(), shown->minimumSize());
    // Neither dialog may carry the title bar's context help button.
    QVERIFY(!(shown->windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(!shown->isSizeGripEnabled());
}

void TstDialogs::settingsDialogParts()
{
    SettingsDlg dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Output Settings"));
    QCOMPARE(dialog.overwriteChoice->text(), QStringLiteral("Overwrite original images"));
    QCOMPARE(dialog.renameChoice->text(),
             QStringLiteral("Rename modified images and place them in the source folder"));
    QCOMPARE(dialog.folderChoice->text(),
             QStringLiteral("Place modified images in the following folder"));
    QCOMPARE(dialog.qualityControl->label->text(), QStringLiteral("Jpeg Quality"));
    QCOMPARE(dialog.qualityControl->slider->minimum(), 10);
    QCOMPARE(dialog.qualityControl->spinBox->maximum(), 100);

    // The three choices are one exclusive group: the rename choice needs no
    // handler and takes the selection from the others.
    dialog.setDestBehaviour(0);
    dialog.show();
    // The click lands near the indicator, as in clickChoice, but with no modal expected none is
    // armed.
    QTest::mouseClick(dialog.renameChoice, Qt::LeftButton, Qt::NoModifier,
                      QPoint(8, dialog.renameChoice->height() / 2));
    QCOMPARE(checkedChoice(dialog), 1);

    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    // Exactly these two standard buttons, no others.
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));

    // OK accepts, Cancel rejects, as the run control expects of exec().
    dialog.hide();
    ModalAnswer answers;
    // The OK caption is read from the button rather than written out, since only Cancel's caption
    // is checked above.
    answers.next(reply(buttons->button(QDialogButtonBox::Ok)->text()));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    answers.next(reply(QStringLiteral("Cancel")));
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    answers.next(reply(QStringLiteral("Escape")));
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    // Three exec() calls, each counted once as the dialog came up.
    QCOMPARE(answers.shown.count(), 3);
}

// ---- MessageDlg --------------------------------------------------------------

void TstDialogs::messageRoles_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("result");

    // Each row gives the value exec() must return for that press; the "Stop" button and Escape
    // give different values, so the dialog keeps its reject-role button apart from a plain Escape.
    QTest::newRow("yes role") << "Go ahead" << 5;
    QTest::newRow("no role") << "Leave it" << 6;
    QTest::newRow("reject role") << "Stop" << 1;
    QTest::newRow("Escape") << "Escape" << 0;
}

void TstDialogs::messageRoles()
{
    QFETCH(QString, press);
    QFETCH(int, result);

    QWidget parent;
    MessageDlg dialog(&parent);
    dialog.textLabel->setText(QStringLiteral("Shall we?"));
    // addButton returns the created push button, so its caption and role can be checked
    // afterwards.
    QPushButton* yes = dialog.addButton(QStringLiteral("Go ahead"), QDialogButtonBox::YesRole);
    QPushButton* no = dialog.addButton(QStringLiteral("Leave it"), QDialogButtonBox::NoRole);
    dialog.addButton(QStringLiteral("Stop"), QDialogButtonBox::RejectRole);
    QVERIFY(yes && no);
    QCOMPARE(yes->text(), QStringLiteral("Go ahead"));
    // The buttons go into the dialog's own button box, three in all.
    QCOMPARE(dialog.buttonBox->buttons().count(), 3);
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));

    ModalAnswer answers;
    answers.next(reply(press));
    QCOMPARE(dialog.exec(), result);
    // The armed answer finds the message dialog itself as the modal, not a box opened from it.
    QCOMPARE(answers.shown, QStringList{"MessageDlg"});
}

// ---- AboutDlg ----------------------------------------------------------------

void TstDialogs::aboutLayout()
{
    QWidget parent;
    AboutDlg about(&parent);
    about.show();

    // The icon must be set and be exactly 128 by 128, and its label at least as wide, so the
    // pixmap is not cropped.
    QVERIFY(!about.iconLabel->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(about.iconLabel->pixmap(Qt::ReturnByValue).size(), QSize(128, 128));
    QVERIFY(about.iconLabel->width() >= 128);

    // The icon stands left of every text, OK at the bottom right.
    const QRect icon = about.iconLabel->geometry();
    // Starting from the icon's bottom makes the OK check below cover the icon as well as the three
    // texts.
    int textsBottom = icon.bottom();
    for (const QLabel* text : {about.titleLabel, about.webLabel, about.supportLabel}) {
        // Each text must start to the right of the icon's right edge; the failure message names
        // the text that does not.
        QVERIFY2(icon.right() < text->geometry().left(), qPrintable(text->text()));
        textsBottom = std::max(textsBottom, text->geometry().bottom());
    }
    QVERIFY(about.titleLabel->y() < about.webLabel->y());
    QVERIFY(about.webLabel->y() < about.supportLabel->y());
    const QRect ok = about.okButton->geometry();
    QVERIFY(ok.top() > textsBottom);
    // OK's right edge meets the layout's contents edge, so it sits flush right with the layout
    // margins.
    QCOMPARE(ok.right(), about.layout()->contentsRect().right());
    QVERIFY(ok.left() > about.supportLabel->geometry().left());
}

void TstDialogs::aboutTexts()
{
    QWidget parent;
    AboutDlg about(&parent);

    QVERIFY(Qt::mightBeRichText(about.titleLabel->text()));
    // TESSALY_VERSION is pasted into the literal by the preprocessor, so it has to expand to a
    // string literal.
    QVERIFY2(about.titleLabel->text().startsWith(QLatin1String("<b>Tessaly " TESSALY_VERSION "</b>")),
             qPrintable(about.titleLabel->text()));
    QCOMPARE(about.okButton->text(), QStringLiteral("OK"));

    QString plain;
    QVector<Link> links = linksOf(about.webLabel, &plain);
    // ProductLinks::Web and Support are Latin-1 strings; each anchor's text and target must both
    // equal them exactly.
    const QString web = QString::fromLatin1(ProductLinks::Web);
    // Four non-breaking spaces part "Web:" from the address, while "Support:" is followed by one
    // ordinary space; only raw text keeps them apart.
    QCOMPARE(plain, QStringLiteral("Web:") + QString(4, QChar(0x00A0)) + web);
    QCOMPARE(links.count(), 1);
    QCOMPARE(links[0].text, web);
    QCOMPARE(links[0].href, web);
    // Both anchors are drawn in the same explicit colour set in the markup.
    QCOMPARE(links[0].colour, QColor(0x30, 0x7A, 0xD3));

    links = linksOf(about.supportLabel, &plain);
    const QString support = QString::fromLatin1(ProductLinks::Support);
    QCOMPARE(plain, QStringLiteral("Support: ") + support);
    QCOMPARE(links.count(), 1);
    QCOMPARE(links[0].text, support);
    QCOMPARE(links[0].href, support);
    QCOMPARE(links[0].colour, QColor(0x30, 0x7A, 0xD3));
}

void TstDialogs::aboutOkHidesOnly()
{
    QWidget parent;
    // QPointer turns null if the dialog is deleted, which is what the check after the click
    // depends on.
    QPointer<AboutDlg> about = new AboutDlg(&parent);
    about->show();
    QVERIFY(about->isVisible());

    QTest::mouseClick(about->okButton, Qt::LeftButton);
    // Flushes any deleteLater the OK click queued, so a dialog deleted on OK would show as a null
    // pointer here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(about);
    QVERIFY(about->isHidden());

    // Showing it again must work, since the same object is reused rather than built anew.
    about->show();
    QVERIFY(about->isVisible());
}

void TstDialogs::aboutLinksOpenInBrowser()
{
    // QDesktopServices sends https URLs it is asked to open to this object's openUrl slot instead
    // of a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
    openedUrls.clear();
    {
        QWidget parent;
        AboutDlg about(&parent);
        about.show();
        // Each label must both open external links by itself and let the mouse reach them.
        for (QLabel* label : {about.webLabel, about.supportLabel}) {
            QVERIFY(label->openExternalLinks());
            QVERIFY(label->textInteractionFlags() & Qt::LinksAccessibleByMouse);
            // Tab reaches the link, Return follows it, as a click would.
            label->setFocus();
            QTest::keyClick(label, Qt::Key_Tab);
            QTest::keyClick(label, Qt::Key_Return);
        }
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Both links are followed, web first, then support, each exactly once.
    QCOMPARE(openedUrls, (QList<QUrl>{QUrl(QString::fromLatin1(ProductLinks::Web)),
                                      QUrl(QString::fromLatin1(ProductLinks::Support))}));
}

// ---- the file dialogs in the program's dark style ---------------------------

void TstDialogs::fileDialogReadableInTheStyle_data()
{
    // The rows run the same check on two views of the file dialog, found by object name.
    QTest::addColumn<QString>("view"); // the object name of the dialog's view
    QTest::newRow("folder contents") << QStringLiteral("treeView");
    QTest::newRow("side bar") << QStringLiteral("sidebar");
}

void TstDialogs::fileDialogReadableInTheStyle()
{
    QFETCH(QString, view);

    // The program's style sheet is read from the resources; without it the dialog would show the
    // default style.
    QFile css(QStringLiteral(":/style.css"));
    QVERIFY(css.open(QIODevice::ReadOnly));
    QTemporaryDir folder;
    QFile photo(folder.filePath(QStringLiteral("photo.jpg")));
    // One empty file gives the folder contents a first row to measure; its contents do not matter.
    QVERIFY(photo.open(QIODevice::WriteOnly));
    photo.close();

    // The dialog the toolkit offers where the desktop has none of its own.
    QFileDialog dialog(nullptr, QStringLiteral("Add"), folder.path());
    // Only the toolkit's own widget dialog has child views that findChild can reach and grab.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setStyleSheet(QString::fromUtf8(css.readAll()));
    // A fixed size leaves room below the rows, where the ground sample is taken.
    dialog.resize(700, 400);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* shown = dialog.findChild<QAbstractItemView*>(view);
    QVERIFY(shown);
    // The view's model fills its rows asynchronously, so the test polls until the first row
    // exists.
    QTRY_VERIFY(shown->model()->rowCount(shown->rootIndex()) > 0);

    // The first row's text against the view's ground, by the contrast ratio
    // of their luminances (4.5 is what body text needs).
    const QImage shot = shown->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Each channel is linearised and weighted into a relative luminance between 0 (black) and 1
    // (white).
    const auto luminance = [](QRgb rgb) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
    };
    // The ground is sampled three pixels in from the viewport's bottom-right corner, away from any
    // row.
    const double ground = luminance(shot.pixel(shot.width() - 3, shot.height() - 3));
    const QRect firstRow = shown->visualRect(shown->model()->index(0, 0, shown->rootIndex()));
    // 1 is the ratio of a colour against itself; the loop keeps the highest ratio of any pixel in
    // the first row, so black on white would give (1 + 0.05) / (0 + 0.05) = 21.
    double best = 1;
    // The row rectangle is clipped to the grabbed image so pixel() never reads outside it.
    for (int y = firstRow.top(); y <= firstRow.bottom() && y < shot.height(); ++y)
        for (int x = firstRow.left(); x <= firstRow.right() && x < shot.width(); ++x) {
            const double ink = luminance(shot.pixel(x, y));
            best = qMax(best, (qMax(ink, ground) + 0.05) / (qMin(ink, ground) + 0.05));
        }
    // The failure message carries the ratio found.
    QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
    // Dark, as the rest of the program.
    QVERIFY2(ground < 0.1, qPrintable(QString::number(ground)));
}

QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
