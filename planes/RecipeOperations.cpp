#include "RecipeOperations.h"

#include "ForEachPixel.h"

namespace recipe {

void ApplyInvert(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height)
{
    ForEachPixel(plane, width, height, [](std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        blue = 255 - blue; green = 255 - green; red = 255 - red;
    });
}

void ApplyFadeFromLeft(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height)
{
    const float step = 256.0f / width;
    ForEachPixel(plane, width, height, [step](std::int32_t x, std::int32_t, std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        const std::uint8_t share = x * step;  // 0 at the left edge, 255 at the right
        blue = blue * share / 256; green = green * share / 256; red = red * share / 256;
    });
}

void ApplyBoxBlur(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, std::int32_t height)
{
    ForEachPixel(plane, width, height, [&source](std::int32_t x, std::int32_t y, std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        const auto mean = [&](int channel) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += source.Channel(channel, x + dx, y + dy);
            return static_cast<std::uint8_t>(sum / 9);
        };
        blue = mean(0); green = mean(1); red = mean(2);
    });
}

} // namespace recipe
