#pragma once

#include "Graphics.h"
#include "PictureFile.h"
#include "PosixFile.h"
#include "String.h"

#include <cstdint>
#include <span>

// True when `head`, a file's first bytes, begins as a BMP file does ("BM").
bool HasBmpSignature(std::span<const std::uint8_t> head);

// Reads the BMP file open in `file`, of any common variant, into a new 24-bit
// bitmap, following `progress`: rows as they are read, and EAbort when it
// asks to stop. Raises EFOpenError for a file that cannot be read,
// EInvalidGraphic for one it refuses; each message names `fileName` and the
// cause.
TBitmap ReadBmpFile(const PosixFile& file, const String& fileName, ReadingProgress& progress);

// What the headers of the BMP file open in `file` say, checked as
// ReadBmpFile checks them; no pixel is read. Its few reads look at no stop.
PictureInfo ReadBmpInfo(const PosixFile& file, const String& fileName, ReadingProgress& progress);

// Decodes a BMP file held whole in memory, as ReadBmpFile does; `fileName`
// only names the file in the message of the EInvalidGraphic raised for a
// file it refuses.
TBitmap DecodeBmp(std::span<const std::uint8_t> file, const String& fileName);
