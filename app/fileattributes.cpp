#include "app/fileattributes.h"

#include <QFile>
#include <QStringList>

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tessaly {

namespace {

QString why(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// The names of @p path's extended attributes; those the ACL lives in are
// left to copyAcl().
std::vector<QByteArray> attributeNames(const QByteArray& path)
{
    std::vector<QByteArray> names;
    const ssize_t size = listxattr(path.constData(), nullptr, 0);
    if (size <= 0)
        return names;
    QByteArray list(static_cast<int>(size), '\0');
    const ssize_t got = listxattr(path.constData(), list.data(), static_cast<std::size_t>(size));
    if (got <= 0)
        return names;
    list.truncate(static_cast<int>(got));
    for (const QByteArray& name : list.split('\0'))
        if (!name.isEmpty() && !name.startsWith("system.posix_acl_"))
            names.push_back(name);
    return names;
}

// Copies the extended attributes one by one: one that the target's file
// system or the process's rights refuse does not keep the others back.
void copyAttributes(const QByteArray& from, int fd, QStringList& problems)
{
    for (const QByteArray& name : attributeNames(from)) {
        const ssize_t size = getxattr(from.constData(), name.constData(), nullptr, 0);
        if (size < 0) {
            problems << why(name.constData());
            continue;
        }
        QByteArray value(static_cast<int>(size), '\0');
        const ssize_t got = getxattr(from.constData(), name.constData(), value.data(),
                                     static_cast<std::size_t>(size));
        if (got < 0 || fsetxattr(fd, name.constData(), value.constData(),
                                 static_cast<std::size_t>(got), 0) != 0)
            problems << why(name.constData());
    }
}

// The access ACL, when it says more than the permission bits do.
void copyAcl(const QByteArray& from, int fd, QStringList& problems)
{
    acl_t acl = acl_get_file(from.constData(), ACL_TYPE_ACCESS);
    if (!acl) {
        if (errno != ENOTSUP)
            problems << why("the ACL");
        return;
    }
    if (acl_equiv_mode(acl, nullptr) != 0 && acl_set_fd(fd, acl) != 0)
        problems << why("the ACL");
    acl_free(acl);
}

} // namespace

QString copyFileAttributes(const QString& from, int fd)
{
    const QByteArray path = QFile::encodeName(from);
    struct stat source = {};
    if (fd < 0 || ::stat(path.constData(), &source) != 0)
        return fd < 0 ? QStringLiteral("no file to give attributes to") : why("its attributes");

    QStringList problems;
    copyAttributes(path, fd, problems);
    struct stat target = {};
    if (::fstat(fd, &target) == 0
        && (target.st_uid != source.st_uid || target.st_gid != source.st_gid)) {
        // Only root may give a file away; anyone may give it a group they
        // are in.
        if (::fchown(fd, source.st_uid, source.st_gid) != 0
            && ::fchown(fd, static_cast<uid_t>(-1), source.st_gid) != 0 && errno != EPERM)
            problems << why("the owner");
    }
    if (::fchmod(fd, source.st_mode & 07777) != 0)
        problems << why("the permissions");
    copyAcl(path, fd, problems);
    return problems.join(QStringLiteral("; "));
}

} // namespace tessaly
