#pragma once

#include "ChannelPlanes.h"
#include "OpenedPicture.h"

#include <Exception.h>
#include <ParallelRows.h>

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The planes as OpenCV's matrices, for an operation that stands on OpenCV:
//
//     WithMats(plane, source, width, height, [](const cv::Mat (&picture)[3], cv::Mat (&result)[3]) {
//         for (int c = 0; c < 3; ++c)
//             cv::GaussianBlur(picture[c], result[c], cv::Size(19, 19), 3.0, 3.0, cv::BORDER_REPLICATE);
//     });
//
// `picture` holds the opened picture's channels (0 blue, 1 green, 2 red) and
// `result` the working planes, which start as the picture, each a width x
// height matrix of CV_8UC1. Where a plane's rows lie one after another at one
// step, as the runner lays them, a matrix is the plane itself, and a call
// that writes into `result[c]` at its size and type writes the result in
// place; `picture` is then read only. Elsewhere (row by row allocations) the
// matrices are copies, made and copied back across the cores. A
// `result[c]` bound to another matrix (`result[c] = equalised;`) of the same
// size and type is copied into its plane; one of another size or type raises
// an Exception that says which channel holds what.
//
// MergedBgr and SplitBgr serve the few calls that want a channel's pixels
// side by side (cv::cvtColor): the three matrices as one of CV_8UC3, and one
// such matrix back into three, across the cores.

namespace planes_as_mats {

// The distance between rows, when the `height` rows at `rows` lie one after
// another at one distance of at least `width` bytes; 0 when they do not.
inline std::size_t CommonStep(const std::uint8_t* const* rows, std::int32_t width, std::int32_t height)
{
    if (height == 1)
        return static_cast<std::size_t>(width);
    const std::ptrdiff_t step = rows[1] - rows[0];
    if (step < width)
        return 0;
    for (std::int32_t y = 1; y + 1 < height; ++y)
        if (rows[y + 1] - rows[y] != step)
            return 0;
    return static_cast<std::size_t>(step);
}

// The rows as a matrix over them, or as a copy where they are not one block.
inline cv::Mat MatOf(const std::uint8_t* const* rows, std::int32_t width, std::int32_t height)
{
    if (const std::size_t step = CommonStep(rows, width, height))
        return cv::Mat(height, width, CV_8UC1, const_cast<std::uint8_t*>(rows[0]), step);
    cv::Mat copy(height, width, CV_8UC1);
    ForEachRowRangeInParallel(height, copy.total(), [&](std::int64_t begin, std::int64_t end) {
        for (auto y = static_cast<std::int32_t>(begin); y < end; ++y)
            std::memcpy(copy.ptr(y), rows[y], static_cast<std::size_t>(width));
    });
    return copy;
}

inline std::string Described(const cv::Mat& matrix)
{
    if (matrix.empty())
        return "no matrix";
    return "a " + std::to_string(matrix.cols) + "x" + std::to_string(matrix.rows) + " matrix of "
           + cv::typeToString(matrix.type());
}

// `matrix` into the plane's rows, unless it is those rows.
inline void IntoPlane(const cv::Mat& matrix, int channel, std::uint8_t* const* rows, std::int32_t width,
                      std::int32_t height)
{
    if (matrix.rows != height || matrix.cols != width || matrix.type() != CV_8UC1)
        throw Exception("result[" + std::to_string(channel) + "] holds " + Described(matrix) + "; it must be a "
                        + std::to_string(width) + "x" + std::to_string(height)
                        + " matrix of CV_8UC1, the size and type of its plane.");
    ForEachRowRangeInParallel(height, matrix.total(), [&](std::int64_t begin, std::int64_t end) {
        for (auto y = static_cast<std::int32_t>(begin); y < end; ++y)
            if (matrix.ptr(y) != rows[y])
                std::memmove(rows[y], matrix.ptr(y), static_cast<std::size_t>(width));
    });
}

} // namespace planes_as_mats

template <class Function>
void WithMats(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, std::int32_t height,
              Function&& function)
{
    if (width <= 0 || height <= 0)
        return;
    cv::Mat picture[3];
    cv::Mat result[3];
    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(height));
    for (int c = 0; c < 3; ++c) {
        for (std::int32_t y = 0; y < height; ++y)
            rows[static_cast<std::size_t>(y)] = source.Row(c, y);
        picture[c] = planes_as_mats::MatOf(rows.data(), width, height);
        result[c] = planes_as_mats::MatOf(plane[c], width, height);
    }
    const cv::Mat(&readOnly)[3] = picture;
    function(readOnly, result);
    for (int c = 0; c < 3; ++c)
        planes_as_mats::IntoPlane(result[c], c, plane[c], width, height);
}

// The three channels, each of CV_8UC1 and of one size, as one matrix of
// CV_8UC3 with each pixel's blue, green and red side by side.
inline cv::Mat MergedBgr(const cv::Mat (&channels)[3])
{
    for (int c = 1; c < 3; ++c)
        CV_Assert(channels[c].size() == channels[0].size());
    for (const cv::Mat& channel : channels)
        CV_Assert(channel.type() == CV_8UC1);
    const int width = channels[0].cols;
    cv::Mat merged(channels[0].size(), CV_8UC3);
    ForEachRowRangeInParallel(merged.rows, merged.total() * 3, [&](std::int64_t begin, std::int64_t end) {
        for (int y = static_cast<int>(begin); y < end; ++y) {
            const std::uint8_t* blue = channels[0].ptr(y);
            const std::uint8_t* green = channels[1].ptr(y);
            const std::uint8_t* red = channels[2].ptr(y);
            std::uint8_t* out = merged.ptr(y);
            for (int x = 0; x < width; ++x) {
                out[3 * x] = blue[x];
                out[3 * x + 1] = green[x];
                out[3 * x + 2] = red[x];
            }
        }
    });
    return merged;
}

// A matrix of CV_8UC3 split into three of CV_8UC1: into the channels' own
// pixels where they have its size and type (the working planes of `result`
// among them), into new matrices elsewhere.
inline void SplitBgr(const cv::Mat& bgr, cv::Mat (&channels)[3])
{
    CV_Assert(bgr.type() == CV_8UC3);
    for (cv::Mat& channel : channels)
        channel.create(bgr.size(), CV_8UC1);
    const int width = bgr.cols;
    ForEachRowRangeInParallel(bgr.rows, bgr.total() * 3, [&](std::int64_t begin, std::int64_t end) {
        for (int y = static_cast<int>(begin); y < end; ++y) {
            const std::uint8_t* in = bgr.ptr(y);
            std::uint8_t* blue = channels[0].ptr(y);
            std::uint8_t* green = channels[1].ptr(y);
            std::uint8_t* red = channels[2].ptr(y);
            for (int x = 0; x < width; ++x) {
                blue[x] = in[3 * x];
                green[x] = in[3 * x + 1];
                red[x] = in[3 * x + 2];
            }
        }
    });
}
