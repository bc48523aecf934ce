/*
 * Compares the channel counts of one picture, and of the scaled difference between two, with those
 * of a plain loop over the pixels. Pictures of repeatable pseudo-random bytes are passed to the
 * counters as rows, and the plain loop reads the same bytes through At.
 */
#include <Histogram.h>
#include <ParallelRows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A picture of `width` x `height` pixels of varied values, each row padded
// with bytes that a count must not read as pixels.
struct Picture {
    // A row of 37 pixels has 111 pixel bytes and 5 of padding, 116 in all. Padding left at 0xAB
    // would raise that value's count if it were read.
    Picture(int width, int height, unsigned seed) : width(width), height(height), rowBytes(3 * width + 5)
    {
        bytes.resize(static_cast<std::size_t>(rowBytes) * height, 0xAB);
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < 3 * width; ++i) {
                // Unsigned arithmetic wraps, so a seed gives the same picture on each run. The
                // byte is taken from bits 16 to 23, as the lowest bits of such a generator repeat
                // quickly.
                seed = seed * 1103515245 + 12345;
                bytes[static_cast<std::size_t>(y * rowBytes + i)] = static_cast<std::uint8_t>(seed >> 16);
            }
    }

    // The rows point into this picture's bytes, so the picture must outlive them.
    BgrRows Rows() const { return {bytes.data(), rowBytes, width, height}; }
    std::uint8_t At(int x, int y, int channel) const
    {
        return bytes[static_cast<std::size_t>(y * rowBytes + 3 * x + channel)];
    }

    int width, height;
    std::int64_t rowBytes;
    std::vector<std::uint8_t> bytes;
};

// The counts of a plain loop over every pixel, through `value`.
template <class Value>
ChannelCounts PlainCounts(int width, int height, const Value& value)
{
    ChannelCounts counts;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < 3; ++channel)
                ++counts.counts[channel][value(x, y, channel)];
    return counts;
}

} // namespace

TEST(Histogram, CountsAsAPlainLoopDoesAcrossTheCores)
{
    // A threshold of zero lets even these small pictures be split; it holds until the end of the
    // test.
    const ParallelThresholdForTesting everything(0);
    struct Size {
        int width, height;
    };
    // 601 rows make bands of three rows but the last.
    for (const Size size : {Size{37, 23}, Size{1, 40}, Size{16, 1}, Size{1, 1}, Size{3, 601}}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const Picture first(size.width, size.height, 1);
        const Picture second(size.width, size.height, 2);
        EXPECT_EQ(CountChannels(first.Rows()),
                  PlainCounts(size.width, size.height, [&](int x, int y, int c) { return first.At(x, y, c); }));
        for (const int factor : {1, 4, 64}) {
            SCOPED_TRACE(testing::Message() << "x " << factor);
            // The difference is scaled first and capped after: at factor 64 a difference of 3
            // counts as 192, and one of 4 would be 256 and counts as 255.
            const auto shown = [&](int x, int y, int c) {
                return std::min(255, std::abs(second.At(x, y, c) - first.At(x, y, c)) * factor);
            };
            EXPECT_EQ(CountDifference(first.Rows(), second.Rows(), factor), PlainCounts(size.width, size.height, shown));
        }
    }
}
