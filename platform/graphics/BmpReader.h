#pragma once

#include "Graphics.h"
#include "String.h"

#include <cstdint>
#include <span>

// Reads a BMP file of any common variant into a new 24-bit bitmap. Raises
// EFOpenError for a file that cannot be opened or read, EInvalidGraphic for
// one it refuses; each message names the file and the cause.
TBitmap ReadBmpFile(const String& fileName);

// Decodes a BMP file held whole in memory, as ReadBmpFile does; `fileName`
// only names the file in the message of the EInvalidGraphic raised for a
// file it refuses.
TBitmap DecodeBmp(std::span<const std::uint8_t> file, const String& fileName);
