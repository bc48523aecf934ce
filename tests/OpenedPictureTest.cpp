/*
 * Checks that OpenedPicture, made over the backup of a 5 x 4 picture, still gives the original
 * pixels after the working planes change, and that positions outside are clamped on each axis
 * separately.
 */
#include "PlanesOfAPicture.h"

#include <OpenedPicture.h>

#include <gtest/gtest.h>

TEST(OpenedPicture, ReadsTheBackupWhileTheWorkingPlanesChange)
{
    Planes planes(5, 4);
    const OpenedPicture source(planes.Backup, 5, 4);
    const Pixel original = planes.Original(2, 1);
    // Planes are indexed row first, so [1][2] is pixel (2, 1). Adding 1 changes any value, 255
    // wrapping to 0.
    for (int k = 0; k < 3; ++k)
        planes.Plane[k][1][2] = static_cast<std::uint8_t>(original[k] + 1);
    EXPECT_EQ((Pixel{source.Blue(2, 1), source.Green(2, 1), source.Red(2, 1)}), original);
    EXPECT_EQ((Pixel{source.Channel(0, 2, 1), source.Channel(1, 2, 1), source.Channel(2, 2, 1)}), original);
}

TEST(OpenedPicture, PositionsOutsideReadTheNearestEdgePixel)
{
    Planes planes(5, 4);
    const OpenedPicture source(planes.Backup, 5, 4);
    struct Case {
        Position asked, read;
    };
    // The last column is 4 and the last row 3, so {40, 30} reads {4, 3}, and {4, 3} itself stays
    // put.
    for (const Case& c : {Case{{-1, 2}, {0, 2}}, Case{{5, 2}, {4, 2}}, Case{{3, -1}, {3, 0}}, Case{{3, 4}, {3, 3}},
                          Case{{-7, -9}, {0, 0}}, Case{{40, 30}, {4, 3}}, Case{{-1, 4}, {0, 3}}, Case{{4, 3}, {4, 3}}}) {
        const auto [x, y] = c.asked;
        EXPECT_EQ((Pixel{source.Blue(x, y), source.Green(x, y), source.Red(x, y)}),
                  planes.Original(c.read.first, c.read.second))
            << x << "," << y;
    }
}
