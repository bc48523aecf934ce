// The negative again, its rows split across the cores: each pixel's result
// comes from its own bytes alone, so the order does not matter.
#include <ForEachPixel.h>
#include <OpenedPicture.h>

void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t width, std::int32_t height)
{
    ForEachPixelInParallel(plane, width, height, [](std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        blue = 255 - blue; green = 255 - green; red = 255 - red;
    });
}
