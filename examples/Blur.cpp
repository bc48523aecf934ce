// The 3 x 3 box blur: each channel becomes the mean of the 9 pixels of the
// opened picture around it, truncated; past the edges the edge pixels count
// again. A neighbourhood operation of reach 1, its rows split across the
// cores.
#include <ForEachPixel.h>
#include <OpenedPicture.h>

void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, std::int32_t height)
{
    ForEachPixelInParallel<1>(plane, source, width, height, [](const auto& source, std::int32_t x, std::int32_t y, std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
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
