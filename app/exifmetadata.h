#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace tessaly {

/**
 * @brief The metadata of a source image that its result carries: its Exif
 * records, cleaned for re-use (no thumbnail, no tags of the source's own
 * storage, orientation 1), its ICC profile and a JPEG file's comment.
 *
 * A value type. The only user of exiv2: the library and the differences
 * between its versions stay inside exifmetadata.cpp. Metadata errors are
 * never reported to the user; they are logged, and the step is left as far
 * as it came.
 */
class ExifMetadata {
public:
    ExifMetadata();
    ~ExifMetadata();
    ExifMetadata(const ExifMetadata& other);
    ExifMetadata& operator=(const ExifMetadata& other);
    ExifMetadata(ExifMetadata&&) noexcept;
    ExifMetadata& operator=(ExifMetadata&&) noexcept;

    bool isEmpty() const;
    int count() const;
    void clear();

    /// The record's value as text ("Exif.Image.Orientation" -> "1"), or a
    /// null string when the record is absent.
    QString value(const QString& key) const;

    /**
     * Replaces these records by those of the file at @p path, whose pixels
     * were decoded as @p format ("jpeg", "png", "tiff", "bmp"): a file that
     * exiv2 takes for another format gives none. The orientation record is
     * set to 1.
     * @return the orientation the file stored (1 to 8), or 1 when it stores
     *         none or cannot be read.
     */
    long read(const QString& path, const QByteArray& format);

    /// The orientation the file read stored (1 to 8), before read() set the
    /// record to 1; 1 when it stored none.
    long storedOrientation() const;

    /**
     * Replaces @p bytes, a complete image file in @p format, by the same file
     * carrying these records and the program's two IPTC datasets, and no
     * XMP; @p path names it in the log. On any failure @p bytes is left as
     * it was. With @p storedOrientation the orientation record says what the
     * source file stored, for a result whose pixels are stored as the
     * source's were; otherwise it is 1.
     */
    void writeInto(QByteArray& bytes, const QByteArray& format, const QString& path,
                   bool storedOrientation = false) const;

private:
    friend class TstExifMetadata; // compares the two ways of writing a JPEG file

    // What exiv2 is given of a JPEG file: its head only, or all of it (the
    // only way for the other formats).
    enum Stream { HeadOnly, WholeFile };
    void write(QByteArray& bytes, const QByteArray& format, const QString& path,
               bool storedOrientation, Stream stream) const;
    QByteArray withRecords(const char* data, int size, const QByteArray& format,
                           bool storedOrientation) const;

    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace tessaly
