#include "PlaneOperations.h"

#include <cstdlib>
#include <cstring>

namespace {

// Rows of a negative width hold nothing to copy.
void CopyRow(const std::uint8_t* from, std::uint8_t* to, std::int32_t width)
{
    if (width > 0)
        std::memcpy(to, from, static_cast<std::size_t>(width));
}

} // namespace

void ApplyBlackWhite(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y) {
        CopyRow(plane[0][y], plane[1][y], width);
        CopyRow(plane[0][y], plane[2][y], width);
    }
}

void ApplyPurple(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y)
        CopyRow(plane[2][y], plane[0][y], width);
}

void HundredStep(std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red)
{
    const std::int32_t b = blue;
    const std::int32_t g = green;
    const std::int32_t r = red;
    const std::int32_t sum = g + b + r;
    const std::int32_t newBlue = sum / 3;
    blue = static_cast<std::uint8_t>(newBlue);
    green = static_cast<std::uint8_t>(newBlue * r % 100);
    red = 0;
}

void ApplyHundred(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height)
{
    std::int32_t steps = 100 * 100;
    std::int32_t row = 100;
    std::int32_t column = 100;
    do {
        --steps;
        if (row < height && column < width)
            HundredStep(plane[0][row][column], plane[1][row][column], plane[2][row][column]);
        row = std::rand() % 100 + 50;
        column = std::rand() % 100 + 50;
    } while (steps > 0);
}
