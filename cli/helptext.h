#pragma once

#include <QPair>
#include <QString>
#include <QStringList>

namespace tessaly {

/// A heading of the help and the long names of the options under it.
using HelpGroup = QPair<QString, QStringList>;

/**
 * @p help, as QCommandLineParser::helpText() writes it, with its options
 * under the headings of @p groups in their order, and those no group names
 * under "Other options:" at the end. The usage, the description and the
 * arguments stay as they were. Each option keeps its own lines, so a new
 * option shows even before it is given a group.
 */
QString groupedHelp(const QString& help, const QList<HelpGroup>& groups);

} // namespace tessaly
