#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace tessaly {

/**
 * @brief Decodes a JPEG stream held in memory with libjpeg, noting every
 * warning of the decoder.
 *
 * The decoder fills in what a cut-short or corrupt stream lacks and goes on;
 * its warnings ("Premature end of JPEG file", "Corrupt JPEG data: ...") are
 * the only sign that the picture is not what the file was meant to hold.
 * The pixels are those Qt's own JPEG reader gives: 8-bit grey, or RGB32 for
 * colour and for (Adobe's inverted) CMYK; the colour space comes from an
 * embedded ICC profile, the resolution from the JFIF density.
 *
 * Not copyable; one object decodes one stream, on one thread. The data must
 * outlive the reader.
 */
class JpegReader {
public:
    JpegReader(const uchar* data, qint64 size);
    ~JpegReader();
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    /// Reads the stream's header; false when it is not a JPEG stream this
    /// decoder can read (errorString() says why).
    bool readHeader();
    /// After readHeader(): the image's size and the format read() gives.
    QSize size() const;
    QImage::Format format() const;

    /**
     * Decodes the stream into @p image, which must already have size() and
     * format() (its pixels are all overwritten). On a fatal error it returns
     * false and errorString() says why; the image is then unusable.
     */
    bool read(QImage& image);

    /// Why the last step failed, in the decoder's words.
    QString errorString() const;
    /// The decoder warned while decoding: the picture is damaged.
    bool damaged() const;
    /// The decoder's first warning, when damaged().
    QString warning() const;

    struct State;

private:
    std::unique_ptr<State> d;
};

} // namespace tessaly
