/*
 * Reads a bitmap's stored bytes row by row through ScanLine, for tests that compare pixels or
 * whole images.
 */
#include "BitmapPixels.h"

Pixel PixelAt(const TBitmap& bitmap, int x, int y)
{
    // Three bytes per pixel: x = 2 starts at byte 6.
    const std::uint8_t* pixel = bitmap.ScanLine(y) + 3 * x;
    return {pixel[0], pixel[1], pixel[2]};
}

std::vector<std::uint8_t> BitmapBytes(const TBitmap& bitmap)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < bitmap.Height(); ++y)
        bytes.insert(bytes.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.RowBytes());
    return bytes;
}
