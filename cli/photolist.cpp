#include "cli/photolist.h"

#include "app/imagefolder.h"

#include <QFile>
#include <QHash>
#include <QPair>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace tessaly {

namespace {

using IdentityKey = QPair<quint64, quint64>;

IdentityKey keyOf(const FileIdentity& identity)
{
    return {static_cast<quint64>(identity.device), static_cast<quint64>(identity.inode)};
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why a file or folder given by name cannot be found, for the user.
QString missing(const QString& path, int error)
{
    if (error != ENOENT)
        return QStringLiteral("cannot read %1: %2").arg(path, systemError(error));
    QString text = QStringLiteral("no such file or folder: %1").arg(path);
    // Bytes that are no text in the locale's encoding reach the program as
    // replacement characters, so the name cannot be found again.
    if (path.contains(QChar::ReplacementCharacter))
        text += QStringLiteral(" (is its name valid in the locale's encoding?)");
    return text;
}

QString overwriteRefusal(const QString& outputDir, const QString& what)
{
    return QStringLiteral("--output-dir %1 %2: its photos would be written over "
                          "(--mode overwrite does that, if it is meant)")
        .arg(outputDir, what);
}

} // namespace

PhotoList collectPhotos(const PhotoRequest& request)
{
    PhotoList list;

    // Reading a pipe or a device would wait, or never end: refuse it now.
    struct stat info = {};
    std::optional<FileIdentity> mask;
    if (::stat(QFile::encodeName(request.maskPath).constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            list.error = QStringLiteral("cannot read the mask %1: not a regular file")
                             .arg(request.maskPath);
            return list;
        }
        mask = FileIdentity{info.st_dev, info.st_ino};
    }
    const bool intoFolder = request.mode == IntoFolder;
    const std::optional<FileIdentity> outputFolder =
        intoFolder ? fileIdentity(request.outputDir) : std::nullopt;

    QHash<QString, std::optional<FileIdentity>> folders; // of photos given, as written
    QHash<IdentityKey, QString> scanned; // folders given, by identity: as first given
    QStringList found;
    QStringList foundBelow; // one per found path: where it goes below the output folder
    for (const QString& input : request.inputs) {
        if (::stat(QFile::encodeName(input).constData(), &info) != 0) {
            list.error = missing(input, errno);
            return list;
        }
        const FileIdentity identity{info.st_dev, info.st_ino};
        if (S_ISDIR(info.st_mode)) {
            const QString folder = input.size() > 1 && input.endsWith(QLatin1Char('/'))
                ? input.chopped(1) : input;
            if (outputFolder && *outputFolder == identity) {
                list.error = overwriteRefusal(request.outputDir,
                                              QStringLiteral("is the input folder %1").arg(input));
                return list;
            }
            // A folder given twice is scanned once (its photos would
            // otherwise each be named as taken once).
            const auto first = scanned.constFind(keyOf(identity));
            if (first != scanned.constEnd()) {
                list.notes << input + QStringLiteral(": the same folder as %1, taken once")
                                          .arg(*first);
                continue;
            }
            scanned.insert(keyOf(identity), input);
            FolderScanOptions options;
            options.withSubfolders = request.recursive;
            options.leaveOut = outputFolder;
            const FolderScan scan = scanFolder(folder, options);
            found << scan.images;
            foundBelow << scan.subPaths;
            list.problems << scan.problems;
            if (!scan.leftOut.isEmpty())
                list.notes << scan.leftOut + QStringLiteral(": the output folder, not read as input");
        } else if (S_ISREG(info.st_mode)) {
            // Its folder, as written: resolving it through the working
            // folder for each of thousands of photos given would be slow.
            const int slash = input.lastIndexOf(QLatin1Char('/'));
            const QString folder = slash < 0 ? QStringLiteral(".") : input.left(std::max(slash, 1));
            auto known = folders.constFind(folder);
            if (known == folders.constEnd())
                known = folders.insert(folder, fileIdentity(folder));
            if (outputFolder && *known == outputFolder) {
                list.error = overwriteRefusal(request.outputDir,
                                              QStringLiteral("holds the photo %1").arg(input));
                return list;
            }
            found << input;
            foundBelow << input.mid(slash + 1);
        } else {
            list.error = QStringLiteral("%1 is not a regular file").arg(input);
            return list;
        }
    }

    // Each file once, by identity; the mask never.
    QHash<IdentityKey, int> firstOf;
    firstOf.reserve(found.size());
    QStringList below;
    for (int i = 0; i < found.size(); ++i) {
        const QString& path = found.at(i);
        if (const std::optional<FileIdentity> identity = fileIdentity(path)) {
            if (mask && *identity == *mask) {
                list.notes << path + QStringLiteral(": the mask, not taken as a photo");
                continue;
            }
            const auto first = firstOf.constFind(keyOf(*identity));
            if (first != firstOf.constEnd()) {
                list.notes << path + QStringLiteral(": the same file as %1, taken once")
                                         .arg(list.paths.at(*first));
                continue;
            }
            firstOf.insert(keyOf(*identity), static_cast<int>(list.paths.size()));
        }
        list.paths << path;
        below << foundBelow.at(i);
    }
    if (list.paths.isEmpty()) {
        list.error = QStringLiteral("no photo found in the folders given");
        return list;
    }

    if (request.sorted) {
        // Outputs are planned after sorting: a numbered name then falls to
        // the same photo whatever order the list came in.
        std::vector<int> order(static_cast<std::size_t>(list.paths.size()));
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        std::sort(order.begin(), order.end(), [&list](int a, int b) {
            return list.paths.at(a) < list.paths.at(b);
        });
        QStringList paths;
        QStringList subPaths;
        for (const int i : order) {
            paths << list.paths.at(i);
            subPaths << below.at(i);
        }
        list.paths = paths;
        below = subPaths;
    }
    list.outputs = planOutputPaths(list.paths, request.mode, request.outputDir,
                                   intoFolder ? below : QStringList());
    if (mask) {
        for (int i = 0; i < list.outputs.size(); ++i) {
            if (fileIdentity(list.outputs.at(i)) == mask) {
                list.error = QStringLiteral("the result of %1 would be written over the mask %2")
                                 .arg(list.paths.at(i), request.maskPath);
                return list;
            }
        }
    }
    return list;
}

} // namespace tessaly
