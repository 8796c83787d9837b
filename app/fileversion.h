#pragma once

#include <QString>

#include <cstdint>

namespace tessaly {

/**
 * @brief Which file a path named, and which version of its content, when it
 * was looked at: device and inode, size, and the times of the last change
 * of its content (mtime) and of the file itself (ctime), to the nanosecond.
 *
 * Two equal versions are taken to be the same bytes. A rewrite in place
 * changes the ctime even when it keeps the size and puts the mtime back;
 * a file renamed over the path changes the inode.
 */
struct FileVersion {
    bool known = false; ///< false: the file could not be looked at, or changed meanwhile
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; ///< mtime, nanoseconds since the epoch
    std::int64_t changedNs = 0;  ///< ctime, nanoseconds since the epoch

    /// Both known and equal in every field.
    bool sameAs(const FileVersion& other) const;
};

/// The version of the file at @p path now; not known when it cannot be
/// looked at (missing, no permission).
FileVersion fileVersionOf(const QString& path);

/// The version of the open file @p descriptor now.
FileVersion fileVersionOfDescriptor(int descriptor);

} // namespace tessaly
