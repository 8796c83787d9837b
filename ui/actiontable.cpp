/*
 * Holds the non-template helpers of the action table: building icons from resource pictures, and
 * keeping an action's shortcuts and tool tip in step.
 */
#include "ui/actiontable.h"

#include <QList>

namespace ActionTable {

QIcon icon(const char* name, bool withDisabled)
{
    QIcon result(QStringLiteral(":/img/%1.svg").arg(QLatin1String(name)));
    // Only the Disabled mode gets its own picture; every other mode uses the normal one.
    if (withDisabled)
        result.addFile(QStringLiteral(":/img/%1-disabled.svg").arg(QLatin1String(name)), QSize(),
                       QIcon::Disabled);
    return result;
}

void addShortcut(QAction* action, const QKeySequence& key)
{
    QList<QKeySequence> keys = action->shortcuts();
    // The check means a second call with the same key leaves a single copy of it.
    if (!keys.contains(key)) {
        keys << key;
        action->setShortcuts(keys);
    }
}

void showShortcutInToolTip(QAction* action)
{
    const QList<QKeySequence> keys = action->shortcuts();
    // With no shortcut, the tool tip is left as it is.
    if (keys.isEmpty())
        return;
    QString text = action->text();
    // Removes mnemonic ampersands, so "&Marker" shows as "Marker".
    text.remove(QLatin1Char('&'));
    action->setToolTip(QStringLiteral("%1 (%2)").arg(
        text, keys.first().toString(QKeySequence::NativeText)));
}

} // namespace ActionTable
