#pragma once

#include <Graphics.h>

#include <array>
#include <cstdint>
#include <vector>

// One pixel's bytes as a bitmap stores them: blue, green, red.
using Pixel = std::array<std::uint8_t, 3>;

inline constexpr Pixel kBlack{0, 0, 0};
inline constexpr Pixel kWhite{255, 255, 255};

Pixel PixelAt(const TBitmap& bitmap, int x, int y);

// Every byte of every row, padding included, top row first.
std::vector<std::uint8_t> BitmapBytes(const TBitmap& bitmap);
