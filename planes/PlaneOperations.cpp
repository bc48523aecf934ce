#include "PlaneOperations.h"

#include "RowTransfer.h"

#include <cstdlib>

void ApplyBlackWhite(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height)
{
    const RowTransferCode& code = BestRowTransfer(PlanesBytes(2, width, height));
    for (std::int32_t y = 0; y < height; ++y) {
        code.copy(&plane[0][y], &plane[1][y], 1, width);
        code.copy(&plane[0][y], &plane[2][y], 1, width);
    }
}

void ApplyPurple(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height)
{
    const RowTransferCode& code = BestRowTransfer(PlanesBytes(1, width, height));
    for (std::int32_t y = 0; y < height; ++y)
        code.copy(&plane[2][y], &plane[0][y], 1, width);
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
