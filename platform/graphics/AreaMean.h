#pragma once

#include <cstdint>

// Rows of 24-bit pixels, blue, green and red bytes, `rowBytes` apart.
struct PixelRows {
    const std::uint8_t* first = nullptr;
    std::int64_t rowBytes = 0;
    int width = 0;
    int height = 0;

    const std::uint8_t* Row(int y) const { return first + y * rowBytes; }
};

// Columns left..left+width-1 and rows top..top+height-1.
struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Writes one pixel for each `factor` x `factor` block of `source` in
// `blocks` (counted in blocks from the source's top-left corner) to the rows
// from `target`, `targetRowBytes` apart: the rounded mean of the source
// pixels the block covers, so a block cut by the source's right or bottom
// edge is the mean of the pixels it has. `factor` is a power of two up to
// 256; 1 copies. `blocks` lies inside the source's blocks. Large work is split
// across the cores.
void ReduceByAreaMean(const PixelRows& source, int factor, PixelRect blocks, std::uint8_t* target,
                      std::int64_t targetRowBytes);

// Blocks of `factor` pixels that `pixels` pixels make, the last one cut short.
inline int BlocksOf(int pixels, int factor)
{
    return static_cast<int>((std::int64_t{pixels} + factor - 1) / factor);
}
