// Answers the modal dialogs and pop-up menus a test step opens, from inside
// the event loop that runs them. Shared by the window and dialog suites.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>

/**
 * Two ways to answer:
 * - next(): the pop-up or modal widget that is open at the next pass of the
 *   event loop, that is the one the next step opens. A step that opens
 *   nothing leaves the answer pending until that pass, which finds nothing.
 * - the constructor with a test (or whenShown()): the first modal widget the
 *   test accepts, looked for every 10 ms until it is there, for widgets that
 *   come up later (after a worker, inside another dialog).
 * Lives on the test's stack; going out of scope stops the looking.
 */
class ModalAnswer : public QObject {
public:
    ModalAnswer() = default;

    ModalAnswer(std::function<bool(QWidget*)> accepts, std::function<void(QWidget*)> act)
        : accepts_(std::move(accepts))
        , act_(std::move(act))
    {
        lookLater();
    }

    void next(std::function<void(QWidget*)> answer)
    {
        QTimer::singleShot(0, this, [this, answer] {
            QWidget* open = QApplication::activePopupWidget();
            if (!open)
                open = QApplication::activeModalWidget();
            if (!open)
                return;
            record(open);
            answer(open);
        });
    }

    /// Lets a pending answer run when the step opened nothing.
    void settle() { QCoreApplication::processEvents(); }

    /// Something has been answered.
    bool answered() const { return !shown.isEmpty(); }

    QStringList shown; ///< class names of the widgets answered, in order
    // Of the last widget answered: its title and, for a QMessageBox, its
    // text, default button and buttons.
    QString title;
    QString text;
    QString defaultButton;
    QStringList buttons;

private:
    void record(QWidget* open)
    {
        shown << QString::fromLatin1(open->metaObject()->className());
        title = open->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(open)) {
            text = box->text();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            buttons.clear();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
        }
    }

    void lookLater()
    {
        QTimer::singleShot(10, this, [this] { look(); });
    }

    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !accepts_(modal)) {
            lookLater();
            return;
        }
        record(modal);
        act_(modal); // may run a nested modal loop of its own
    }

    std::function<bool(QWidget*)> accepts_;
    std::function<void(QWidget*)> act_;
};

/// Answers the next modal T, once @p ready (when given) agrees, with @p act.
template <typename T>
std::unique_ptr<ModalAnswer> whenShown(std::function<void(T*)> act,
                                       std::function<bool(T*)> ready = {})
{
    return std::make_unique<ModalAnswer>(
        [ready](QWidget* widget) {
            T* dialog = qobject_cast<T*>(widget);
            return dialog && (!ready || ready(dialog));
        },
        [act](QWidget* widget) { act(qobject_cast<T*>(widget)); });
}

/// Clicks the push button of @p dialog whose text is @p text; fails without one.
inline void clickButton(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button \"%1\"").arg(text)));
}
