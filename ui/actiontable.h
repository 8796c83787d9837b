#pragma once

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <vector>

/**
 * A window's actions written as a table, one row per action, and the one
 * helper that makes them and places them in menus and tool bars in table
 * order. Texts are QT_TRANSLATE_NOOP literals, translated when the action is
 * made in the context the window gives. GUI thread.
 */
namespace ActionTable {

enum Flag {
    Disabled = 1,        ///< disabled at start
    Checkable = 2,
    DisabledIcon = 4,    ///< a "-disabled" picture for the disabled state
    IconText = 8,        ///< its icon text is its text
    TextBesideIcon = 16, ///< its tool button shows the text beside the icon
    SeparatorBefore = 32 ///< a separator before it in its menus
};

/// One action of @p Owner, a window holding a QAction* member for it.
template <class Owner>
struct Row {
    QAction* Owner::*member;
    const char* text;
    const char* statusTip;
    const char* icon; ///< a name under :/img/ without ".svg"; nullptr: none
    int flags;        ///< Flag values
    int places;       ///< bits of the menus and tool bars that show it, the owner's own
    QKeySequence::StandardKey standardKey;
    const char* buttonName;  ///< the object name of its tool button, or nullptr
    void (Owner::*slot)();   ///< run by triggered(); nullptr: wired apart
};

/// The icon :/img/NAME.svg, with :/img/NAME-disabled.svg for the disabled
/// state when @p withDisabled.
QIcon icon(const char* name, bool withDisabled);

/// Adds @p key to @p action's shortcuts unless it is one of them already.
void addShortcut(QAction* action, const QKeySequence& key);
/// Makes @p action's tool tip its text followed by its first shortcut, such as
/// "Marker (B)", so that tool buttons show their keys as menus do.
void showShortcutInToolTip(QAction* action);

/// Gives @p action the row's icon, status tip, shortcuts and states, and
/// connects its triggered() to @p receiver's slot. @p text is the row's text
/// translated; @p statusTip likewise.
template <class Owner>
void setUp(QAction* action, const Row<Owner>& row, const QString& text, const QString& statusTip,
           Owner* receiver)
{
    if (row.icon)
        action->setIcon(icon(row.icon, row.flags & DisabledIcon));
    action->setStatusTip(statusTip);
    if (row.flags & IconText)
        action->setIconText(text);
    if (row.standardKey != QKeySequence::UnknownKey)
        action->setShortcuts(row.standardKey);
    action->setCheckable(row.flags & Checkable);
    if (row.flags & Disabled)
        action->setEnabled(false);
    if (row.slot)
        QObject::connect(action, &QAction::triggered, receiver, row.slot);
}

/// Adds the actions of @p rows shown at @p place to @p menu, in table order.
template <class Owner>
void place(const Owner* owner, const std::vector<Row<Owner>>& rows, int place, QMenu* menu)
{
    for (const Row<Owner>& row : rows) {
        if (!(row.places & place))
            continue;
        if ((row.flags & SeparatorBefore) && !menu->isEmpty())
            menu->addSeparator();
        menu->addAction(owner->*row.member);
    }
}

/// The same for a tool bar, naming and styling the tool buttons.
template <class Owner>
void place(const Owner* owner, const std::vector<Row<Owner>>& rows, int place, QToolBar* bar)
{
    for (const Row<Owner>& row : rows) {
        if (!(row.places & place))
            continue;
        QAction* action = owner->*row.member;
        bar->addAction(action);
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        if (row.buttonName)
            button->setObjectName(QLatin1String(row.buttonName));
        if (row.flags & TextBesideIcon)
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
}

} // namespace ActionTable
