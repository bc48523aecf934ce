/*
 * Fills bitmaps and planes with bytes computed from position, channel and seed, and checks planes
 * by computing the same bytes again, so no reference copy is needed.
 */
#include "PlanePattern.h"

std::uint8_t Pattern(int x, int y, int k, int seed)
{
    // The sum wraps at 256: x = 30, y = 2, k = 1 and seed 0 give 210 + 62 + 101 = 373, stored as
    // 117.
    return static_cast<std::uint8_t>(x * 7 + y * 31 + k * 101 + seed);
}

void FillBitmap(TBitmap& bitmap, int width, int height, int seed)
{
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < bitmap.RowBytes(); ++i)
            bitmap.ScanLine(y)[i] = Pattern(i / 3, y, i % 3, seed);
}

void FillPlanes(const ChannelPlane (&planes)[3], int width, int height, int seed)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                planes[k][y][x] = Pattern(x, y, k, seed);
}

int FirstRowOtherThan(const ChannelPlane (&planes)[3], int width, int height, int seed)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                if (planes[k][y][x] != Pattern(x, y, k, seed))
                    return y;
    return height;
}

bool PlanesHold(const ChannelPlane (&planes)[3], int width, int height, int seed)
{
    // With a height of 0 no row can differ, so the result is true.
    return FirstRowOtherThan(planes, width, height, seed) == height;
}
