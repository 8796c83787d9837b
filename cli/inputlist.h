#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tessaly {

/**
 * The paths named by a list file: one per line, or with @p nulSeparated
 * each ended by a NUL byte (as `find -print0` writes them, so that a name
 * may hold a line break). "-" reads standard input. Empty entries are
 * skipped; nothing else is changed, spaces and carriage returns included.
 * Returns false, with @p error saying why, when the file cannot be read.
 */
bool readPathList(const QString& file, bool nulSeparated, QStringList& paths, QString& error);

/// Part @p index (1 to @p count) of a list split into @p count parts.
struct Shard {
    int index = 1;
    int count = 1;

    /// Whether item @p item (from 0) of the sorted list is in this part:
    /// every count-th item, starting at index - 1, so that the parts of all
    /// indexes together hold every item exactly once.
    bool holds(int item) const { return item % count == index - 1; }
};

/// "K/N" with whole numbers 1 <= K <= N; nothing for any other text.
std::optional<Shard> parseShard(const QString& text);

} // namespace tessaly
