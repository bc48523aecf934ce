#pragma once

#include "Graphics.h"
#include "String.h"

// Writes the bitmap as a bottom-up 24-bit BMP file, replacing a file of that
// name only once every byte is written and flushed to the disk: a failed save
// leaves neither a partial file nor a changed old one. When it returns, the
// file and its name are on the disk (the folder is flushed too), or, where
// the folder cannot be flushed, the file is saved all the same and a warning
// (Warnings.h) says that a power cut may lose it. Raises EFCreateError naming
// the file and the system's reason, or EInvalidGraphicOperation for a bitmap
// that no BMP file can hold.
void WriteBmpFile(const TBitmap& bitmap, const String& fileName);
