/*
 * Per-pixel recipes handed to the ForEachPixel family, which does the walking. Invert and fade
 * need only the pixel's own values and work on the planes alone. Blur and edges read neighbours
 * from the opened picture and write to the planes, so results already written never feed into
 * later pixels.
 */
#include "RecipeOperations.h"

#include "ForEachPixel.h"

#include <algorithm>
#include <cmath>

namespace recipe {

namespace {

// The Sobel kernels: how much each of the 3 x 3 pixels counts towards the
// change from left to right and from top to bottom.
constexpr int sobelX[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
// The transpose of sobelX. Each kernel's weights sum to zero, so an evenly coloured area gives no
// edge.
constexpr int sobelY[3][3] = {{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}};

const auto invert = [](std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
    blue = 255 - blue; green = 255 - green; red = 255 - red;
};

// `source` is generic so that one body serves both blurs, whether it is handed an OpenedPicture or
// a view of the rows around the pixel.
const auto boxBlur = [](const auto& source, std::int32_t x, std::int32_t y, std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
    const auto mean = [&](int channel) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                sum += source.Channel(channel, x + dx, y + dy);
        return static_cast<std::uint8_t>(sum / 9);
    };
    blue = mean(0); green = mean(1); red = mean(2);
};

} // namespace

void ApplyInvert(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height)
{
    ForEachPixel(plane, width, height, invert);
}

void ApplyInvertInParallel(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height)
{
    ForEachPixelInParallel(plane, width, height, invert);
}

void ApplyFadeFromLeft(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height)
{
    // At width 512 the step is 0.5, so column 256 gets share 128 and halves its pixel: 200 becomes
    // 100.
    const float step = 256.0f / width;
    ForEachPixel(plane, width, height, [step](std::int32_t x, std::int32_t, std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        const std::uint8_t share = x * step;  // 0 at the left edge, 255 at the right
        blue = blue * share / 256; green = green * share / 256; red = red * share / 256;
    });
}

void ApplyBoxBlur(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, std::int32_t height)
{
    // The reach of 1 matches the offsets -1..1 in boxBlur; widen both together, or the outer reads
    // take the slower clamped path.
    ForEachPixelInParallel<1>(plane, source, width, height, boxBlur);
}

void ApplyBoxBlurWithoutReach(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                              std::int32_t height)
{
    ForEachPixel(plane, width, height, [&source](std::int32_t x, std::int32_t y, std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        boxBlur(source, x, y, blue, green, red);
    });
}

void ApplySobelEdges(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, std::int32_t height)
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
            // Capped before the cast, since a float beyond 255 does not fit the byte. Columns of
            // 0, 50 and 100 give gx = 400 and gy = 0, hence 255; columns of 0, 5 and 10 give 40.
            return static_cast<std::uint8_t>(std::min(255.0f, std::sqrt(static_cast<float>(gx * gx + gy * gy))));
        };
        blue = edge(0); green = edge(1); red = edge(2);
    });
}

} // namespace recipe
