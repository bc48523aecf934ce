#pragma once

// Planes of a varied picture, or of a black one with one grey pixel, for the
// tests of the loops over them, of the opened picture and of the example
// operations.

#include "PlaneStoreOnBitmaps.h"

#include <array>
#include <cstdint>
#include <random>
#include <utility>

using Pixel = std::array<std::uint8_t, 3>;  // blue, green, red

struct Planes : PlaneStoreOnBitmaps {
    Planes(int width, int height)
    {
        AllocatePlanes(width, height);
        std::mt19937 random(3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k)
                    Plane[k][y][x] = static_cast<std::uint8_t>(random());
        SaveBackup();
    }

    // A picture that is black but for one grey pixel, in the working and
    // backup planes alike.
    Planes(int width, int height, int greyX, int greyY, std::uint8_t grey)
    {
        AllocatePlanes(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k)
                    Plane[k][y][x] = x == greyX && y == greyY ? grey : 0;
        SaveBackup();
    }

    Pixel At(int x, int y) const { return {Plane[0][y][x], Plane[1][y][x], Plane[2][y][x]}; }
    Pixel Original(int x, int y) const { return {Backup[0][y][x], Backup[1][y][x], Backup[2][y][x]}; }
};

using Position = std::pair<std::int32_t, std::int32_t>;
