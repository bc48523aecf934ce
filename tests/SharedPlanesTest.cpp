#include <SharedPlanes.h>

#include <gtest/gtest.h>

#include <cstdint>

#include <unistd.h>

namespace {

constexpr std::int32_t kWidth = 5;
constexpr std::int32_t kHeight = 3;

std::uint8_t PatternAt(int k, std::int32_t x, std::int32_t y)
{
    return static_cast<std::uint8_t>(100 * k + 10 * y + x);
}

// The same shared file as the program maps it and as the runner does.
struct BothEnds {
    BothEnds()
        : program(SharedPlanes::Create(kWidth, kHeight)),
          runner(SharedPlanes::Map(PosixFile(::dup(program.Descriptor())), kWidth, kHeight,
                                   SharedPlanes::Access::Runner))
    {
    }
    SharedPlanes program;
    SharedPlanes runner;
};

} // namespace

// What the program writes into the source the runner reads, and what the
// runner writes into its working planes the program reads, row by row.
TEST(SharedPlanes, EachEndSeesWhatTheOtherWrote)
{
    BothEnds planes;
    for (int k = 0; k < 3; ++k)
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x) {
                planes.program.Source[k][y][x] = PatternAt(k, x, y);
                planes.runner.Work[k][y][x] = static_cast<std::uint8_t>(255 - PatternAt(k, x, y));
            }
    for (int k = 0; k < 3; ++k)
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x) {
                EXPECT_EQ(planes.runner.Source[k][y][x], PatternAt(k, x, y));
                EXPECT_EQ(planes.program.Work[k][y][x], 255 - PatternAt(k, x, y));
            }
}

// The runner cannot change the opened picture, and a run past the end of a
// plane stops at once instead of reaching the next plane.
TEST(SharedPlanesDeathTest, TheRunnerWritesOnlyInsideItsWorkingPlanes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto page = static_cast<std::int32_t>(::sysconf(_SC_PAGESIZE));
    struct Case {
        const char* what;
        bool source;
        int plane;
        std::int32_t offset;
    };
    const Case cases[] = {
        {"the source's first byte", true, 0, 0},
        {"the source's last plane", true, 2, kWidth * kHeight - 1},
        {"the page after the first working plane", false, 0, page},
        {"the page after the last working plane", false, 2, page},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_DEATH(
            {
                BothEnds planes;
                const ChannelPlane* rows = test.source ? planes.runner.Source : planes.runner.Work;
                *const_cast<volatile std::uint8_t*>(rows[test.plane][0] + test.offset) = 1;
            },
            "");
    }
}
