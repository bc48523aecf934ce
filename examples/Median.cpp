// A 5 x 5 median: each channel becomes the middle level of the 25 pixels
// around it. A file heavy to compile at -O3.
#include <ForEachPixel.h>
#include <OpenedPicture.h>

#include <algorithm>
#include <array>

void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, std::int32_t height)
{
    ForEachPixelInParallel<2>(plane, source, width, height, [](const auto& source, std::int32_t x, std::int32_t y, std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        const auto median = [&](int channel) {
            std::array<std::uint8_t, 25> levels;
            int at = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    levels[at++] = source.Channel(channel, x + dx, y + dy);
            std::nth_element(levels.begin(), levels.begin() + 12, levels.end());
            return levels[12];
        };
        blue = median(0); green = median(1); red = median(2);
    });
}
