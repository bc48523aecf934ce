#include "AreaMean.h"

#include <ParallelRows.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <vector>

namespace {

// One target row: the source rows of its blocks summed column by column
// first, which the compiler does many bytes at a time, then each block's
// columns.
void ReduceRow(const PixelRows& source, int factor, const PixelRect& blocks, int blockRow, std::uint8_t* target,
               std::vector<std::uint32_t>& columnSums)
{
    const int left = blocks.left * factor;
    const int right = std::min(source.width, (blocks.left + blocks.width) * factor);
    const int top = blockRow * factor;
    const int bottom = std::min(source.height, top + factor);
    const auto rowBytes = static_cast<std::size_t>(3 * (right - left));
    columnSums.assign(rowBytes, 0);
    std::uint32_t* const sums = columnSums.data();
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* row = source.Row(y) + 3 * left;
        for (std::size_t i = 0; i < rowBytes; ++i)
            sums[i] += row[i];
    }
    const int rows = bottom - top;
    // A whole block's sum is divided by a power of two, a shift.
    const int wholeShift = 2 * std::countr_zero(static_cast<unsigned>(factor));
    for (int block = 0; block < blocks.width; ++block) {
        const int from = block * factor;
        const int columns = std::min(right - left - from, factor);
        const std::uint32_t* blockSums = sums + 3 * from;
        const auto count = static_cast<std::uint32_t>(rows * columns);
        for (int channel = 0; channel < 3; ++channel) {
            std::uint32_t sum = 0;
            for (int x = 0; x < columns; ++x)
                sum += blockSums[3 * x + channel];
            target[3 * block + channel] = static_cast<std::uint8_t>(
                rows == factor && columns == factor ? (sum + (count >> 1)) >> wholeShift : (sum + count / 2) / count);
        }
    }
}

} // namespace

void ReduceByAreaMean(const PixelRows& source, int factor, PixelRect blocks, std::uint8_t* target,
                      std::int64_t targetRowBytes)
{
    assert(factor > 0 && std::has_single_bit(static_cast<unsigned>(factor)));
    assert(blocks.left >= 0 && blocks.top >= 0 && blocks.left + blocks.width <= BlocksOf(source.width, factor)
           && blocks.top + blocks.height <= BlocksOf(source.height, factor));
    if (blocks.width <= 0 || blocks.height <= 0)
        return;
    const std::size_t bytesRead = std::size_t{3} * static_cast<std::size_t>(blocks.width) * factor
                                  * static_cast<std::size_t>(blocks.height) * factor;
    ForEachRowRangeInParallel(blocks.height, bytesRead, [&](std::int64_t begin, std::int64_t end) {
        std::vector<std::uint32_t> columnSums;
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
