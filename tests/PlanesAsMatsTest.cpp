// The planes as OpenCV's matrices: over the planes' own rows where they lie
// at one step, as copies where they do not, with the same bytes either way.

#include <PlanesAsMats.h>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Rows at one step (`padding` bytes past each row's end), as the runner
// lays them out, or each row a block of its own, the later rows first in
// memory, as the checked build allocates them.
enum class Rows { OneBlock, Scattered };

// Three planes of random pixels laid out as `rows` says.
class LaidOutPlanes {
public:
    LaidOutPlanes(std::int32_t width, std::int32_t height, Rows rows, std::int32_t padding = 0)
    {
        const std::size_t step = static_cast<std::size_t>(width + padding);
        std::mt19937 random(5);
        for (int k = 0; k < 3; ++k) {
            pointers_[k].resize(static_cast<std::size_t>(height));
            if (rows == Rows::OneBlock) {
                blocks_.emplace_back(new std::uint8_t[step * static_cast<std::size_t>(height)]);
                for (std::int32_t y = 0; y < height; ++y)
                    pointers_[k][static_cast<std::size_t>(y)] = blocks_.back().get() + step * static_cast<std::size_t>(y);
            } else {
                for (std::int32_t y = height - 1; y >= 0; --y) {
                    blocks_.emplace_back(new std::uint8_t[step]);
                    pointers_[k][static_cast<std::size_t>(y)] = blocks_.back().get();
                }
            }
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x)
                    pointers_[k][static_cast<std::size_t>(y)][x] = static_cast<std::uint8_t>(random());
            plane[k] = pointers_[k].data();
        }
    }

    ChannelPlane plane[3] = {};

private:
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::vector<std::uint8_t*> pointers_[3];
};

// A picture and working planes laid out alike, the working planes starting
// as the picture.
struct PlanesOfARun {
    PlanesOfARun(std::int32_t width, std::int32_t height, Rows rows, std::int32_t padding = 0)
        : width(width), height(height), picture(width, height, rows, padding), work(width, height, rows, padding),
          source(picture.plane, width, height)
    {
        for (int k = 0; k < 3; ++k)
            for (std::int32_t y = 0; y < height; ++y)
                std::memcpy(work.plane[k][y], picture.plane[k][y], static_cast<std::size_t>(width));
    }

    std::uint8_t Picture(int k, std::int32_t x, std::int32_t y) const { return picture.plane[k][y][x]; }
    std::uint8_t Work(int k, std::int32_t x, std::int32_t y) const { return work.plane[k][y][x]; }

    std::int32_t width;
    std::int32_t height;
    LaidOutPlanes picture;
    LaidOutPlanes work;
    OpenedPicture source;
};

struct Layout {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    Rows rows;
    std::int32_t padding;
};

const Layout kLayouts[] = {
    {"one block", 40, 30, Rows::OneBlock, 0},
    {"one block with a step past each row", 17, 9, Rows::OneBlock, 15},
    {"one pixel", 1, 1, Rows::OneBlock, 0},
    {"scattered rows", 17, 9, Rows::Scattered, 0},
    {"scattered rows of one pixel each", 1, 7, Rows::Scattered, 0},
};

} // namespace

// Each matrix holds its plane's pixels; over the planes' rows when they lie
// at one step, a copy otherwise; and what the function writes into `result`
// is in the working planes when it returns.
TEST(PlanesAsMats, TheMatricesAreThePlanesOrTheirCopies)
{
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        PlanesOfARun run(layout.width, layout.height, layout.rows, layout.padding);
        WithMats(run.work.plane, run.source, run.width, run.height,
                 [&](const cv::Mat (&picture)[3], cv::Mat (&result)[3]) {
                     for (int k = 0; k < 3; ++k) {
                         ASSERT_EQ(picture[k].type(), CV_8UC1);
                         ASSERT_EQ(result[k].size(), cv::Size(run.width, run.height));
                         const bool views = layout.rows == Rows::OneBlock || run.height == 1;
                         EXPECT_EQ(picture[k].data == run.picture.plane[k][0], views);
                         EXPECT_EQ(result[k].data == run.work.plane[k][0], views);
                         if (views) {
                             EXPECT_EQ(result[k].step[0], static_cast<std::size_t>(run.width + layout.padding));
                         }
                         for (std::int32_t y = 0; y < run.height; ++y)
                             for (std::int32_t x = 0; x < run.width; ++x)
                                 ASSERT_EQ(picture[k].at<std::uint8_t>(y, x), run.Picture(k, x, y));
                         cv::bitwise_not(picture[k], result[k]);
                     }
                 });
        for (int k = 0; k < 3; ++k)
            for (std::int32_t y = 0; y < run.height; ++y)
                for (std::int32_t x = 0; x < run.width; ++x)
                    ASSERT_EQ(run.Work(k, x, y), 255 - run.Picture(k, x, y));
    }
}

