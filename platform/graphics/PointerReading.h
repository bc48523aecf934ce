#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture pixel's values in one view, under the view's label ("source").
struct LabelledPixel {
    std::string label;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// What resting the pointer on a view reads: the picture pixel's place, its
// values in each view whose picture has it, and the views' scale:
// "x 120  y 45   source R 30 G 20 B 10   result R 10 G 10 B 10   25 %".
std::string PointerReading(int x, int y, const std::vector<LabelledPixel>& values, int zoom);

// The scale of `zoom` (see ZoomedPicture.h) in percent, to three significant
// digits: "1600 %", "100 %", "12.5 %", "3.12 %".
std::string ScaleText(int zoom);
