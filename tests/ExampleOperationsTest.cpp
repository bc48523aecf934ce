#include "PlanesOfAPicture.h"

#include <OpenedPicture.h>
#include <ExampleOperations.h>

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ExampleOperations, InvertGivesEachChannelsComplement)
{
    Planes planes(19, 5);
    InvertExample(planes.Plane, OpenedPicture(planes.Backup, 19, 5), 19, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 19; ++x) {
            const Pixel original = planes.Original(x, y);
            ASSERT_EQ(planes.At(x, y), (Pixel{std::uint8_t(255 - original[0]), std::uint8_t(255 - original[1]),
                                              std::uint8_t(255 - original[2])}));
        }
}

TEST(ExampleOperations, FadeIsBlackAtTheLeftAndBrightensToTheRight)
{
    Planes planes(256, 2, -1, -1, 0);
    for (int k = 0; k < 3; ++k)
        for (int x = 0; x < 256; ++x)
            planes.Plane[k][1][x] = 200;
    FadeFromLeftExample(planes.Plane, OpenedPicture(planes.Backup, 256, 2), 256, 2);
    EXPECT_EQ(planes.At(0, 1), (Pixel{0, 0, 0}));
    EXPECT_EQ(planes.At(128, 1), (Pixel{100, 100, 100}));
    EXPECT_EQ(planes.At(255, 1), (Pixel{199, 199, 199}));  // 200 * 255 / 256
    for (int x = 1; x < 256; ++x)
        ASSERT_LE(planes.At(x - 1, 1)[0], planes.At(x, 1)[0]);
}

namespace {

// Runs `operation` on a 3 x 3 black picture with one grey pixel, in the top
// left corner and in the bottom right one; `fromTheGrey[dy][dx]` is each
// pixel's level, dx and dy its distance from the grey corner.
void ExpectLevelsFromAGreyCorner(OperationWithSource* operation, std::uint8_t grey,
                                 const std::uint8_t (&fromTheGrey)[3][3])
{
    for (const Position& corner : {Position{0, 0}, Position{2, 2}}) {
        const auto [greyX, greyY] = corner;
        Planes planes(3, 3, greyX, greyY, grey);
        operation(planes.Plane, OpenedPicture(planes.Backup, 3, 3), 3, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                const std::uint8_t level = fromTheGrey[std::abs(y - greyY)][std::abs(x - greyX)];
                EXPECT_EQ(planes.At(x, y), (Pixel{level, level, level}))
                    << "grey at " << greyX << "," << greyY << ", pixel " << x << "," << y;
            }
    }
}

} // namespace

// One grey pixel in a corner: past the edges the corner counts again, so the
// corner keeps 4/9 of its grey, its neighbours along the edges 2/9 and the
// one inside 1/9. Each mean comes from the opened picture, not from the
// pixels already blurred before it.
TEST(ExampleOperations, BoxBlurAtTheEdges)
{
    for (OperationWithSource* blur : {BlurExample, BlurWithoutReachExample})
        ExpectLevelsFromAGreyCorner(blur, 90, {{40, 20, 0}, {20, 10, 0}, {0, 0, 0}});
}

// Grey 30 in a corner, the corner counted again past the edges: the corner's
// gradient is (-90, -90), its neighbours' along the edges (-90, -30), the one
// inside (-30, -30); their lengths truncated.
TEST(ExampleOperations, SobelEdgesAtTheCorners)
{
    ExpectLevelsFromAGreyCorner(SobelExample, 30, {{127, 94, 0}, {94, 42, 0}, {0, 0, 0}});
}

// Away from the edges, grey 30 gives its side neighbours a gradient of
// length 60 and its diagonal ones 30 times the root of 2; grey 200 gives
// lengths past 255, which stay at 255.
TEST(ExampleOperations, SobelEdgesAroundOnePixel)
{
    struct Case {
        std::uint8_t grey, side, diagonal;
    };
    for (const Case& c : {Case{30, 60, 42}, Case{200, 255, 255}}) {
        Planes planes(21, 5, 10, 2, c.grey);
        SobelExample(planes.Plane, OpenedPicture(planes.Backup, 21, 5), 21, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 21; ++x) {
                const int distance = std::abs(x - 10) + std::abs(y - 2);
                const bool diagonal = std::abs(x - 10) == 1 && std::abs(y - 2) == 1;
                const std::uint8_t level = diagonal ? c.diagonal : distance == 1 ? c.side : 0;
                EXPECT_EQ(planes.At(x, y), (Pixel{level, level, level})) << "grey " << int(c.grey) << ", pixel " << x
                                                                       << "," << y;
            }
    }
}

TEST(ExampleOperations, BoxBlurOfOnePixelKeepsIt)
{
    Planes planes(1, 1);
    const Pixel original = planes.Original(0, 0);
    BlurExample(planes.Plane, OpenedPicture(planes.Backup, 1, 1), 1, 1);
    EXPECT_EQ(planes.At(0, 0), original);
}
