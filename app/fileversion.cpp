/*
 * Fills a FileVersion from stat of a path or fstat of an open descriptor, and compares two
 * versions field by field; when the file cannot be looked at, the result is a default version
 * whose known is false.
 */
#include "app/fileversion.h"

#include <QFile>

#include <sys/stat.h>

namespace tessaly {

namespace {

FileVersion versionOf(const struct stat& info)
{
    FileVersion version;
    version.known = true;
    version.device = static_cast<std::uint64_t>(info.st_dev);
    version.inode = static_cast<std::uint64_t>(info.st_ino);
    version.size = static_cast<std::int64_t>(info.st_size);
    // Seconds and nanoseconds become one count; 2 s and 5 ns give 2000000005.
    version.modifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    version.changedNs = std::int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return version;
}

} // namespace

bool FileVersion::sameAs(const FileVersion& other) const
{
    // An unknown version matches none, not even another unknown one.
    return known && other.known && device == other.device && inode == other.inode
        && size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

FileVersion fileVersionOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return FileVersion();
    return versionOf(info);
}

FileVersion fileVersionOfDescriptor(int descriptor)
{
    struct stat info = {};
    // A negative descriptor never reaches fstat.
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        return FileVersion();
    return versionOf(info);
}

} // namespace tessaly
