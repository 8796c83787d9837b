#pragma once

#include <QByteArray>
#include <QString>

namespace tessaly {

/**
 * @brief Replaces the file at @p path by @p bytes, whole or not at all.
 *
 * The bytes go to a temporary file beside the destination, which is renamed
 * over it only when every byte is written: an existing file is never left
 * truncated and no temporary file stays behind. A symbolic link is followed
 * to its target. Before it takes its place, the new file is given the owner,
 * permissions, extended attributes and ACL of the file it replaces, or else
 * of @p attributesFrom (its source photo) when that is not empty.
 *
 * Safe to call on several threads at once for different paths.
 * @param error receives why the file could not be written.
 * @return true when the file was written whole.
 */
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                         const QString& attributesFrom = QString());

} // namespace tessaly
