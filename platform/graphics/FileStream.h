#pragma once

#include "PosixFile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class ReadingProgress;

// An open file read from its start, a buffer at a time, for the decoders
// that pull their input through a callback. It never throws: the callbacks
// run inside C libraries, so a failed read is kept for the reader to raise
// once the library has returned. A file held in memory is read through the
// same calls, a buffer's worth at a time, so that the decoders read it
// exactly as they read a file.
//
// Before each buffer it looks at the reading's stop: once the stop is asked
// for, the stream ends as a failed read would, and Stopped() says why.
class FileStream {
public:
    FileStream(const PosixFile& file, const ReadingProgress& progress);
    FileStream(std::span<const std::uint8_t> held, const ReadingProgress& progress);

    // The next bytes of the file, at most a buffer's worth; empty at the end
    // of the file, when reading failed or when the reading is to stop.
    std::span<const std::uint8_t> Next();

    // Copies the next `size` bytes into `into`; false when the file ends
    // before them, reading failed or the reading is to stop.
    bool Read(std::uint8_t* into, std::size_t size);

    // The memory the stream holds for its reads.
    std::int64_t BufferBytes() const { return static_cast<std::int64_t>(buffer_.size()); }

    // The errno of a failed read, or 0.
    int Error() const { return error_; }
    // True once the stream ended because the reading was asked to stop.
    bool Stopped() const { return stopped_; }

private:
    bool Refill();

    const PosixFile* file_ = nullptr;
    const ReadingProgress& progress_;
    std::vector<std::uint8_t> buffer_;
    std::span<const std::uint8_t> held_;
    std::span<const std::uint8_t> unread_;
    std::uint64_t offset_ = 0;
    // Once the file has ended it is not asked again: a decoder may ask for
    // bytes past its end many times over.
    bool ended_ = false;
    bool stopped_ = false;
    int error_ = 0;
};
