#pragma once

#include "app/batchrun.h"

#include <QJsonObject>
#include <QString>

#include <mutex>
#include <utility>

namespace tessaly {

/**
 * What `--json` prints: one JSON object per line on standard output, each
 * written whole and flushed as soon as it is known, so that a script can
 * follow a run as it goes. Every object has "version" (this format's, raised
 * only when a field changes meaning or goes) and "type": "photo" for each
 * photo as it finishes, or as it is planned by a dry run, and "summary" once
 * at the end. Safe to call from any thread; does nothing when not enabled.
 */
class JsonLines {
public:
    static constexpr int Version = 1;

    explicit JsonLines(bool enabled) : enabled_(enabled) {}

    bool enabled() const { return enabled_; }

    /// One photo. @p outcome is outcomeName() or "existing" / "planned";
    /// @p bytes is the written file's size and @p milliseconds the photo's
    /// time, each left out when negative; @p own holds fields of this photo
    /// alone, such as "keepJpeg".
    void photo(const QString& input, const QString& output, const QString& outcome,
               const QString& reason, qint64 bytes = -1, qint64 milliseconds = -1,
               const QJsonObject& own = QJsonObject());
    /// What the "keepJpeg" field of a photo says: "kept", or "fallback: "
    /// and why; empty when the photo has no such field.
    static QString keepJpegValue(const ImageResult& result);
    /// Fields every photo line carries besides its own, such as how the run
    /// fills ("blend"). Set before the first photo.
    void setPhotoFields(QJsonObject fields) { photoFields_ = std::move(fields); }
    /// The last line: @p fields with "version" and "type" added.
    void summary(QJsonObject fields);

private:
    void print(const QJsonObject& object);

    const bool enabled_;
    QJsonObject photoFields_;
    std::mutex mutex_;
};

} // namespace tessaly
