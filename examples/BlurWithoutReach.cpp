// The 3 x 3 box blur written without a reach: the opened picture captured
// and read through ForEachPixel, each of its 27 reads clamped to the
// picture, on one core. It gives the bytes of Blur.cpp, many times slower.
#include <ForEachPixel.h>
#include <OpenedPicture.h>

void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, std::int32_t height)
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
