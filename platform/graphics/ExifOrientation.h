#pragma once

#include "Graphics.h"

#include <cstdint>
#include <span>

// How a camera's stored rows are to be turned to show the scene upright: the
// values of the EXIF Orientation tag, named by what they ask for.
enum class Orientation : std::uint16_t {
    Upright = 1,
    Mirrored = 2,           // left and right swapped
    UpsideDown = 3,         // turned by 180 degrees
    MirroredUpsideDown = 4, // top and bottom swapped
    Transposed = 5,         // mirrored, then turned a quarter anticlockwise
    TurnedRight = 6,        // to be turned a quarter clockwise
    Transversed = 7,        // mirrored, then turned a quarter clockwise
    TurnedLeft = 8,         // to be turned a quarter anticlockwise
};

// The orientation that the EXIF block `exif` (an APP1 segment's contents,
// beginning "Exif\0\0") gives its picture; Upright when it gives none or a
// value out of range, or cannot be read.
Orientation ReadExifOrientation(std::span<const std::uint8_t> exif);

// Whether the picture's width and height swap when it is turned upright.
bool SwapsSides(Orientation orientation);

// The picture `stored` turned upright as `orientation` asks.
TBitmap TurnUpright(const TBitmap& stored, Orientation orientation);
