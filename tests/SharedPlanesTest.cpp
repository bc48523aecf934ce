#include <SharedPlanes.h>

#include <Exception.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Size {
    const char* what;
    std::int32_t width;
    std::int32_t height;
};

// A picture of a few bytes, in one file per plane, and one whose planes run
// over several files, the last of them partly filled.
const Size kSizes[] = {{"a few bytes", 5, 3}, {"several files a plane", 1501, 1999}};

// Differs from page to page of a plane as well as from plane to plane, so
// that a file mapped at another part's place shows.
std::uint8_t PatternAt(int k, std::int32_t x, std::int32_t y, std::int32_t width)
{
    const auto index = static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(width) + static_cast<std::uint32_t>(x);
    return static_cast<std::uint8_t>((index * 2654435761u >> 13) + 85u * static_cast<std::uint32_t>(k));
}

// Three planes holding PatternAt, as the program's backup holds the opened
// picture.
struct PatternPicture {
    explicit PatternPicture(const Size& size) : width(size.width), height(size.height)
    {
        for (int k = 0; k < 3; ++k) {
            bytes[k].resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            for (std::int32_t y = 0; y < height; ++y) {
                rows[k].push_back(bytes[k].data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
                for (std::int32_t x = 0; x < width; ++x)
                    rows[k][y][x] = PatternAt(k, x, y, width);
            }
            planes[k] = rows[k].data();
        }
    }
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint8_t> bytes[3];
    std::vector<std::uint8_t*> rows[3];
    ChannelPlane planes[3];
};

// Descriptors of the runner's own for `files`, as the message hands them over.
std::vector<PosixFile> CopiesOf(const std::vector<PosixFile>& files)
{
    std::vector<PosixFile> copies;
    for (const PosixFile& file : files)
        copies.emplace_back(::fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0));
    return copies;
}

// The same shared files as the program maps them and as the runner does.
struct BothEnds {
    explicit BothEnds(const Size& size)
        : picture(size), program(SharedPlanes::Create(picture.planes, size.width, size.height)),
          runner(SharedPlanes::Map(CopiesOf(program.Files()), size.width, size.height, SharedPlanes::Access::Runner))
    {
    }
    PatternPicture picture;
    SharedPlanes program;
    SharedPlanes runner;
};

// The picture as opened, or as an operation that inverts it leaves it.
enum class Shade { AsOpened, Inverted };

std::uint8_t ShadeAt(Shade shade, int k, std::int32_t x, std::int32_t y, std::int32_t width)
{
    const std::uint8_t opened = PatternAt(k, x, y, width);
    return shade == Shade::AsOpened ? opened : static_cast<std::uint8_t>(255 - opened);
}

void ExpectShade(const SharedPlanes& end, const ChannelPlane (&planes)[3], Shade shade)
{
    for (int k = 0; k < 3; ++k)
        for (std::int32_t y = 0; y < end.Height(); ++y)
            for (std::int32_t x = 0; x < end.Width(); ++x)
                if (planes[k][y][x] != ShadeAt(shade, k, x, y, end.Width()))
                    FAIL() << "plane " << k << " at " << x << ", " << y;
}

std::int32_t PageBytes()
{
    return static_cast<std::int32_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

// The picture the program hands over is the runner's source; what the
// runner's runs copy into the working planes, the first and every later
// one, and what its operation writes there in place, the program reads.
TEST(SharedPlanes, EachEndSeesWhatTheOtherWrote)
{
    for (const Size& size : kSizes) {
        SCOPED_TRACE(size.what);
        BothEnds planes(size);
        ExpectShade(planes.runner, planes.runner.Source, Shade::AsOpened);
        planes.runner.CopyIntoWork(planes.runner.Source);
        ExpectShade(planes.program, planes.program.Work, Shade::AsOpened);
        for (int k = 0; k < 3; ++k)
            for (std::int32_t y = 0; y < size.height; ++y)
                for (std::int32_t x = 0; x < size.width; ++x)
                    planes.runner.Work[k][y][x] = ShadeAt(Shade::Inverted, k, x, y, size.width);
        ExpectShade(planes.program, planes.program.Work, Shade::Inverted);
        planes.runner.CopyIntoWork(planes.runner.Source);
        ExpectShade(planes.program, planes.program.Work, Shade::AsOpened);
    }
}

// A runner handed one file too few or too many maps none of them.
TEST(SharedPlanes, FilesThatDoNotFitThePictureAreRefused)
{
    const Size& size = kSizes[1];
    const PatternPicture picture(size);
    const SharedPlanes program = SharedPlanes::Create(picture.planes, size.width, size.height);
    for (const int change : {-1, 1}) {
        SCOPED_TRACE(change);
        std::vector<PosixFile> files = CopiesOf(program.Files());
        if (change < 0)
            files.pop_back();
        else
            files.emplace_back(::fcntl(files.front().Descriptor(), F_DUPFD_CLOEXEC, 0));
        EXPECT_THROW(SharedPlanes::Map(std::move(files), size.width, size.height, SharedPlanes::Access::Runner),
                     Exception);
    }
}

// The runner cannot change the opened picture, and a run past the end of a
// plane stops at once instead of reaching the next plane.
TEST(SharedPlanesDeathTest, TheRunnerWritesOnlyInsideItsWorkingPlanes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum class Planes { Source, Work };
    enum class At { First, Last, PageAfter };
    struct Case {
        const char* what;
        Planes planes;
        int plane;
        At at;
    };
    const Case cases[] = {
        {"the source's first byte", Planes::Source, 0, At::First},
        {"the source's last plane", Planes::Source, 2, At::Last},
        {"the page after the first working plane", Planes::Work, 0, At::PageAfter},
        {"the page after the last working plane", Planes::Work, 2, At::PageAfter},
    };
    for (const Size& size : kSizes)
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(size.what) + ": " + test.what);
            const std::int32_t bytes = size.width * size.height;
            const std::int32_t offset = test.at == At::First  ? 0
                                        : test.at == At::Last ? bytes - 1
                                                              : (bytes + PageBytes() - 1) / PageBytes() * PageBytes();
            EXPECT_DEATH(
                {
                    BothEnds planes(size);
                    const ChannelPlane* rows = test.planes == Planes::Source ? planes.runner.Source : planes.runner.Work;
                    *const_cast<volatile std::uint8_t*>(rows[test.plane][0] + offset) = 1;
                },
                "");
        }
}
