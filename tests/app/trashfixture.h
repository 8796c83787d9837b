// A home and a data folder of their own for tests that use the desktop
// Trash, so that no test ever touches the user's own Trash or run log.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace tessaly {

/// Points HOME and XDG_DATA_HOME into a temporary folder while it lives.
class PrivateTrash {
public:
    PrivateTrash()
        : oldHome_(qgetenv("HOME")), oldData_(qgetenv("XDG_DATA_HOME"))
    {
        QDir(root_.path()).mkpath(QStringLiteral("home"));
        QDir(root_.path()).mkpath(QStringLiteral("data"));
        qputenv("HOME", QFile::encodeName(root_.filePath(QStringLiteral("home"))));
        setDataHome(root_.filePath(QStringLiteral("data")));
    }
    ~PrivateTrash()
    {
        qputenv("HOME", oldHome_);
        if (oldData_.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldData_);
    }
    PrivateTrash(const PrivateTrash&) = delete;
    PrivateTrash& operator=(const PrivateTrash&) = delete;

    void setDataHome(const QString& folder)
    {
        dataHome_ = folder;
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
    }
    QString trash() const { return dataHome_ + QStringLiteral("/Trash"); }
    QStringList trashedNames() const
    {
        return QDir(trash() + QStringLiteral("/files")).entryList(QDir::Files | QDir::Hidden);
    }
    QStringList recordNames() const
    {
        return QDir(trash() + QStringLiteral("/info")).entryList(QDir::Files | QDir::Hidden);
    }
    QString path() const { return root_.path(); }

private:
    QTemporaryDir root_;
    const QByteArray oldHome_;
    const QByteArray oldData_;
    QString dataHome_;
};

inline QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline void writeContents(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

/// A mount at @p folder while it lives: a tmpfs of its own (@p options such
/// as "size=64k"), or the folder bound onto itself read-only. Mounting needs
/// root; mounted() says whether it could be done.
class ScratchMount {
public:
    enum Kind { Tmpfs, ReadOnlyBind };

    ScratchMount(Kind kind, const QString& folder, const QString& options = QString())
        : folder_(folder)
    {
        QDir().mkpath(folder);
        if (::geteuid() != 0)
            return;
        const QString mount = QStringLiteral("mount");
        if (kind == Tmpfs) {
            mounted_ = QProcess::execute(mount, {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                 QStringLiteral("-o"), options,
                                                 QStringLiteral("tmpfs"), folder})
                == 0;
            return;
        }
        mounted_ = QProcess::execute(mount, {QStringLiteral("--bind"), folder, folder}) == 0;
        if (mounted_
            && QProcess::execute(mount, {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"),
                                         folder})
                != 0) {
            unmount();
        }
    }
    ~ScratchMount() { unmount(); }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return mounted_; }

private:
    void unmount()
    {
        if (mounted_)
            QProcess::execute(QStringLiteral("umount"), {folder_});
        mounted_ = false;
    }

    const QString folder_;
    bool mounted_ = false;
};

} // namespace tessaly
