#pragma once

#include <array>
#include <cstdint>

// How many pixels of a picture have each value, 0 to 255, in each channel:
// counts[0] blue, counts[1] green, counts[2] red.
struct ChannelCounts {
    std::array<std::array<std::uint64_t, 256>, 3> counts{};

    bool operator==(const ChannelCounts&) const = default;
};

// 24-bit rows (blue, green, red bytes per pixel) of a picture, `rowBytes`
// apart, from `first`.
struct BgrRows {
    const std::uint8_t* first = nullptr;
    std::int64_t rowBytes = 0;
    int width = 0;
    int height = 0;
};

// The counts of the whole picture, across the cores.
ChannelCounts CountChannels(const BgrRows& picture);

// The counts of the difference of two pictures of one size as the
// comparison window shows it: |second - first| of each channel times
// `factor`, at most 255; across the cores.
ChannelCounts CountDifference(const BgrRows& first, const BgrRows& second, int factor);
