#pragma once

#include "Graphics.h"
#include "String.h"

// What a picture file's headers say, before any pixel is read.
struct PictureInfo {
    int Width = 0;
    int Height = 0;
    // For people: the picture's kind, e.g. "24-bit BMP".
    String Kind;
};

// Reads the picture in `fileName`, of any kind this program opens, into a
// new 24-bit bitmap. Raises EFOpenError for a file that cannot be opened or
// read and EInvalidGraphic for one it refuses, each naming the file and the
// cause.
TBitmap ReadPictureFile(const String& fileName);

// The size and kind of the picture in `fileName`, from its headers alone,
// refused as ReadPictureFile would refuse those headers.
PictureInfo ReadPictureInfo(const String& fileName);
