#pragma once

#include "Graphics.h"

#include <cstdint>
#include <span>

// Decodes a BMP file held whole in memory into a 24-bit bitmap, as
// TBitmap::LoadFromFile does; `fileName` only names the file in the message
// of the EInvalidGraphic raised for a file it refuses.
TBitmap DecodeBmp(std::span<const std::uint8_t> file, const String& fileName);
