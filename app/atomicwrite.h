#pragma once

#include "app/trash.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tessaly {

/// What a writeFileAtomically() call wrote, as a WriteRecorder hears of it.
struct WrittenFile {
    QString path;           ///< the file written (a link's target)
    qint64 size = -1;       ///< its size in bytes; -1 when nothing was written
    QDateTime modified;     ///< its modification time once in place
    QByteArray sha256;      ///< the SHA-256 of its bytes (raw)
    /// The file it replaced, when a recorder asked for it to be kept in the
    /// Trash; empty when nothing was replaced or kept.
    TrashedFile replaced;
    qint64 replacedSize = -1; ///< the size of the file replaced, when kept
};

/**
 * While it lives, the writeFileAtomically() calls of the thread that made it
 * tell it what they wrote, and, when made with @p keepReplaced, keep the file
 * each replaces in the desktop Trash: the new file is written whole first,
 * then the old one gets a second name in the Trash (Trash::linkIn()), and
 * only then is the new file renamed over it. At no moment is the path left
 * without one of the two, and the old file is never lost: if the Trash cannot
 * take it, nothing is replaced and the write fails, saying why.
 *
 * Recorders nest; the innermost hears. Make it and let it die on one thread.
 */
class WriteRecorder {
public:
    explicit WriteRecorder(bool keepReplaced);
    ~WriteRecorder();

    WriteRecorder(const WriteRecorder&) = delete;
    WriteRecorder& operator=(const WriteRecorder&) = delete;

    bool keepsReplaced() const { return keepReplaced_; }
    /// The last file written while it lived.
    const WrittenFile& written() const { return written_; }

private:
    friend bool writeFileAtomically(const QString&, const QByteArray&, QString*,
                                    const QString&);
    static WriteRecorder* current();

    const bool keepReplaced_;
    WriteRecorder* const outer_;
    WrittenFile written_;
};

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
 * A WriteRecorder made on the calling thread hears what was written, and may
 * have the replaced file kept in the Trash.
 *
 * Safe to call on several threads at once for different paths.
 * @param error receives why the file could not be written.
 * @return true when the file was written whole.
 */
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                         const QString& attributesFrom = QString());

} // namespace tessaly
