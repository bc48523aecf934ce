// Every channel becomes 255 minus itself: the picture's negative.
#include <ForEachPixel.h>
#include <OpenedPicture.h>

void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t width, std::int32_t height)
{
    ForEachPixel(plane, width, height, [](std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        blue = 255 - blue; green = 255 - green; red = 255 - red;
    });
}
