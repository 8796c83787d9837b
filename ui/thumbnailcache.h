#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

/**
 * The desktop's shared thumbnail cache, as file managers and photo tools
 * use it: under $XDG_CACHE_HOME/thumbnails, a PNG per photo in "normal"
 * (at most 128 pixels a side) or "large" (256), named by the MD5 of the
 * photo's file URI and valid while its Thumb::URI and Thumb::MTime keys
 * match the photo. Photos that could not be thumbnailed are recorded under
 * fail/tessaly-<version>/, so that they are not tried again until they change.
 *
 * A value: each method stands alone and may be called on any thread; files
 * are replaced whole (written beside and renamed), so readers on other
 * threads or in other programs never see half a thumbnail.
 */
class ThumbnailCache {
public:
    enum Flavour { Normal, Large };

    /// What identifies a photo to the cache, as the file is now.
    struct Stamp {
        QByteArray uri;    ///< its file URI, "file:///home/me/a%20b.jpg"
        qint64 mtime = -1; ///< its modification time, seconds since 1970
        qint64 size = -1;  ///< its size in bytes
        bool isValid() const { return mtime >= 0; }
    };

    /// A cache under @p root (the thumbnails folder itself); by default the
    /// desktop's.
    explicit ThumbnailCache(QString root = defaultRoot());
    static QString defaultRoot();

    /// The longest side of a thumbnail of @p flavour.
    static int edge(Flavour flavour) { return flavour == Large ? 256 : 128; }
    /// The photo at @p path as it is now; invalid when it cannot be found.
    static Stamp stampOf(const QString& path);

    QString root() const { return root_; }
    /// Where the thumbnail of @p stamp's photo lives.
    QString thumbnailPath(const Stamp& stamp, Flavour flavour) const;
    /// Where a failure to thumbnail @p stamp's photo is recorded.
    QString failurePath(const Stamp& stamp) const;

    /// The cached thumbnail of the photo, or a null image when there is none
    /// or it was made of another file or of the photo before it changed.
    QImage find(const Stamp& stamp, Flavour flavour) const;
    /// Stores @p thumbnail of the photo, whose own size is @p photoSize;
    /// false with @p error when it could not be written.
    bool store(const Stamp& stamp, Flavour flavour, const QImage& thumbnail, QSize photoSize,
               QString* error = nullptr) const;
    /// True, with @p reason, when the photo as it is now failed before.
    bool failedBefore(const Stamp& stamp, QString* reason = nullptr) const;
    /// Records that the photo as it is now cannot be thumbnailed, and why.
    void recordFailure(const Stamp& stamp, const QString& reason) const;

private:
    bool write(const QString& path, const QImage& image, QString* error) const;

    QString root_;
};
