// Operations of one's own that stand on OpenCV, saved, built, loaded and run
// by the real program: the examples against references made another way in
// the test, a result bound to a matrix of its own, and OpenCV's own errors
// and crashes in its threads, each named by the file's line.

#include <LiveOperations.h>
#include <WindowTesting.h>

#include <Unit1.h>

#include <gtest/gtest.h>

#include <QString>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPictureWidth = 41;
constexpr int kPictureHeight = 29;

// A picture's channels, each width x height values row by row.
using Channels = std::array<std::vector<int>, 3>;

int Clamped(int at, int last)
{
    return std::clamp(at, 0, last);
}

// Smooth shapes and hard edges, with a few values that repeat, so that a
// blur, a median and an equalisation each have work to do.
int PictureValue(int k, int x, int y)
{
    const int ramp = (x * 6 + y * (k + 2) * 3) % 256;
    const int square = (x / 7 + y / 5 + k) % 2 ? 40 : 0;
    return std::min(255, ramp / 2 + square + (x * y * (k + 1)) % 37);
}

TBitmap Picture()
{
    TBitmap bitmap;
    bitmap.SetSize(kPictureWidth, kPictureHeight);
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
            for (int k = 0; k < 3; ++k)
                bitmap.ScanLine(y)[3 * x + k] = static_cast<std::uint8_t>(PictureValue(k, x, y));
    return bitmap;
}

// The channels of a picture whose value of channel k at (x, y) is
// `valueAt(k, x, y)`.
Channels ChannelsOf(const std::function<int(int, int, int)>& valueAt)
{
    Channels channels;
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; ++x)
                channels[k].push_back(valueAt(k, x, y));
    return channels;
}

Channels PictureChannels()
{
    return ChannelsOf(PictureValue);
}

Channels ResultChannels()
{
    return ChannelsOf([](int k, int x, int y) { return Form1->Image2->Picture->GetBitmap()->ScanLine(y)[3 * x + k]; });
}

// Each channel blurred by a Gaussian of `sigma` over `size` x `size`
// pixels, in floating point, past the edges the edge pixels; not rounded.
std::array<std::vector<double>, 3> Gaussian(const Channels& picture, int size, double sigma)
{
    const int reach = size / 2;
    std::vector<double> kernel;
    for (int i = -reach; i <= reach; ++i)
        kernel.push_back(std::exp(-i * i / (2 * sigma * sigma)));
    double sum = 0;
    for (double weight : kernel)
        sum += weight;
    for (double& weight : kernel)
        weight /= sum;
    std::array<std::vector<double>, 3> blurred;
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; ++x) {
                double value = 0;
                for (int dy = -reach; dy <= reach; ++dy)
                    for (int dx = -reach; dx <= reach; ++dx)
                        value += kernel[dy + reach] * kernel[dx + reach]
                                 * picture[k][Clamped(y + dy, kPictureHeight - 1) * kPictureWidth
                                              + Clamped(x + dx, kPictureWidth - 1)];
                blurred[k].push_back(value);
            }
    return blurred;
}

Channels Rounded(const std::array<std::vector<double>, 3>& values)
{
    Channels rounded;
    for (int k = 0; k < 3; ++k)
        for (double value : values[k])
            rounded[k].push_back(std::clamp(static_cast<int>(std::lround(value)), 0, 255));
    return rounded;
}

Channels GaussianOfSigmaThree(const Channels& picture)
{
    return Rounded(Gaussian(picture, 19, 3.0));
}

Channels UnsharpMask(const Channels& picture)
{
    const Channels blurred = Rounded(Gaussian(picture, 13, 2.0));
    Channels sharpened;
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < picture[k].size(); ++i)
            sharpened[k].push_back(std::clamp(2 * picture[k][i] - blurred[k][i], 0, 255));
    return sharpened;
}

