#pragma once

#include "PictureFile.h"
#include "String.h"

#include <cstdint>

// What every picture reader checks and how it refuses, so that files of each
// kind meet the same limits and the same words.

// The largest picture read: 65535 pixels a side and 2^28 pixels in all, so
// that a bitmap's rows stay within 768 MiB.
inline constexpr std::int64_t kMaxPictureSide = 65535;
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 28;

// Raises EInvalidGraphic naming `fileName` when a picture of `width` x
// `height` pixels (each side at most 2^32) is larger than can be read, or
// has a side longer than `maxSide`, a format's own limit.
void CheckPictureSize(std::int64_t width, std::int64_t height, const String& fileName,
                      std::int64_t maxSide = kMaxPictureSide);

// Raise EInvalidGraphic for a file that ends before its picture does.
[[noreturn]] void RefuseTruncatedHeaders(const String& fileName);
[[noreturn]] void RefuseTruncatedPixels(const String& fileName);

// Where in a file its reading failed, for the words of "truncated".
enum class ReadingStage { Headers, Pixels };
[[noreturn]] void RefuseTruncated(const String& fileName, ReadingStage stage);

// Raises EOutOfMemory for a reading whose buffers could not be had.
[[noreturn]] void RefuseOutOfMemory(const String& fileName);

// Raises EFOpenError for a file whose reading failed with `errorNumber`.
[[noreturn]] void RefuseUnreadable(const String& fileName, int errorNumber);

// Raises EAbort naming `fileName` once `progress` asks the reading to stop.
void StopIfAsked(const ReadingProgress& progress, const String& fileName);
[[noreturn]] void RefuseCancelled(const String& fileName);

// The memory one reading holds, as its reader counts what it and its library
// take and give back, with the largest total told to the reading's progress.
class HeldBytes {
public:
    explicit HeldBytes(ReadingProgress& progress) : progress_(progress) {}

    void Take(std::int64_t bytes)
    {
        now_ += bytes;
        if (now_ > most_) {
            most_ = now_;
            progress_.Holding(most_);
        }
    }
    void Give(std::int64_t bytes) { now_ -= bytes; }

private:
    ReadingProgress& progress_;
    std::int64_t now_ = 0;
    std::int64_t most_ = 0;
};
