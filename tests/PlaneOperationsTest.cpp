/*
 * Runs the plane operations on small pictures and compares the outcome with listed pixels or with
 * the copy saved beforehand. Planes builds a pseudo-random picture; At reads its working planes
 * and Original the saved ones, so a test sees what an operation changed. Where an operation draws
 * from std::rand, the test seeds it first and lets DrawsSince tell how many numbers were taken.
 */
#include "PlaneStoreOnBitmaps.h"

#include <BitmapPixels.h>
#include <PlaneOperations.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>
#include <string>

namespace {

struct Planes : PlaneStoreOnBitmaps {
    Planes(int width, int height, unsigned seed = 1)
    {
        AllocatePlanes(width, height);
        // A generator of its own, so that filling the picture takes nothing from std::rand, whose
        // draws are counted.
        std::mt19937 random(seed);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k)
                    Plane[k][y][x] = static_cast<std::uint8_t>(random());
        // Has to follow the filling, since Original reads this copy as the picture before the
        // operation.
        SaveBackup();
    }

    Pixel At(int x, int y) const { return {Plane[0][y][x], Plane[1][y][x], Plane[2][y][x]}; }
    Pixel Original(int x, int y) const { return {Backup[0][y][x], Backup[1][y][x], Backup[2][y][x]}; }
};

// The generator's state as a count of numbers drawn since srand(seed).
int DrawsSince(unsigned seed, int next)
{
    // Replays the sequence until `next` comes up: straight after srand the answer is 0, after n
    // draws it is n, unless the same value came up earlier. The generator is left reseeded.
    std::srand(seed);
    for (int draws = 0; draws < 100000; ++draws)
        if (std::rand() == next)
            return draws;
    return -1;
}

} // namespace

TEST(PlaneOperations, BlackWhiteAndPurpleOnOnePixel)
{
    struct Case {
        const char* name;
        PlaneOperation operation;
        Pixel result;
    };
    for (const Case& c : {Case{"b/w", ApplyBlackWhite, {10, 10, 10}}, Case{"purple", ApplyPurple, {30, 20, 30}}}) {
        SCOPED_TRACE(c.name);
        Planes planes(1, 1);
        // Three different values show which plane was copied: b/w spreads the 10 of plane 0,
        // purple puts the 30 of plane 2 into plane 0.
        planes.Plane[0][0][0] = 10;
        planes.Plane[1][0][0] = 20;
        planes.Plane[2][0][0] = 30;
        c.operation(planes.Plane, 1, 1);
        EXPECT_EQ(planes.At(0, 0), c.result);
    }
}

TEST(PlaneOperations, BlackWhiteAndPurpleOnEveryPixel)
{
    struct Case {
        const char* name;
        PlaneOperation operation;
        Pixel (*expected)(Pixel);
    };
    for (const Case& c : {Case{"b/w", ApplyBlackWhite, [](Pixel p) { return Pixel{p[0], p[0], p[0]}; }},
                          Case{"purple", ApplyPurple, [](Pixel p) { return Pixel{p[2], p[1], p[2]}; }}}) {
        SCOPED_TRACE(c.name);
        Planes planes(37, 23);
        c.operation(planes.Plane, 37, 23);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(planes.At(x, y), c.expected(planes.Original(x, y))) << "at " << x << "," << y;
    }
}

TEST(PlaneOperations, SizesWithoutPixelsChangeNothing)
{
    struct Case {
        const char* name;
        PlaneOperation operation;
    };
    for (const Case& c : {Case{"b/w", ApplyBlackWhite}, Case{"purple", ApplyPurple}}) {
        SCOPED_TRACE(c.name);
        Planes planes(4, 4);
        c.operation(planes.Plane, 0, 4);
        c.operation(planes.Plane, -3, 4);
        c.operation(planes.Plane, 4, 0);
        c.operation(planes.Plane, 4, -1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(planes.At(x, y), planes.Original(x, y));
    }
}

TEST(PlaneOperations, HundredStepOnOnePixel)
{
    struct Case {
        Pixel before, after;
    };
    // The fifth case goes on from the first one's result: 200,100,37 becomes 112,44,0, and a
    // second step makes that 52,0,0.
    for (const Case& c : {Case{{200, 100, 37}, {112, 44, 0}},  // the new blue is the one multiplied
                          Case{{255, 255, 255}, {255, 25, 0}}, Case{{10, 20, 30}, {20, 0, 0}},
                          Case{{1, 1, 0}, {0, 0, 0}}, Case{{112, 44, 0}, {52, 0, 0}}, Case{{0, 0, 0}, {0, 0, 0}}}) {
        SCOPED_TRACE(testing::Message() << "before " << int(c.before[0]) << "," << int(c.before[1]) << ","
                                        << int(c.before[2]));
        Pixel pixel = c.before;
        HundredStep(pixel[0], pixel[1], pixel[2]);
        EXPECT_EQ(pixel, c.after);
    }
}

TEST(PlaneOperations, HundredChangesOnlyTheMiddleAndDraws20000Numbers)
{
    Planes planes(256, 256);
    std::srand(42);
    ApplyHundred(planes.Plane, 256, 256);
    // The argument is drawn before DrawsSince reseeds, so it is the number that follows those the
    // operation took: two for each of 10000 steps.
    EXPECT_EQ(DrawsSince(42, std::rand()), 20000);

    EXPECT_EQ(planes.At(100, 100)[2], 0);
    int changed = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool middle = y >= 50 && y < 150 && x >= 50 && x < 150;
            // A pixel that a step left at its old values is passed over too, so `changed` can fall
            // short of the positions reached.
            if (planes.At(x, y) == planes.Original(x, y))
                continue;
            ASSERT_TRUE(middle) << "changed at " << x << "," << y;
            EXPECT_EQ(planes.At(x, y)[2], 0);
            ++changed;
        }
    // 10000 steps on 10000 positions reach about 63 % of them.
    EXPECT_GT(changed, 5000);
}

// Positions past a small picture's edge are left out; the sanitizer pass
// shows that no byte outside the planes is touched.
TEST(PlaneOperations, HundredOnASmallPictureStaysInsideIt)
{
    struct Case {
        int width, height;
    };
    // The middle spans 50 to 149 both ways: 100 x 100 cuts it at 99, 150 x 150 just holds it, 149
    // x 200 lacks column 149, and 1 x 1 has none of it.
    for (const Case& c : {Case{100, 100}, Case{150, 150}, Case{149, 200}, Case{1, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Planes planes(c.width, c.height);
        std::srand(7);
        ApplyHundred(planes.Plane, c.width, c.height);
        // Positions outside the picture still use up their draws.
        EXPECT_EQ(DrawsSince(7, std::rand()), 20000);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (y < 50 || x < 50) {
                    ASSERT_EQ(planes.At(x, y), planes.Original(x, y));
                }
    }
}
