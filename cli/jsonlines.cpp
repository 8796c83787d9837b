/*
 * Builds each JSON line from the fixed fields, then the run-wide photo fields, then the photo's
 * own fields. Later inserts replace earlier keys of the same name, so a photo's own field wins.
 * Each object is turned into compact text before locking, so threads wait on each other only for
 * the write itself.
 */
#include "cli/jsonlines.h"

#include <QJsonDocument>

#include <cstdio>

namespace tessaly {

// NotAsked gives an empty string, which callers take as the sign to leave the field out.
QString JsonLines::keepJpegValue(const ImageResult& result)
{
    switch (result.jpegBlocks) {
    case JpegBlocks::NotAsked: return QString();
    case JpegBlocks::Kept: return QStringLiteral("kept");
    case JpegBlocks::ReEncoded: return QStringLiteral("fallback: ") + result.jpegFallback;
    }
    return QString();
}

void JsonLines::photo(const QString& input, const QString& output, const QString& outcome,
                      const QString& reason, qint64 bytes, qint64 milliseconds,
                      const QJsonObject& own)
{
    if (!enabled_)
        return;
    QJsonObject object{{QStringLiteral("version"), Version},
                       {QStringLiteral("type"), QStringLiteral("photo")},
                       {QStringLiteral("input"), input},
                       {QStringLiteral("output"), output},
                       {QStringLiteral("outcome"), outcome},
                       {QStringLiteral("reason"), reason}};
    for (auto field = photoFields_.begin(); field != photoFields_.end(); ++field)
        object.insert(field.key(), field.value());
    for (auto field = own.begin(); field != own.end(); ++field)
        object.insert(field.key(), field.value());
    // A negative size or time means not known, and the key is left out.
    if (bytes >= 0)
        object.insert(QStringLiteral("size"), bytes);
    if (milliseconds >= 0)
        object.insert(QStringLiteral("ms"), milliseconds);
    print(object);
}

// Taken by value so that "version" and "type" can be added to the copy. They replace any keys of
// the same name in fields.
void JsonLines::summary(QJsonObject fields)
{
    if (!enabled_)
        return;
    fields.insert(QStringLiteral("version"), Version);
    fields.insert(QStringLiteral("type"), QStringLiteral("summary"));
    print(fields);
}

void JsonLines::print(const QJsonObject& object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // The lock covers the text, its line end and the flush, so lines from different threads never
    // interleave.
    std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    // Flushing every line lets a reading script see it at once, even when standard output is a
    // pipe and so fully buffered.
    std::fflush(stdout);
}

} // namespace tessaly
