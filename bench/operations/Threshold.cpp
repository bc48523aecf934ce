// The tuned threshold of docs/parameters.md, as a whole operations/Button4.cpp:
// white where a pixel's mean of its channels reaches the level set on the
// slider, black below it.
#include <ForEachPixel.h>

#include <cstdint>

void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t width, std::int32_t height)
{
    const int level = Parameter("level", 0, 255, 128);
    ForEachPixelInParallel(plane, width, height, [level](std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        const int mean = (blue + green + red) / 3;
        blue = green = red = mean >= level ? 255 : 0;
    });
}
