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

// Three planes of kWidth x kHeight holding PatternAt, as the program's
// backup holds the opened picture.
struct PatternPicture {
    PatternPicture()
    {
        for (int k = 0; k < 3; ++k) {
            for (std::int32_t y = 0; y < kHeight; ++y) {
                rows[k][y] = bytes[k][y];
                for (std::int32_t x = 0; x < kWidth; ++x)
                    bytes[k][y][x] = PatternAt(k, x, y);
            }
            planes[k] = rows[k];
        }
    }
    std::uint8_t bytes[3][kHeight][kWidth];
    std::uint8_t* rows[3][kHeight];
    ChannelPlane planes[3];
};

// The same shared file as the program maps it and as the runner does.
struct BothEnds {
    BothEnds()
        : program(SharedPlanes::Create(picture.planes, kWidth, kHeight)),
          runner(SharedPlanes::Map(PosixFile(::dup(program.Descriptor())), kWidth, kHeight,
                                   SharedPlanes::Access::Runner))
    {
    }
    PatternPicture picture;
    SharedPlanes program;
    SharedPlanes runner;
};

// The picture as opened, or as an operation that inverts it leaves it.
enum class Shade { AsOpened, Inverted };

std::uint8_t ShadeAt(Shade shade, int k, std::int32_t x, std::int32_t y)
{
    const std::uint8_t opened = PatternAt(k, x, y);
    return shade == Shade::AsOpened ? opened : static_cast<std::uint8_t>(255 - opened);
}

void ExpectShade(const ChannelPlane (&planes)[3], Shade shade)
{
    for (int k = 0; k < 3; ++k)
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x)
                ASSERT_EQ(planes[k][y][x], ShadeAt(shade, k, x, y)) << "plane " << k << " at " << x << ", " << y;
}

} // namespace

// The picture the program hands over is the runner's source; what the
// runner's runs copy into the working planes, the first and every later
// one, and what its operation writes there in place, the program reads.
TEST(SharedPlanes, EachEndSeesWhatTheOtherWrote)
{
    BothEnds planes;
    ExpectShade(planes.runner.Source, Shade::AsOpened);
    planes.runner.CopyIntoWork(planes.runner.Source);
    ExpectShade(planes.program.Work, Shade::AsOpened);
    for (int k = 0; k < 3; ++k)
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x)
                planes.runner.Work[k][y][x] = ShadeAt(Shade::Inverted, k, x, y);
    ExpectShade(planes.program.Work, Shade::Inverted);
    planes.runner.CopyIntoWork(planes.runner.Source);
    ExpectShade(planes.program.Work, Shade::AsOpened);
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
