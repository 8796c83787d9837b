#include "app/photomemory.h"

#include "platform/platform.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <utility>

namespace tessaly {

namespace {

// Pixel memory of at least this size is mapped on its own, in huge pages.
constexpr std::size_t HugeImageBytes = std::size_t(8) << 20;

struct Mapping {
    void* address;
    std::size_t length;
};

/**
 * The mapping of the image given up last, kept for the next image.
 *
 * A run reads one photo-sized image after another. Giving the memory back
 * and mapping it anew has the kernel clear every page again, and on virtual
 * machines that costs far more than the clearing itself; with two jobs
 * faulting at once it was a tenth of a second per photo. A kept mapping is
 * cleared here instead.
 */
class MappingPool {
public:
    static MappingPool& instance()
    {
        // Never destroyed: images may be given up while statics are.
        static auto* pool = new MappingPool;
        return *pool;
    }

    /// The kept mapping when it has at least @p length bytes, and not much
    /// more, cleared if @p clear; null otherwise.
    Mapping* take(std::size_t length, bool clear)
    {
        Mapping* found = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (kept_ && kept_->length >= length && kept_->length - length <= length / 8)
                std::swap(found, kept_);
        }
        if (found && clear)
            std::memset(found->address, 0, length);
        return found;
    }

    /// Keeps @p mapping in place of the one kept before, which is unmapped.
    /// One is enough: each job gives its photo up just before reading the
    /// next, and every one kept adds a photo to the memory a program holds.
    void give(Mapping* mapping)
    {
        Mapping* dropped = mapping;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::swap(dropped, kept_);
        }
        if (dropped) {
            platform::unmapPages(dropped->address, dropped->length);
            delete dropped;
        }
    }

    /// Unmaps the kept mapping.
    void release()
    {
        Mapping* dropped = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::swap(dropped, kept_);
        }
        if (dropped) {
            platform::unmapPages(dropped->address, dropped->length);
            delete dropped;
        }
    }

private:
    std::mutex mutex_;
    Mapping* kept_ = nullptr;
};

// QImage's cleanup function: called on whichever thread drops the last copy.
void unmapImage(void* info)
{
    MappingPool::instance().give(static_cast<Mapping*>(info));
}

} // namespace

// Fresh and kept mappings are cleared to zeros; small images are cleared.
QImage newImage(QSize size, QImage::Format format, NewPixels pixels)
{
    if (!size.isValid() || format == QImage::Format_Invalid)
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = (qint64(size.width()) * depth + 31) / 32 * 4;
    const qint64 bytes = bytesPerLine * size.height();
    if (bytes < qint64(HugeImageBytes) || bytesPerLine > INT_MAX) {
        QImage image(size, format);
        if (!image.isNull())
            image.fill(0);
        return image;
    }
    const auto length = static_cast<std::size_t>(bytes);
    Mapping* mapping = MappingPool::instance().take(length, pixels == NewPixels::Cleared);
    if (!mapping) {
        void* address = platform::mapPages(length);
        if (!address)
            return QImage(size, format);
        mapping = new Mapping{address, length};
    }
    QImage image(static_cast<uchar*>(mapping->address), size.width(), size.height(),
                 static_cast<int>(bytesPerLine), format, unmapImage, mapping);
    if (image.isNull())
        unmapImage(mapping);
    return image;
}

void releaseKeptImageMemory()
{
    MappingPool::instance().release();
}

} // namespace tessaly
