#pragma once

#include "ChannelPlanes.h"
#include "OperationSignature.h"

#include <cstdint>

// The filters' arithmetic: each changes the three working planes (0 blue,
// 1 green, 2 red) of width x height pixels in place, and touches no window.
// A new filter is one more function of this shape.
using PlaneOperation = void (*)(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height);

// An operation that also reads the opened picture around a pixel (blur,
// sharpen, edges): `source` keeps its pixels unchanged while `plane` changes.
using PlaneOperationWithSource = OperationWithSource*;

// "b/w": green and red take the pixel's blue, so the grey level is the blue
// component itself.
void ApplyBlackWhite(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height);

// "purple": blue takes the pixel's red.
void ApplyPurple(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height);

// "hundred": 10000 steps, the first on row 100, column 100, each later one on
// a row and then a column drawn from rand() in 50..149. Positions outside a
// picture smaller than 150 x 150 are left out, their draws still made, so the
// generator always moves on by exactly 20000 numbers.
void ApplyHundred(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height);

// One step of "hundred" on one pixel: blue becomes the mean of the three
// components (truncated), green that new blue times the old red mod 100, red 0.
void HundredStep(std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red);
