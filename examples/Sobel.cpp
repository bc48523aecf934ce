// Edges: each channel becomes min(255, sqrt(gx^2 + gy^2)), truncated, gx and
// gy the Sobel sums of the 3 x 3 pixels around it; past the edges the edge
// pixels count again.
#include <ForEachPixel.h>
#include <OpenedPicture.h>

#include <algorithm>
#include <cmath>

namespace {

// The Sobel kernels: how much each of the 3 x 3 pixels counts towards the
// change from left to right and from top to bottom.
constexpr int sobelX[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
constexpr int sobelY[3][3] = {{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}};

} // namespace

void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, std::int32_t height)
{
    ForEachPixelInParallel<1>(plane, source, width, height, [](const auto& source, std::int32_t x, std::int32_t y, std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        const auto edge = [&](int channel) {
            int gx = 0, gy = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int level = source.Channel(channel, x + dx, y + dy);
                    gx += sobelX[dy + 1][dx + 1] * level;
                    gy += sobelY[dy + 1][dx + 1] * level;
                }
            return static_cast<std::uint8_t>(std::min(255.0f, std::sqrt(static_cast<float>(gx * gx + gy * gy))));
        };
        blue = edge(0); green = edge(1); red = edge(2);
    });
}
