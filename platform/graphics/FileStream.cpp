/*
 * Feeds decoders from a file or from memory through one window of bytes, unread_. Next() hands the
 * window out whole and Read() copies from it, both calling Refill() only when it is empty. Once
 * Refill() has met the end, an error or a stop, it gives nothing more. The file, the held bytes
 * and the progress are not copied, so they must outlive the stream.
 */
#include "FileStream.h"

#include "PictureFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// Large enough that reading costs few system calls beside the decoding, and
// small enough that the stop is looked at every fraction of a millisecond of
// reading from a local disk.
constexpr std::size_t kBufferBytes = 256 * 1024;

} // namespace

FileStream::FileStream(const PosixFile& file, const ReadingProgress& progress)
    : file_(&file), progress_(progress), buffer_(kBufferBytes)
{
}

// Here file_ stays null, which sends Refill() to the held bytes, and buffer_ stays empty.
FileStream::FileStream(std::span<const std::uint8_t> held, const ReadingProgress& progress)
    : progress_(progress), held_(held)
{
}

bool FileStream::Refill()
{
    if (error_ != 0 || ended_ || stopped_)
        return false;
    if (progress_.StopRequested()) {
        stopped_ = true;
        return false;
    }
    if (!file_) {
        const std::size_t taken = std::min(held_.size(), kBufferBytes);
        unread_ = held_.first(taken);
        held_ = held_.subspan(taken);
        ended_ = taken == 0;
        return !ended_;
    }
    for (;;) {
        // Reading at offset_ neither uses nor moves the descriptor's own position.
        const ssize_t read = ::pread(file_->Descriptor(), buffer_.data(), buffer_.size(), static_cast<off_t>(offset_));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            error_ = errno;
            return false;
        }
        offset_ += static_cast<std::uint64_t>(read);
        unread_ = {buffer_.data(), static_cast<std::size_t>(read)};
        // Only a read of no bytes is the end; a short read is not.
        ended_ = read == 0;
        return !ended_;
    }
}

std::span<const std::uint8_t> FileStream::Next()
{
    if (unread_.empty() && !Refill())
        return {};
    // The bytes are not copied: a later refill may overwrite them.
    const std::span<const std::uint8_t> bytes = unread_;
    unread_ = {};
    return bytes;
}

bool FileStream::Read(std::uint8_t* into, std::size_t size)
{
    // When this returns false, the bytes that did come are already copied and used up.
    while (size > 0) {
        if (unread_.empty() && !Refill())
            return false;
        const std::size_t taken = std::min(size, unread_.size());
        std::memcpy(into, unread_.data(), taken);
        unread_ = unread_.subspan(taken);
        into += taken;
        size -= taken;
    }
    return true;
}
