#pragma once

#include "String.h"

#include <cstdint>

// What every picture reader checks and how it refuses, so that files of each
// kind meet the same limits and the same words.

// The largest picture read: 65535 pixels a side and 2^28 pixels in all, so
// that a bitmap's rows stay within 768 MiB.
inline constexpr std::int64_t kMaxPictureSide = 65535;
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 28;

// Raises EInvalidGraphic naming `fileName` when a picture of `width` x
// `height` pixels (each side at most 2^32) is larger than can be read.
void CheckPictureSize(std::int64_t width, std::int64_t height, const String& fileName);

// Raise EInvalidGraphic for a file that ends before its picture does.
[[noreturn]] void RefuseTruncatedHeaders(const String& fileName);
[[noreturn]] void RefuseTruncatedPixels(const String& fileName);

// Raises EFOpenError for a file whose reading failed with `errorNumber`.
[[noreturn]] void RefuseUnreadable(const String& fileName, int errorNumber);
