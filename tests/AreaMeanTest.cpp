/*
 * Checks ReduceByAreaMean on small hand-made pictures. GreyRows lays out the source bytes, Reduced
 * runs the reduction and checks green and red against blue, and the test compares the blue values
 * left with a table.
 */
#include <AreaMean.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Rows of grey pixels, one byte value a pixel, padded to a multiple of four.
struct GreyRows {
    // Three pixels take 9 bytes and are padded to 12. Padding keeps the filler 0xEE, so a
    // reduction that read it as a pixel would get a wrong mean.
    GreyRows(int width, std::vector<std::vector<std::uint8_t>> values)
        : rowBytes((3 * width + 3) / 4 * 4), bytes(values.size() * rowBytes, 0xEE)
    {
        for (std::size_t y = 0; y < values.size(); ++y)
            for (std::size_t x = 0; x < values[y].size(); ++x)
                for (int channel = 0; channel < 3; ++channel)
                    bytes[y * rowBytes + 3 * x + channel] = static_cast<std::uint8_t>(values[y][x] + channel);
        rows = {bytes.data(), static_cast<std::int64_t>(rowBytes), width, static_cast<int>(values.size())};
    }
    // Declared before `bytes`, whose initialiser uses it: members are initialised in the order of
    // their declaration.
    std::size_t rowBytes;
    std::vector<std::uint8_t> bytes;
    // Points into `bytes`, so it is valid only as long as this object.
    PixelRows rows;
};

// The blue bytes of `blocks` reduced by `factor`; green and red follow them
// by 1 and 2, as in the source.
std::vector<std::vector<int>> Reduced(const PixelRows& source, int factor, PixelRect blocks)
{
    // The target's rows are packed without padding, hence the stride of 3 bytes a pixel.
    std::vector<std::uint8_t> target(3 * blocks.width * blocks.height);
    ReduceByAreaMean(source, factor, blocks, target.data(), 3 * blocks.width);
    std::vector<std::vector<int>> blue(blocks.height, std::vector<int>(blocks.width));
    for (int y = 0; y < blocks.height; ++y)
        for (int x = 0; x < blocks.width; ++x) {
            const std::uint8_t* pixel = &target[3 * (y * blocks.width + x)];
            EXPECT_EQ(pixel[1], pixel[0] + 1);
            EXPECT_EQ(pixel[2], pixel[0] + 2);
            blue[y][x] = pixel[0];
        }
    return blue;
}

} // namespace

TEST(AreaMean, EachBlockIsTheRoundedMeanOfThePixelsItCovers)
{
    struct Case {
        const char* what;
        int width;
        std::vector<std::vector<std::uint8_t>> source;
        int factor;
        PixelRect blocks;
        std::vector<std::vector<int>> expected;
    };
    // The sums behind the rounding cases are 101 / 4 = 25.25, 102 / 4 = 25.5 and, over 16 pixels,
    // 120 / 16 = 7.5, which gives 8. A block cut by an edge is divided by the pixels it really
    // covers: 100 and 50 give 75.
    const Case cases[] = {
        {"a 2 x 2 checker", 2, {{0, 250}, {250, 0}}, 2, {0, 0, 1, 1}, {{125}}},
        {"a mean of .25 rounds down", 2, {{10, 20}, {30, 41}}, 2, {0, 0, 1, 1}, {{25}}},
        {"a mean of .5 rounds up", 2, {{10, 20}, {30, 42}}, 2, {0, 0, 1, 1}, {{26}}},
        {"blocks cut by the right and bottom edges", 3, {{0, 4, 100}, {8, 12, 50}, {200, 100, 7}}, 2,
         {0, 0, 2, 2}, {{6, 75}, {150, 7}}},
        {"blocks from an offset", 4, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 3}, {0, 0, 5, 7}}, 2, {1, 1, 1, 1}, {{4}}},
        {"factor 4 over 16 pixels", 4, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}}, 4,
         {0, 0, 1, 1}, {{8}}},
        {"factor 1 copies", 3, {{1, 2, 3}, {4, 5, 6}}, 1, {1, 0, 2, 2}, {{2, 3}, {5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GreyRows source(c.width, c.source);
        EXPECT_EQ(Reduced(source.rows, c.factor, c.blocks), c.expected);
    }
}
