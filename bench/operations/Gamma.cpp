// The tuned gamma of docs/parameters.md, as a whole operations/Button4.cpp:
// each channel's value through a table of 256, made once a run for the
// gamma set on the slider.
#include <ForEachPixel.h>

#include <cmath>
#include <cstdint>

void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t width, std::int32_t height)
{
    const double gamma = Parameter("gamma", 0.1, 5.0, 1.0);
    std::uint8_t table[256];
    for (int value = 0; value < 256; ++value)
        table[value] = static_cast<std::uint8_t>(std::lround(255.0 * std::pow(value / 255.0, 1.0 / gamma)));
    ForEachPixelInParallel(plane, width, height, [&table](std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        blue = table[blue];
        green = table[green];
        red = table[red];
    });
}