// A result bound to a matrix of its own is copied into its plane; one of
// another size or type is refused, by channel and what it holds.
TEST(PlanesAsMats, AReboundResultIsCopiedOrRefused)
{
    struct Case {
        const char* name;
        std::function<cv::Mat(const cv::Mat&)> bound;
        std::string refusal;
    };
    const Case cases[] = {
        {"a matrix of the same size and type", [](const cv::Mat& picture) { return cv::Mat(255 - picture); }, ""},
        {"a smaller one", [](const cv::Mat&) { return cv::Mat(2, 3, CV_8UC1, cv::Scalar(0)); },
         "result[1] holds a 3x2 matrix of CV_8UC1; it must be a 17x9 matrix of CV_8UC1, the size and type of its "
         "plane."},
        {"one of floats", [](const cv::Mat& picture) { return cv::Mat(picture.size(), CV_32FC1, cv::Scalar(0)); },
         "result[1] holds a 17x9 matrix of CV_32FC1; it must be a 17x9 matrix of CV_8UC1, the size and type of its "
         "plane."},
        {"none", [](const cv::Mat&) { return cv::Mat(); },
         "result[1] holds no matrix; it must be a 17x9 matrix of CV_8UC1, the size and type of its plane."},
    };
    for (const Rows rows : {Rows::OneBlock, Rows::Scattered})
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            PlanesOfARun run(17, 9, rows);
            std::string refused;
            try {
                WithMats(run.work.plane, run.source, run.width, run.height,
                         [&](const cv::Mat (&picture)[3], cv::Mat (&result)[3]) {
                             result[1] = test.bound(picture[1]);
                         });
            } catch (const Exception& E) {
                refused = E.Message().str();
            }
            EXPECT_EQ(refused, test.refusal);
            if (!test.refusal.empty())
                continue;
            for (std::int32_t y = 0; y < run.height; ++y)
                for (std::int32_t x = 0; x < run.width; ++x) {
                    ASSERT_EQ(run.Work(1, x, y), 255 - run.Picture(1, x, y));
                    ASSERT_EQ(run.Work(0, x, y), run.Picture(0, x, y));
                }
        }
}

// The channels side by side and back, in OpenCV's order of blue, green and
// red, across the cores.
TEST(PlanesAsMats, MergedAndSplitBackAsOpenCvOrdersThem)
{
    const ParallelThresholdForTesting splitEvenSmallPictures(1);
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        PlanesOfARun run(layout.width, layout.height, layout.rows, layout.padding);
        WithMats(run.work.plane, run.source, run.width, run.height,
                 [&](const cv::Mat (&picture)[3], cv::Mat (&result)[3]) {
                     const cv::Mat merged = MergedBgr(picture);
                     ASSERT_EQ(merged.type(), CV_8UC3);
                     for (std::int32_t y = 0; y < run.height; ++y)
                         for (std::int32_t x = 0; x < run.width; ++x)
                             for (int k = 0; k < 3; ++k)
                                 ASSERT_EQ(merged.at<cv::Vec3b>(y, x)[k], run.Picture(k, x, y));
                     cv::Mat swapped;
                     cv::cvtColor(merged, swapped, cv::COLOR_BGR2RGB);
                     SplitBgr(swapped, result);
                 });
        for (std::int32_t y = 0; y < run.height; ++y)
            for (std::int32_t x = 0; x < run.width; ++x) {
                ASSERT_EQ(run.Work(0, x, y), run.Picture(2, x, y));
                ASSERT_EQ(run.Work(1, x, y), run.Picture(1, x, y));
                ASSERT_EQ(run.Work(2, x, y), run.Picture(0, x, y));
            }
    }
}
