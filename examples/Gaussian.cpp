// A 19 x 19 Gaussian blur of sigma 3, each channel a weighed sum of all 361
// pixels around it: slow to run, as a direct sum over a large neighbourhood
// is.
#include <ForEachPixel.h>
#include <OpenedPicture.h>

#include <array>
#include <cmath>

namespace {

constexpr int reach = 9;
constexpr float sigma = 3.0f;

using Weights = std::array<std::array<float, 2 * reach + 1>, 2 * reach + 1>;

// How much each pixel around counts, exp(-(dx² + dy²) / 2σ²), scaled so
// that the weights add up to 1 and a plain area keeps its level.
Weights GaussianWeights()
{
    Weights weights{};
    float total = 0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            total += weights[dy + reach][dx + reach] = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
    for (auto& row : weights)
        for (float& weight : row)
            weight /= total;
    return weights;
}

} // namespace

void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, std::int32_t height)
{
    const Weights weights = GaussianWeights();
    ForEachPixelInParallel<reach>(plane, source, width, height, [&weights](const auto& source, std::int32_t x, std::int32_t y, std::uint8_t& blue, std::uint8_t& green, std::uint8_t& red) {
        const auto gaussian = [&](int channel) {
            float sum = 0;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx)
                    sum += weights[dy + reach][dx + reach] * source.Channel(channel, x + dx, y + dy);
            return static_cast<std::uint8_t>(sum + 0.5f);
        };
        blue = gaussian(0); green = gaussian(1); red = gaussian(2);
    });
}
