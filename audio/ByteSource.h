#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sondrel::audio {

//! Random-access bytes of a whole file, a window of a file, or caller memory; what every decoder reads.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    //! Bytes in the source.
    virtual std::int64_t size() const = 0;
    //! Current read offset.
    virtual std::int64_t tell() const = 0;
    //! Moves the read offset (whence as for fseek); the new offset, or -1 when it would leave the source.
    virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
    //! Reads up to count bytes at the read offset; the bytes read (0 at the end or on error).
    virtual std::size_t read(void* destination, std::size_t count) = 0;
    //! UTF-8 path of a file source, empty for memory.
    virtual const std::string& path() const = 0;
};

//! Why a source could not be opened.
enum class SourceError { None, FileOpen, IllegalParameter };

//! Opens bytes [offset, offset + length) of a file (length 0: to its end).
std::unique_ptr<ByteSource> openFileSource(const std::string& path, std::uint64_t offset, std::uint64_t length,
                                           SourceError& error);
//! Wraps caller memory, which must outlive the source.
std::unique_ptr<ByteSource> openMemorySource(const void* data, std::uint64_t offset, std::uint64_t length,
                                             SourceError& error);

} // namespace sondrel::audio