Channels MedianOfFifteen(const Channels& picture)
{
    Channels median;
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; ++x) {
                std::vector<int> around;
                for (int dy = -7; dy <= 7; ++dy)
                    for (int dx = -7; dx <= 7; ++dx)
                        around.push_back(picture[k][Clamped(y + dy, kPictureHeight - 1) * kPictureWidth
                                                    + Clamped(x + dx, kPictureWidth - 1)]);
                std::nth_element(around.begin(), around.begin() + 112, around.end());
                median[k].push_back(around[112]);
            }
    return median;
}

// Each value v becomes 255 (C(v) - C(first)) / (N - C(first)), rounded, where
// C counts the pixels of at most that value and `first` is the least value.
Channels Equalised(const Channels& picture)
{
    Channels equalised;
    for (int k = 0; k < 3; ++k) {
        std::array<int, 256> counts{};
        for (int value : picture[k])
            ++counts[value];
        const int least = static_cast<int>(std::find_if(counts.begin(), counts.end(), [](int n) { return n > 0; })
                                           - counts.begin());
        const float scale = 255.0f / static_cast<float>(picture[k].size() - counts[least]);
        std::array<int, 256> table{};
        int below = 0;
        for (int value = least + 1; value < 256; ++value) {
            below += counts[value];
            table[value] = std::clamp(static_cast<int>(std::nearbyint(static_cast<float>(below) * scale)), 0, 255);
        }
        for (int value : picture[k])
            equalised[k].push_back(table[value]);
    }
    return equalised;
}

Channels Inverted(const Channels& picture)
{
    Channels inverted = picture;
    for (std::vector<int>& channel : inverted)
        for (int& value : channel)
            value = 255 - value;
    return inverted;
}

// The largest difference between two pictures' values.
int LargestDifference(const Channels& one, const Channels& other)
{
    int largest = 0;
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < one[k].size(); ++i)
            largest = std::max(largest, std::abs(one[k][i] - other[k][i]));
    return largest;
}

std::string ExampleFile(const char* name)
{
    std::ifstream file(fs::path(EXAMPLES_DIR) / name);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A whole file whose WithMats function's body is `body`, on line 7 after
// the lines of `before`.
std::string WithMatsFile(const std::string& body, const std::string& before = "")
{
    return "#include <PlanesAsMats.h>\n"
           "#include <opencv2/imgproc.hpp>\n" +
           before +
           "void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, "
           "std::int32_t height)\n"
           "{\n"
           "    WithMats(plane, source, width, height, [](const cv::Mat (&picture)[3], cv::Mat (&result)[3]) {\n"
           "        (void)picture; (void)result;\n"
           "        " +
           body +
           "\n"
           "    });\n"
           "}\n";
}

// Shows "purple", so that no result of "4" is on view to be run again by
// itself, then saves `file` and waits until "4" has its optimised module.
bool SaveAndWait(LiveOperations& live, const std::string& file)
{
    Press("Button2");
    const int loads = live.Noted().OptimisedLoads();
    live.Save(file);
    return QTest::qWaitFor([&] { return live.Noted().OptimisedLoads() > loads && !RunnerAtWork(); }, kBuildWaitMs);
}

} // namespace

TEST(OpenCvOperation, TheExamplesGiveWhatTheirReferencesGive)
{
    struct Case {
        const char* file;
        std::function<Channels(const Channels&)> reference;
        int largestDifference;
    };
    const Case cases[] = {
        {"GaussianWithOpenCv.cpp", GaussianOfSigmaThree, 1},
        {"MedianWithOpenCv.cpp", MedianOfFifteen, 0},
        {"UnsharpMaskWithOpenCv.cpp", UnsharpMask, 1},
        {"EqualiseWithOpenCv.cpp", Equalised, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file);
        LiveOperations live(Picture());
        live.Save(ExampleFile(test.file));
        RunWindow([&] {
            OpenThroughDialog(live.Picture());
            ASSERT_TRUE(WatchUntilFourHasAnOperation(live));
            EXPECT_EQ(ErrorBoxOf([] { Press("Button4"); }), "");
            EXPECT_LE(LargestDifference(ResultChannels(), test.reference(PictureChannels())), test.largestDifference);
        });
    }
}

