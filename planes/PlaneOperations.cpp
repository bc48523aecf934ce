/*
 * Changes the working planes in place. Two filters pass a per-pixel lambda to ForEachPixel; the
 * third visits single positions, so a pixel hit again starts from what the last step left there.
 */
#include "PlaneOperations.h"

#include "ForEachPixel.h"

#include <cstdlib>

void ApplyBlackWhite(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height)
{
    ForEachPixel(plane, width, height, [](std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        green = blue;
        red = blue;
    });
}

void ApplyPurple(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height)
{
    ForEachPixel(plane, width, height, [](std::uint8_t& blue, std::uint8_t&, std::uint8_t& red) { blue = red; });
}

void HundredStep(std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red)
{
    // Old values are read before any is overwritten: blue 10, green 20, red 33 give blue 21 and
    // green 21 * 33 % 100 = 93.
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
        // Row is drawn before column; swapping them would change which pixels a given seed
        // reaches.
        row = std::rand() % 100 + 50;
        column = std::rand() % 100 + 50;
    } while (steps > 0);
}
