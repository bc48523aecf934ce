#pragma once

#include "Graphics.h"
#include "PictureFile.h"
#include "PosixFile.h"
#include "String.h"

#include <cstdint>
#include <span>

// JPEG files, baseline or progressive, colour, grey or CMYK (Adobe's
// inverted CMYK and YCCK included), become 24-bit bitmaps turned upright as
// their EXIF orientation asks. A warning from the library that pixels were
// made up (data cut short, a corrupt stream, bytes left over after a scan's
// data) refuses the file; warnings that leave the pixels as stored (stray
// bytes between header segments, as many cameras write) do not. JPEG data
// has no checksum: damage that still decodes cannot be told from a picture.

// Whether `head`, a file's first bytes, begins as a JPEG file does.
bool HasJpegSignature(std::span<const std::uint8_t> head);

// Reads the JPEG file open in `file` into a new 24-bit bitmap, following
// `progress`: rows of its input passes and its output, and EAbort when it
// asks to stop. Raises EFOpenError for a file that cannot be read,
// EInvalidGraphic for one it refuses; each message names `fileName` and the
// cause. Between the start and the end of the picture, more than a megabyte
// of bytes outside any segment (0xFF fill bytes apart) is refused as damage.
TBitmap ReadJpegFile(const PosixFile& file, const String& fileName, ReadingProgress& progress);

// What the headers of the JPEG file open in `file` say, checked as
// ReadJpegFile checks them; the size is that of the upright picture.
PictureInfo ReadJpegInfo(const PosixFile& file, const String& fileName, ReadingProgress& progress);

// Decodes a JPEG file held whole in memory, as ReadJpegFile does; `fileName`
// only names the file in the messages.
TBitmap DecodeJpeg(std::span<const std::uint8_t> file, const String& fileName);
TBitmap DecodeJpeg(std::span<const std::uint8_t> file, const String& fileName, ReadingProgress& progress);
