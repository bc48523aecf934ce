/*
 * Puts the pointer's reading together as plain text: the place first, then each view's values
 * after its label, the scale last.
 */
#include "PointerReading.h"

#include <cmath>
#include <cstdio>

std::string PointerReading(int x, int y, const std::vector<LabelledPixel>& values, int zoom)
{
    std::string reading = "x " + std::to_string(x) + "  y " + std::to_string(y);
    for (const LabelledPixel& value : values) {
        reading += "   ";
        if (!value.label.empty())
            reading += value.label + " ";
        reading += "R " + std::to_string(value.red) + " G " + std::to_string(value.green) + " B "
                   + std::to_string(value.blue);
    }
    return reading + "   " + ScaleText(zoom);
}

std::string ScaleText(int zoom)
{
    if (zoom >= 0)
        return std::to_string(100 << zoom) + " %";
    char text[32];
    // ldexp halves 100 once per step below zero, so zoom -3 prints 12.5 and -1 prints 50.
    std::snprintf(text, sizeof text, "%.3g %%", std::ldexp(100.0, zoom));
    return text;
}
