#include <RowTransfer.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

// Every code path gives the plain loop's bytes, for widths around the vector
// block of 16 pixels, and writes nothing past 3 * width row bytes or width
// channel bytes.
TEST(RowTransfer, EveryPathGivesThePlainBytes)
{
    const auto codes = AvailableRowTransfers();
    ASSERT_EQ(codes.front().name, "plain");
    std::mt19937 random(7);
    const auto bytes = [&](std::size_t n) {
        std::vector<std::uint8_t> v(n);
        for (auto& b : v)
            b = static_cast<std::uint8_t>(random());
        return v;
    };
    constexpr std::uint8_t guard = 0xA5;

    for (const RowTransferCode& code : codes) {
        for (int width : {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 100, 255}) {
            SCOPED_TRACE(std::string(code.name) + " width " + std::to_string(width));
            const auto w = static_cast<std::size_t>(width);
            const std::vector<std::uint8_t> row = bytes(3 * w);
            std::vector<std::uint8_t> channels[3];
            for (auto& channel : channels)
                channel.assign(w + 16, guard);
            code.split(row.data(), channels[0].data(), channels[1].data(), channels[2].data(), width);
            for (std::size_t x = 0; x < w + 16; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(channels[k][x], x < w ? row[3 * x + k] : guard) << "x " << x << " k " << k;

            std::vector<std::uint8_t> joined(3 * w + 48, guard);
            code.join(channels[0].data(), channels[1].data(), channels[2].data(), joined.data(), width);
            for (std::size_t i = 0; i < joined.size(); ++i)
                ASSERT_EQ(joined[i], i < 3 * w ? row[i] : guard) << "byte " << i;
        }
    }
}
