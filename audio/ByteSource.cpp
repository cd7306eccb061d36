/*
 * Implements the file and memory byte sources returned by openFileSource and openMemorySource.
 * Both keep their read offset in a WindowPosition that is bounded by the window's size. A file
 * source adds its window start to every pread, so the descriptor's own offset is never used, and
 * it serves reads under 64 KiB from a block read at the current offset. A memory source copies
 * straight from the caller's bytes, which it does not own, while each file source owns its
 * descriptor and closes it when destroyed.
 */
#include "ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sondrel::audio {
namespace {

//! Offset arithmetic shared by both sources.
class WindowPosition {
public:
    explicit WindowPosition(std::int64_t size) : size_(size) {}
    std::int64_t size() const { return size_; }
    std::int64_t tell() const { return offset_; }
    // SEEK_SET counts from 0, SEEK_CUR from the offset and SEEK_END from the size: with size 100,
    // seek(-10, SEEK_END) gives 90, while seek(-200, SEEK_END) gives -1 and leaves the offset
    // unchanged. An unknown whence also gives -1.
    std::int64_t seek(std::int64_t offset, int whence)
    {
        std::int64_t base = whence == SEEK_CUR ? offset_ : whence == SEEK_END ? size_ : 0;
        if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
            return -1;
        // The first test refuses a sum that would overflow int64 before that sum is computed.
        if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
            return -1;
        // Seeking past the end is allowed (reads then return nothing), as with files.
        offset_ = base + offset;
        return offset_;
    }
    // Clamps a read to the bytes left: at offset 90 of 100, a count of 64 gives 10, and at or past
    // the end it gives 0.
    std::size_t available(std::size_t count) const
    {
        if (offset_ >= size_)
            return 0;
        return static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), size_ - offset_));
    }
    void advance(std::size_t count) { offset_ += static_cast<std::int64_t>(count); }

private:
    std::int64_t size_ {0};
    std::int64_t offset_ {0};
};

class FileSource final : public ByteSource {
public:
    FileSource(int descriptor, std::string path, std::int64_t start, std::int64_t size)
        : descriptor_(descriptor), path_(std::move(path)), start_(start), position_(size)
    {
    }
    ~FileSource() override { ::close(descriptor_); }
    std::int64_t size() const override { return position_.size(); }
    std::int64_t tell() const override { return position_.tell(); }
    std::int64_t seek(std::int64_t offset, int whence) override { return position_.seek(offset, whence); }
    std::size_t read(void* destination, std::size_t count) override
    {
        std::size_t wanted = position_.available(count);
        auto* out = static_cast<char*>(destination);
        std::size_t done = 0;
        const std::int64_t offset = position_.tell();
        // Small reads (a decoder asking for a few frames at a time) come from a buffered block.
        if (wanted < bufferSize) {
            // Refills when any part of the requested range lies outside the block. The new block
            // starts at the current offset and holds up to 64 KiB, or fewer near the window's end.
            if (offset < bufferStart_ || offset + static_cast<std::int64_t>(wanted) > bufferStart_ + bufferFilled_) {
                bufferStart_ = offset;
                bufferFilled_ = static_cast<std::int64_t>(readAt(buffer_.data(), position_.available(bufferSize), offset));
            }
            // If the refill came back short, only the bytes it did get are copied, so done may be
            // below wanted.
            std::int64_t inBuffer = std::max<std::int64_t>(0, bufferStart_ + bufferFilled_ - offset);
            done = std::min(wanted, static_cast<std::size_t>(inBuffer));
            std::memcpy(out, buffer_.data() + (offset - bufferStart_), done);
        } else {
            // Reads of 64 KiB or more bypass the block and leave it as it was.
            done = readAt(out, wanted, offset);
        }
        position_.advance(done);
        return done;
    }
    const std::string& path() const override { return path_; }

private:
    static constexpr std::size_t bufferSize = 65536;

    // Reads at start_ + offset, retries on EINTR and stops at end of file or on any other error,
    // returning the bytes read so far.
    std::size_t readAt(char* out, std::size_t wanted, std::int64_t offset)
    {
        std::size_t done = 0;
        while (done < wanted) {
            ssize_t got = ::pread(descriptor_, out + done, wanted - done, start_ + offset + static_cast<std::int64_t>(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    int descriptor_;
    std::string path_;
    std::int64_t start_;
    WindowPosition position_;
    std::vector<char> buffer_ = std::vector<char>(bufferSize);
    std::int64_t bufferStart_ {0};
    std::int64_t bufferFilled_ {0};
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const unsigned char* data, std::int64_t size) : data_(data), position_(size) {}
    std::int64_t size() const override { return position_.size(); }
    std::int64_t tell() const override { return position_.tell(); }
    std::int64_t seek(std::int64_t offset, int whence) override { return position_.seek(offset, whence); }
    std::size_t read(void* destination, std::size_t count) override
    {
        std::size_t wanted = position_.available(count);
        if (wanted > 0)
            std::memcpy(destination, data_ + position_.tell(), wanted);
        position_.advance(wanted);
        return wanted;
    }
    const std::string& path() const override { return path_; }

private:
    const unsigned char* data_;
    WindowPosition position_;
    std::string path_;
};

} // namespace

std::unique_ptr<ByteSource> openFileSource(const std::string& path, std::uint64_t offset, std::uint64_t length,
                                           SourceError& error)
{
    // Preset so that every early return below reports FileOpen unless it sets IllegalParameter.
    error = SourceError::FileOpen;
    if (path.empty())
        return nullptr;
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat status {};
    // A directory opens read-only on Linux; only regular files (or devices that report a size) are sources.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    auto fileSize = static_cast<std::uint64_t>(status.st_size);
    // An offset equal to the file size is allowed and gives an empty source.
    if (offset > fileSize) {
        ::close(descriptor);
        error = SourceError::IllegalParameter;
        return nullptr;
    }
    std::uint64_t size = fileSize - offset;
    // Length 0 means to the end, and a longer length is clipped: in a 1000-byte file, offset 200
    // gives 800 bytes for length 0 or 5000, and 100 bytes for length 100.
    if (length != 0)
        size = std::min(size, length);
    error = SourceError::None;
    return std::make_unique<FileSource>(descriptor, path, static_cast<std::int64_t>(offset),
                                        static_cast<std::int64_t>(size));
}

std::unique_ptr<ByteSource> openMemorySource(const void* data, std::uint64_t offset, std::uint64_t length,
                                             SourceError& error)
{
    // Memory has no size of its own: the caller must give one.
    if (data == nullptr || length == 0 || length > static_cast<std::uint64_t>(INT64_MAX)) {
        error = SourceError::IllegalParameter;
        return nullptr;
    }
    error = SourceError::None;
    // The offset moves the start pointer and the length counts from there, so the caller's block
    // must hold offset + length bytes. The size is kept as int64, hence the INT64_MAX limit.
    return std::make_unique<MemorySource>(static_cast<const unsigned char*>(data) + offset,
                                          static_cast<std::int64_t>(length));
}

} // namespace sondrel::audio
