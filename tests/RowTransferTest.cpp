#include <RowTransfer.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// Every code path gives the plain loop's bytes, for widths around the vector
// blocks of 16 and 32 pixels and at every alignment of what it writes to (the
// paths around the caches write aligned blocks only), and writes nothing past
// 3 * width row bytes or width channel bytes.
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
        for (int width : {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 100, 255}) {
            for (std::size_t offset = 0; offset < 32; ++offset) {
                SCOPED_TRACE(std::string(code.name) + " width " + std::to_string(width) + " offset "
                             + std::to_string(offset));
                const auto w = static_cast<std::size_t>(width);
                // Two bytes more, so that the copies can start a row at bytes 1 and 2.
                const std::vector<std::uint8_t> row = bytes(3 * w + 2);
                std::vector<std::uint8_t> channels[3];
                for (auto& channel : channels)
                    channel.assign(offset + w + 16, guard);
                code.split(row.data(), channels[0].data() + offset, channels[1].data() + offset,
                           channels[2].data() + offset, width);
                for (std::size_t x = 0; x < offset + w + 16; ++x)
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(channels[k][x], x >= offset && x < offset + w ? row[3 * (x - offset) + k] : guard)
                            << "x " << x << " k " << k;

                std::vector<std::uint8_t> joined(offset + 3 * w + 48, guard);
                code.join(channels[0].data() + offset, channels[1].data() + offset, channels[2].data() + offset,
                          joined.data() + offset, width);
                for (std::size_t i = 0; i < joined.size(); ++i)
                    ASSERT_EQ(joined[i], i >= offset && i < offset + 3 * w ? row[i - offset] : guard) << "byte " << i;

                // Rows copied side by side, each at an alignment of its own.
                for (int rows = 1; rows <= 3; ++rows) {
                    std::vector<std::uint8_t> copied[3];
                    std::uint8_t* to[3] = {};
                    const std::uint8_t* from[3] = {};
                    for (int r = 0; r < rows; ++r) {
                        const std::size_t at = (offset + 11 * static_cast<std::size_t>(r)) % 32;
                        copied[r].assign(at + w + 32, guard);
                        to[r] = copied[r].data() + at;
                        from[r] = row.data() + r;
                    }
                    code.copy(from, to, rows, width);
                    for (int r = 0; r < rows; ++r) {
                        const std::size_t at = to[r] - copied[r].data();
                        for (std::size_t i = 0; i < copied[r].size(); ++i)
                            ASSERT_EQ(copied[r][i], i >= at && i < at + w ? from[r][i - at] : guard)
                                << rows << " rows, row " << r << " byte " << i;
                    }
                }
            }
        }
    }
}

