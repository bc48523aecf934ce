// The picture fades from black at its left edge to its own pixels at the
// right: an operation that depends on where the pixel is.
#include <ForEachPixel.h>
#include <OpenedPicture.h>

void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture&, std::int32_t width, std::int32_t height)
{
    const float step = 256.0f / width;
    ForEachPixel(plane, width, height, [step](std::int32_t x, std::int32_t, std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        const std::uint8_t share = x * step;  // 0 at the left edge, 255 at the right
        blue = blue * share / 256; green = green * share / 256; red = red * share / 256;
    });
}
