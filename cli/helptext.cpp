#include "cli/helptext.h"

#include <QRegularExpression>

#include <vector>

namespace tessaly {

namespace {

struct Entry {
    QString name;  // the long name, without dashes
    QString lines; // as the parser wrote them, with their line ends
};

} // namespace

QString groupedHelp(const QString& help, const QList<HelpGroup>& groups)
{
    const QStringList lines = help.split(QLatin1Char('\n'));
    const int optionsAt = static_cast<int>(lines.indexOf(QStringLiteral("Options:")));
    if (optionsAt < 0)
        return help;
    QString head;
    for (int i = 0; i < optionsAt; ++i)
        head += lines.at(i) + QLatin1Char('\n');

    // An option's first line starts with two spaces and a dash; the lines
    // that continue its description are indented further.
    static const QRegularExpression longName(QStringLiteral("^  (?:-\\w, )?--([\\w-]+)"));
    std::vector<Entry> entries;
    int i = optionsAt + 1;
    for (; i < lines.size() && !lines.at(i).isEmpty(); ++i) {
        const QRegularExpressionMatch match = longName.match(lines.at(i));
        if (match.hasMatch())
            entries.push_back({match.captured(1), QString()});
        if (!entries.empty())
            entries.back().lines += lines.at(i) + QLatin1Char('\n');
    }
    QString tail;
    if (i < lines.size())
        ++i; // the blank line after the options
    for (; i < lines.size(); ++i)
        tail += lines.at(i) + (i + 1 < lines.size() ? QStringLiteral("\n") : QString());

    QString out = head;
    std::vector<bool> shown(entries.size(), false);
    const auto section = [&](const QString& heading, const QStringList& names) {
        QString body;
        for (const QString& name : names) {
            for (std::size_t e = 0; e < entries.size(); ++e) {
                if (!shown[e] && entries[e].name == name) {
                    body += entries[e].lines;
                    shown[e] = true;
                }
            }
        }
        if (!body.isEmpty())
            out += heading + QLatin1Char('\n') + body + QLatin1Char('\n');
    };
    for (const HelpGroup& group : groups)
        section(group.first, group.second);
    QStringList rest;
    for (std::size_t e = 0; e < entries.size(); ++e)
        if (!shown[e])
            rest << entries[e].name;
    section(QStringLiteral("Other options:"), rest);
    return out + tail;
}

} // namespace tessaly
