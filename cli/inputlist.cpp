/*
 * Reads the inputs a --files-from list names and parses --shard text. Both report bad input to the
 * caller, through a false result with a message or through an empty optional, rather than ending
 * the program.
 */
#include "cli/inputlist.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdio>

namespace tessaly {

bool readPathList(const QString& file, bool nulSeparated, QStringList& paths, QString& error)
{
    QFile list;
    const bool standardInput = file == QLatin1String("-");
    // Standard input is wrapped as an open stream. For a file, the comma expression sets the name
    // before opening.
    const bool opened = standardInput ? list.open(stdin, QIODevice::ReadOnly)
                                      : (list.setFileName(file), list.open(QIODevice::ReadOnly));
    if (!opened) {
        error = QStringLiteral("cannot read the list %1: %2").arg(file, list.errorString());
        return false;
    }
    const QByteArray contents = list.readAll();
    // A read error after a good open is reported the same way, so no partial list is returned.
    if (list.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read the list %1: %2").arg(file, list.errorString());
        return false;
    }
    // A trailing separator or blank lines give empty entries, and these are dropped. decodeName
    // turns the bytes into a path in the local file-name encoding.
    for (const QByteArray& entry : contents.split(nulSeparated ? '\0' : '\n')) {
        if (!entry.isEmpty())
            paths << QFile::decodeName(entry);
    }
    return true;
}

std::optional<Shard> parseShard(const QString& text)
{
    // Digits only: no sign, space or other spelling of a number.
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,9}/[0-9]{1,9}$"));
    // At most nine digits per side keeps both numbers within int range. For example, "3/4" gives
    // index 3 of 4, while "0/4" and "5/4" pass this form but fail the range check below.
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const int slash = text.indexOf(QLatin1Char('/'));
    bool indexOk = false;
    bool countOk = false;
    Shard shard;
    shard.index = text.left(slash).toInt(&indexOk);
    shard.count = text.mid(slash + 1).toInt(&countOk);
    if (!indexOk || !countOk || shard.count < 1 || shard.index < 1 || shard.index > shard.count)
        return std::nullopt;
    return shard;
}

} // namespace tessaly
