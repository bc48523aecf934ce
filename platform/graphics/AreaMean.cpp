/*
 * Shrinks a picture by replacing each square block of pixels with its rounded mean.
 * ReduceByAreaMean hands ranges of target rows to the cores, and each row either is copied, at
 * factor 1, or goes through ReduceRow, which adds up columns first and then the columns of each
 * block. Threads share only the source, which they read, and the target, where each writes its own
 * rows.
 */
#include "AreaMean.h"

#include <ParallelRows.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <vector>

namespace {

// Source columns summed at a time: their sums stay in the first-level cache.
constexpr int kColumnsAtATime = 512;

// One target row, a few hundred source columns at a time: the source rows of
// those columns summed column by column first, which the compiler does many
// bytes at a time, then each block's columns. A column's sum of at most 256
// rows fits 16 bits.
void ReduceRow(const PixelRows& source, int factor, const PixelRect& blocks, int blockRow, std::uint8_t* target,
               std::vector<std::uint16_t>& columnSums)
{
    const int top = blockRow * factor;
    // Fewer than `factor` at the bottom edge: height 10 and factor 4 leave 2 rows for block row 2.
    const int rows = std::min(source.height, top + factor) - top;
    // Whole blocks, so that none is split between two passes: factor 8 takes 64 blocks, 512
    // columns.
    const int blocksAtATime = std::max(1, kColumnsAtATime / factor);
    // A whole block's sum is divided by a power of two, a shift.
    const int wholeShift = 2 * std::countr_zero(static_cast<unsigned>(factor));
    // Allocates on a range's first row only; the later rows ask for the same size.
    columnSums.resize(static_cast<std::size_t>(3 * factor * blocksAtATime));
    std::uint16_t* __restrict const sums = columnSums.data();
    for (int first = 0; first < blocks.width; first += blocksAtATime) {
        const int left = (blocks.left + first) * factor;
        const int right = std::min(source.width, (blocks.left + std::min(blocks.width, first + blocksAtATime)) * factor);
        const int bytes = 3 * (right - left);
        // The buffer may still hold the previous pass's sums.
        std::fill_n(sums, bytes, 0);
        for (int y = top; y < top + rows; ++y) {
            const std::uint8_t* __restrict const row = source.Row(y) + 3 * left;
            for (int i = 0; i < bytes; ++i)
                sums[i] = static_cast<std::uint16_t>(sums[i] + row[i]);
        }
        std::uint8_t* out = target + 3 * first;
        for (int from = 0; from < right - left; from += factor, out += 3) {
            const int columns = std::min(right - left - from, factor);
            const std::uint16_t* blockSums = sums + 3 * from;
            std::uint32_t blue = 0, green = 0, red = 0;
            for (int x = 0; x < columns; ++x) {
                blue += blockSums[3 * x];
                green += blockSums[3 * x + 1];
                red += blockSums[3 * x + 2];
            }
            if (rows == factor && columns == factor) {
                // Adding half the divisor first rounds to nearest: at factor 2 the shift is 2, and
                // a sum of 7 gives (7 + 2) >> 2 = 2.
                const std::uint32_t half = std::uint32_t{1} << wholeShift >> 1;
                out[0] = static_cast<std::uint8_t>((blue + half) >> wholeShift);
                out[1] = static_cast<std::uint8_t>((green + half) >> wholeShift);
                out[2] = static_cast<std::uint8_t>((red + half) >> wholeShift);
            } else {
                // A cut block is divided by the pixels it has, say 2 rows x 3 columns = 6, which
                // need not be a power of two.
                const auto count = static_cast<std::uint32_t>(rows * columns);
                out[0] = static_cast<std::uint8_t>((blue + count / 2) / count);
                out[1] = static_cast<std::uint8_t>((green + count / 2) / count);
                out[2] = static_cast<std::uint8_t>((red + count / 2) / count);
            }
        }
    }
}

} // namespace

void ReduceByAreaMean(const PixelRows& source, int factor, PixelRect blocks, std::uint8_t* target,
                      std::int64_t targetRowBytes)
{
    assert(factor > 0 && factor <= 256 && std::has_single_bit(static_cast<unsigned>(factor)));
    assert(blocks.left >= 0 && blocks.top >= 0 && blocks.left + blocks.width <= BlocksOf(source.width, factor)
           && blocks.top + blocks.height <= BlocksOf(source.height, factor));
    if (blocks.width <= 0 || blocks.height <= 0)
        return;
    // Counts cut blocks as whole ones; the figure only decides whether the work is split.
    const std::size_t bytesRead = std::size_t{3} * static_cast<std::size_t>(blocks.width) * factor
                                  * static_cast<std::size_t>(blocks.height) * factor;
    ForEachRowRangeInParallel(blocks.height, bytesRead, [&](std::int64_t begin, std::int64_t end) {
        // One buffer per range, so threads never add into each other's sums.
        std::vector<std::uint16_t> columnSums;
        for (std::int64_t row = begin; row < end; ++row) {
            std::uint8_t* out = target + row * targetRowBytes;
            const int blockRow = blocks.top + static_cast<int>(row);
            if (factor == 1)
                std::memcpy(out, source.Row(blockRow) + 3 * blocks.left, std::size_t{3} * blocks.width);
            else
                ReduceRow(source, factor, blocks, blockRow, out, columnSums);
        }
    });
}
