#pragma once

#include "ChannelPlanes.h"

#include <cstdint>
#include <type_traits>

// Applies `operation` to every pixel of the three working planes (0 blue,
// 1 green, 2 red), one after the other: rows from the top, and within a row
// the columns from the left. The operation takes references to the pixel's
// three bytes and changes them in place, either as
//     operation(blue, green, red)
// or, when it depends on where the pixel is, as
//     operation(x, y, blue, green, red).
//
// Why a helper rather than a loop over plane[k][y][x]: a byte store may alias
// any memory, so in such a loop the compiler reloads plane[k][y] for every
// byte and gives up vectorising. Here each row's three addresses are taken
// once, into locals that no store can reach, and the loop over a row has the
// shape the compiler vectorises.
template <class Operation>
void ForEachPixel(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height, Operation&& operation)
{
    constexpr bool takesPosition =
        std::is_invocable_v<Operation&, std::int32_t, std::int32_t, std::uint8_t&, std::uint8_t&, std::uint8_t&>;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* const blue = plane[0][y];
        std::uint8_t* const green = plane[1][y];
        std::uint8_t* const red = plane[2][y];
        for (std::int32_t x = 0; x < width; ++x) {
            if constexpr (takesPosition)
                operation(x, y, blue[x], green[x], red[x]);
            else
                operation(blue[x], green[x], red[x]);
        }
    }
}
