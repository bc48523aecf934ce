#pragma once

#include <ChannelPlanes.h>
#include <Graphics.h>

#include <cstdint>

// A byte that differs from pixel to pixel and from channel to channel (0
// blue, 1 green, 2 red); `seed` tells one filling from another.
std::uint8_t Pattern(int x, int y, int k, int seed = 0);

// A bitmap of width x height whose every byte, padding included, is the
// pattern of its pixel and channel.
void FillBitmap(TBitmap& bitmap, int width, int height, int seed = 0);

// The first width x height pixels of three planes, filled with the pattern.
void FillPlanes(const ChannelPlane (&planes)[3], int width, int height, int seed);

// The first of `height` rows whose first `width` pixels do not all hold the
// pattern of `seed`, or `height` when every row holds it.
int FirstRowOtherThan(const ChannelPlane (&planes)[3], int width, int height, int seed);

bool PlanesHold(const ChannelPlane (&planes)[3], int width, int height, int seed);