// One window, one file saved again and again: each mistake gives its box,
// with OpenCV's message or ours and the line of the file, and the next good
// version shows.
TEST(OpenCvOperation, MistakesAreNamedAndTheNextGoodFileShows)
{
    struct Case {
        const char* what;
        std::string file;
        // The start and the end of the box; both empty when the result is
        // the picture inverted.
        std::string boxStart;
        std::string boxEnd;
    };
    const std::string stopped = "operations/Button4.cpp: the operation stopped with ";
    const Case cases[] = {
        {"a kernel of an even size",
         WithMatsFile("cv::GaussianBlur(picture[0], result[0], cv::Size(4, 4), 0);"),
         "operations/Button4.cpp stopped with an error at operations/Button4.cpp:7: OpenCV(",
         "ksize.width % 2 == 1 && ksize.height > 0 && ksize.height % 2 == 1 in function 'createGaussianKernels'\n"},
        {"a result bound to a matrix of its own", WithMatsFile("for (int c = 0; c < 3; ++c) result[c] = 255 - picture[c];"),
         "", ""},
        // With the line of the call of WithMats where the compiler left a
        // frame of the function that made it, not where it ended the
        // function with a jump instead of a call.
        {"a result bound to a smaller matrix", WithMatsFile("result[2] = cv::Mat(2, 2, CV_8UC1);"),
         "operations/Button4.cpp stopped with an error",
         ": result[2] holds a 2x2 matrix of CV_8UC1; it must be a 41x29 matrix of CV_8UC1, the size and type of its "
         "plane."},
        {"a stack overflow in one of OpenCV's threads",
         WithMatsFile("const auto caller = std::this_thread::get_id();\n"
                      "        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);\n"
                      "        cv::parallel_for_(cv::Range(0, 64), [&](const cv::Range&) {\n"
                      "            if (std::this_thread::get_id() != caller) Deeper(0);\n"
                      "            while (std::chrono::steady_clock::now() < until) {}\n"
                      "        });",
                      "#include <chrono>\n"
                      "#include <thread>\n"
                      "int Deeper(int n) { volatile char room[4096]; room[0] = static_cast<char>(n);\n"
                      "    return Deeper(n + 1) + room[0]; }\n"),
         stopped, " at operations/Button4.cpp:5."},
    };
    LiveOperations live(Picture());
    live.Save(WithMatsFile("cv::bitwise_not(picture[0], result[0]);"));
    RunWindow([&] {
        OpenThroughDialog(live.Picture());
        live.Watch();
        // The first file's optimised module in force, so that each save's
        // wait below counts its own file's.
        ASSERT_TRUE(QTest::qWaitFor([&] { return live.Noted().OptimisedLoads() == 1 && !RunnerAtWork(); },
                                    kBuildWaitMs));
        for (const Case& test : cases) {
            SCOPED_TRACE(test.what);
            ASSERT_TRUE(SaveAndWait(live, test.file));
            const std::string box = ErrorBoxOf([] { Press("Button4"); }).toStdString();
            if (test.boxStart.empty()) {
                EXPECT_EQ(box, "");
                EXPECT_EQ(ResultChannels(), Inverted(PictureChannels()));
            } else {
                EXPECT_TRUE(box.starts_with(test.boxStart)) << box;
                EXPECT_TRUE(box.ends_with(test.boxEnd)) << box;
            }
            ASSERT_TRUE(SaveAndWait(live, ExampleFile("MedianWithOpenCv.cpp")));
            EXPECT_EQ(ErrorBoxOf([] { Press("Button4"); }), "");
            EXPECT_EQ(ResultChannels(), MedianOfFifteen(PictureChannels()));
        }
    });
}
