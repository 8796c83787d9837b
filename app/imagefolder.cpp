#include "app/imagefolder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace tessaly {

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    struct stat info = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

QStringList imageNamePatterns()
{
    return {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
            QStringLiteral("*.tiff"), QStringLiteral("*.tif"), QStringLiteral("*.bmp")};
}

namespace {

// Whether a file name, as the bytes the folder holds, matches one of the
// image name patterns. The patterns are "*" and an ASCII suffix, so the
// bytes are compared directly, whatever the name's encoding.
bool isImageName(const QByteArray& name)
{
    static const QByteArrayList suffixes = [] {
        QByteArrayList list;
        for (const QString& pattern : imageNamePatterns())
            list << pattern.mid(1).toLatin1();
        return list;
    }();
    for (const QByteArray& suffix : suffixes) {
        if (name.size() >= suffix.size()
            && qstrnicmp(name.constData() + name.size() - suffix.size(), suffix.constData(),
                         static_cast<uint>(suffix.size()))
                   == 0)
            return true;
    }
    return false;
}

// A name for the user: as decoded, or, when its bytes are no text in the
// locale's encoding, with every byte outside printable ASCII as \xNN.
QString shownName(const QByteArray& name, const QString& decoded, bool valid)
{
    if (valid)
        return decoded;
    QString shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F)
            shown += QLatin1Char(c);
        else
            shown += QString::asprintf("\\x%02X", static_cast<unsigned>(byte));
    }
    return shown;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString tooLong()
{
    return QStringLiteral("the path is longer than the system's limit of %1 bytes").arg(PATH_MAX);
}

struct Entry {
    QString name;
    QString sortKey; // the name in lower case
    QByteArray bytes;
};

void sortByName(std::vector<Entry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int byKey = a.sortKey.compare(b.sortKey);
        return byKey != 0 ? byKey < 0 : a.name < b.name;
    });
}

/**
 * Walks a folder tree depth first with the system's directory calls, which
 * hand over names as bytes: a name that is no text in the locale's encoding,
 * which could not be opened again by its decoded name, is seen and reported
 * instead of being lost. Folders are read whole and closed before their
 * subfolders are walked, so the open folders never pile up.
 */
class FolderWalk {
public:
    FolderWalk(const FolderScanOptions& options, FolderScan& scan)
        : options_(options)
        , scan_(scan)
    {
    }

    // @p path: the folder as bytes; @p shown: as the user reads it;
    // @p below: its path below the scanned folder, empty for that one.
    void walk(const QByteArray& path, const QString& shown, const QString& below)
    {
        if (path.size() >= PATH_MAX) {
            problem(shown, tooLong());
            return;
        }
        DIR* dir = ::opendir(path.constData());
        if (!dir) {
            problem(shown, systemError(errno));
            return;
        }
        struct stat info = {};
        if (::fstat(::dirfd(dir), &info) == 0) {
            const FileIdentity identity{info.st_dev, info.st_ino};
            // A folder reached again through a link (a link to a parent
            // would otherwise be walked until the path grows too long).
            if (!seen_.insert({identity.device, identity.inode}).second) {
                ::closedir(dir);
                return;
            }
            if (options_.leaveOut && *options_.leaveOut == identity) {
                if (scan_.leftOut.isEmpty())
                    scan_.leftOut = shown;
                ::closedir(dir);
                return;
            }
        }

        std::vector<Entry> files;
        std::vector<Entry> folders;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    problem(shown, systemError(errno));
                break;
            }
            const QByteArray name(entry->d_name);
            if (name.startsWith('.')) // hidden, or the folder itself or its parent
                continue;
            const QByteArray childPath = path + '/' + name;
            bool isFile = entry->d_type == DT_REG;
            bool isFolder = entry->d_type == DT_DIR;
            bool isOther = !isFile && !isFolder && entry->d_type != DT_LNK
                        && entry->d_type != DT_UNKNOWN;
            const bool imageName = isImageName(name);
            if (!imageName && !options_.withSubfolders)
                continue;
            const QString decoded = QFile::decodeName(name);
            const bool valid = QFile::encodeName(decoded) == name;
            const QString childShown =
                shown + QDir::separator() + shownName(name, decoded, valid);
            if (!isFile && !isFolder && !isOther) {
                // A link, or a file system that does not tell: follow it.
                struct stat target = {};
                if (::stat(childPath.constData(), &target) != 0) {
                    if (imageName)
                        problem(childShown, systemError(errno));
                    continue;
                }
                isFile = S_ISREG(target.st_mode);
                isFolder = S_ISDIR(target.st_mode);
                isOther = !isFile && !isFolder;
            }
            if (isFolder ? !options_.withSubfolders : !imageName)
                continue;

            if (isOther) {
                problem(childShown, QStringLiteral("not a regular file"));
            } else if (!valid) {
                problem(childShown, QStringLiteral("the name is not valid in the locale's "
                                                   "encoding"));
            } else if (isFile && childPath.size() >= PATH_MAX) {
                problem(childShown, tooLong());
            } else {
                (isFile ? files : folders).push_back({decoded, decoded.toLower(), name});
            }
        }
        ::closedir(dir);

        sortByName(files);
        const QString prefix = below.isEmpty() ? QString() : below + QDir::separator();
        for (const Entry& file : files) {
            scan_.images << shown + QDir::separator() + file.name;
            scan_.subPaths << prefix + file.name;
        }
        files = {};
        sortByName(folders);
        for (const Entry& folder : folders)
            walk(path + '/' + folder.bytes, shown + QDir::separator() + folder.name,
                 prefix + folder.name);
    }

private:
    void problem(const QString& path, const QString& why)
    {
        scan_.problems << path + QStringLiteral(": ") + why;
    }

    const FolderScanOptions& options_;
    FolderScan& scan_;
    std::set<std::pair<dev_t, ino_t>> seen_;
};

} // namespace

FolderScan scanFolder(const QString& folder, const FolderScanOptions& options)
{
    FolderScan scan;
    if (folder.isEmpty())
        return scan;
    FolderWalk walk(options, scan);
    walk.walk(QFile::encodeName(folder), folder, QString());
    return scan;
}

QStringList imagesInFolder(const QString& folder)
{
    return scanFolder(folder).images;
}

QStringList imagesInFolderTree(const QString& folder)
{
    FolderScanOptions options;
    options.withSubfolders = true;
    return scanFolder(folder, options).images;
}

} // namespace tessaly
