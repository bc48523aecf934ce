#pragma once

#include "PosixFile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// An open file read from its start, a buffer at a time, for the decoders
// that pull their input through a callback. It never throws: the callbacks
// run inside C libraries, so a failed read is kept for the reader to raise
// once the library has returned. A file held in memory is read through the
// same calls, so that the decoders read it exactly as they read a file.
class FileStream {
public:
    explicit FileStream(const PosixFile& file);
    explicit FileStream(std::span<const std::uint8_t> held);

    // The next bytes of the file, at most a buffer's worth; empty at the end
    // of the file or when reading failed.
    std::span<const std::uint8_t> Next();

    // Copies the next `size` bytes into `into`; false when the file ends
    // before them or reading failed.
    bool Read(std::uint8_t* into, std::size_t size);

    // The memory the stream holds for its reads.
    std::int64_t BufferBytes() const { return static_cast<std::int64_t>(buffer_.size()); }

    // The errno of a failed read, or 0.
    int Error() const { return error_; }

private:
    bool Refill();

    const PosixFile* file_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    std::span<const std::uint8_t> unread_;
    std::uint64_t offset_ = 0;
    // Once the file has ended it is not asked again: a decoder may ask for
    // bytes past its end many times over.
    bool ended_ = false;
    int error_ = 0;
};
