#include "Histogram.h"

#include <ParallelRows.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Counts of one range of rows, in twelve tables: byte k of a run of four
// pixels counts in table k, so that the twelve increments of the run go to
// twelve counters rather than wait on each other, which is most of a plain
// loop's time on a flat picture. Table k is of channel k % 3.
struct PartCounts {
    std::array<std::array<std::uint32_t, 256>, 12> tables{};

    // Counts the `width` pixels of `row`.
    void Count(const std::uint8_t* row, int width)
    {
        static_assert(std::endian::native == std::endian::little, "byte k of a word is its k-th lowest");
        int x = 0;
        // Twelve bytes in three loads, rather than one load each.
        for (; x + 4 <= width; x += 4) {
            std::uint32_t words[3];
            std::memcpy(words, row + 3 * x, sizeof words);
            for (int word = 0; word < 3; ++word)
                for (int k = 0; k < 4; ++k)
                    ++tables[4 * word + k][(words[word] >> (8 * k)) & 255];
        }
        for (; x < width; ++x)
            for (int channel = 0; channel < 3; ++channel)
                ++tables[channel][row[3 * x + channel]];
    }

    void AddInto(ChannelCounts& whole) const
    {
        for (int table = 0; table < 12; ++table)
            for (int value = 0; value < 256; ++value)
                whole.counts[table % 3][value] += tables[table][value];
    }
};

// The counts of `rows` rows through `valuesOf`, which writes a row's 3 *
// width channel values into its buffer and gives where they are, across the
// cores. A part's 32-bit counters hold the largest picture's 2^28 pixels.
template <class RowValues>
ChannelCounts CountRows(int width, int height, std::size_t bytes, const RowValues& valuesOf)
{
    // The rows in a few bands a core, so that the parts' counts, made and
    // added up one part at a time, cost nothing beside the rows'.
    constexpr std::int64_t kBands = 256;
    const std::int64_t bandRows = (height + kBands - 1) / kBands;
    const std::int64_t bands = height == 0 ? 0 : (height + bandRows - 1) / bandRows;
    ChannelCounts whole;
    std::mutex adding;
    ForEachRowRangeInParallel(bands, bytes, [&](std::int64_t firstBand, std::int64_t endBand) {
        PartCounts part;
        std::vector<std::uint8_t> buffer(3 * static_cast<std::size_t>(width));
        const std::int64_t end = std::min<std::int64_t>(height, endBand * bandRows);
        for (auto y = static_cast<int>(firstBand * bandRows); y < end; ++y)
            part.Count(valuesOf(y, buffer.data()), width);
        const std::lock_guard lock(adding);
        part.AddInto(whole);
    });
    return whole;
}

std::size_t BytesOf(const BgrRows& picture)
{
    return 3 * static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
}

} // namespace

ChannelCounts CountChannels(const BgrRows& picture)
{
    return CountRows(picture.width, picture.height, BytesOf(picture),
                     [&](int y, std::uint8_t*) { return picture.first + y * picture.rowBytes; });
}

ChannelCounts CountDifference(const BgrRows& first, const BgrRows& second, int factor)
{
    const int length = 3 * first.width;
    // Above this a difference times the factor is 255.
    const int largest = 255 / factor;
    return CountRows(first.width, first.height, 2 * BytesOf(first), [&](int y, std::uint8_t* buffer) {
        const std::uint8_t* __restrict from = first.first + y * first.rowBytes;
        const std::uint8_t* __restrict to = second.first + y * second.rowBytes;
        for (int i = 0; i < length; ++i) {
            const int apart = from[i] > to[i] ? from[i] - to[i] : to[i] - from[i];
            buffer[i] = static_cast<std::uint8_t>(apart > largest ? 255 : apart * factor);
        }
        return static_cast<const std::uint8_t*>(buffer);
    });
}
