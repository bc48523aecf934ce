#pragma once

#include "Graphics.h"
#include "PictureFile.h"
#include "PosixFile.h"
#include "String.h"

#include <cstdint>
#include <span>

// PNG files of every colour type and bit depth, interlaced or not, become
// 24-bit bitmaps: transparent and half-transparent pixels are composited
// over white, and 16-bit samples, alpha included, first become 8 bits as
// round(v * 255 / 65535). Gamma and colour profiles are not applied.

// Whether `head`, a file's first bytes, begins as a PNG file does: three of
// the first four bytes of its signature are enough, so that a file whose
// signature was damaged (as by a transfer as text) is refused as a damaged
// PNG file.
bool BeginsLikePng(std::span<const std::uint8_t> head);

// Reads the PNG file open in `file` into a new 24-bit bitmap, following
// `progress`: rows of all passes, and EAbort when it asks to stop. Raises
// EFOpenError for a file that cannot be read, EInvalidGraphic for one it
// refuses; each message names `fileName` and the cause.
TBitmap ReadPngFile(const PosixFile& file, const String& fileName, ReadingProgress& progress);

// What the header of the PNG file open in `file` says, checked as
// ReadPngFile checks it; no pixel is read.
PictureInfo ReadPngInfo(const PosixFile& file, const String& fileName, ReadingProgress& progress);

// Decodes a PNG file held whole in memory, as ReadPngFile does; `fileName`
// only names the file in the messages.
TBitmap DecodePng(std::span<const std::uint8_t> file, const String& fileName);
TBitmap DecodePng(std::span<const std::uint8_t> file, const String& fileName, ReadingProgress& progress);
