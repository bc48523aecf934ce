#include "Histogram.h"

#include <ParallelRows.h>

#include <cstddef>
#include <mutex>
#include <vector>

namespace {

// Counts of one range of rows, four tables a channel side by side: a run of
// equal values then adds to four counters in turn rather than waiting on
// one, which is most of a plain loop's time on a flat picture.
struct PartCounts {
    std::array<std::array<std::uint32_t, 256>, 12> tables{};

    void AddInto(ChannelCounts& whole) const
    {
        for (int channel = 0; channel < 3; ++channel)
            for (int value = 0; value < 256; ++value)
                for (int table = 0; table < 4; ++table)
                    whole.counts[channel][value] += tables[4 * channel + table][value];
    }
};

// The counts of `rows` rows through `valuesOf`, which writes a row's 3 *
// width channel values into its buffer and gives where they are, across the
// cores. A part's 32-bit counters hold the largest picture's 2^28 pixels.
template <class RowValues>
ChannelCounts CountRows(int width, int height, std::size_t bytes, const RowValues& valuesOf)
{
    ChannelCounts whole;
    std::mutex adding;
    ForEachRowRangeInParallel(height, bytes, [&](std::int64_t begin, std::int64_t end) {
        PartCounts part;
        std::vector<std::uint8_t> buffer(3 * static_cast<std::size_t>(width));
        for (auto y = static_cast<int>(begin); y < end; ++y) {
            const std::uint8_t* __restrict row = valuesOf(y, buffer.data());
            int x = 0;
            for (; x + 4 <= width; x += 4) {
                const std::uint8_t* pixel = row + 3 * x;
                for (int i = 0; i < 4; ++i)
                    for (int channel = 0; channel < 3; ++channel)
                        ++part.tables[4 * channel + i][pixel[3 * i + channel]];
            }
            for (; x < width; ++x)
                for (int channel = 0; channel < 3; ++channel)
                    ++part.tables[4 * channel][row[3 * x + channel]];
        }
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
