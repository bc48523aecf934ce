// Writes the sample pictures that the picture dialog first shows, into the
// folder given: a few 24-bit BMP files made with our own writer, a PNG
// screenshot and a JPEG photo stored on its side as a phone stores it.
#include <ExifOrientation.h>
#include <Graphics.h>
#include <PictureEncoding.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Rgb {
    double red, green, blue;  // 0..1
};

Rgb Mix(Rgb from, Rgb to, double share)
{
    return {from.red + (to.red - from.red) * share, from.green + (to.green - from.green) * share,
            from.blue + (to.blue - from.blue) * share};
}

// A picture whose pixel (x, y), counted from the top left, is `colour(x, y)`.
TBitmap Paint(int width, int height, const std::function<Rgb(int, int)>& colour)
{
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    const auto byte = [](double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            std::uint8_t* pixel = bitmap.ScanLine(y) + 3 * x;
            pixel[0] = byte(c.blue);
            pixel[1] = byte(c.green);
            pixel[2] = byte(c.red);
        }
    return bitmap;
}

// Full colour of a hue, 0..1 round the circle.
Rgb Hue(double hue)
{
    const auto channel = [&](double offset) {
        const double h = std::fmod(hue + offset, 1.0) * 6;
        return std::clamp(std::abs(h - 3) - 1, 0.0, 1.0);
    };
    return {channel(0), channel(2.0 / 3), channel(1.0 / 3)};
}

// Hues from left to right, from white at the top through the full colour in
// the middle to black at the bottom.
Rgb ColourChart(int x, int y)
{
    const Rgb hue = Hue(x / 256.0);
    return y < 128 ? Mix({1, 1, 1}, hue, y / 127.0) : Mix(hue, {0, 0, 0}, (y - 128) / 127.0);
}

// Red growing to the right and green downwards, under a white grid every 32
// pixels.
Rgb GradientGrid(int x, int y)
{
    if (x % 32 == 0 || y % 32 == 0 || x == 255 || y == 255)
        return {1, 1, 1};
    return {x / 255.0, y / 255.0, 1 - (x + y) / 510.0};
}

// Sky, sun, hills and a lake.
Rgb Landscape(int x, int y)
{
    const double horizon = 120;
    const double hill = horizon - 18 - 14 * std::sin(x / 37.0) - 6 * std::sin(x / 11.0 + 1);
    if (y > horizon + 30)
        return Mix({0.2, 0.45, 0.75}, {0.05, 0.2, 0.45}, (y - horizon - 30) / 50.0);
    if (y >= hill)
        return Mix({0.35, 0.65, 0.2}, {0.1, 0.35, 0.1}, (y - hill) / (horizon + 30 - hill));
    if (std::hypot(x - 235, y - 45) < 20)
        return {1, 0.9, 0.3};
    return Mix({0.15, 0.35, 0.8}, {0.75, 0.88, 1}, y / horizon);
}

// A number that looks random, the same each time for the same two.
unsigned Scatter(int a, int b)
{
    unsigned h = static_cast<unsigned>(a) * 73856093u ^ static_cast<unsigned>(b) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Whether column x of text line `line`, set from `left` up to `right`, falls
// on a word: words of 4 to 25 pixels, 4 apart.
bool OnWord(int x, int line, int left, int right)
{
    for (int word = 0, start = left;; ++word) {
        const int end = start + 4 + static_cast<int>(Scatter(line, word) % 22);
        if (end > right || x < start)
            return false;
        if (x < end)
            return true;
        start = end + 4;
    }
}

bool Inside(int x, int y, int left, int top, int right, int bottom)
{
    return x >= left && x < right && y >= top && y < bottom;
}

// A button of the title bar, 12 pixels square from (left, 26): its colour
// under a white sign drawn by `sign` in its own coordinates, 0..11.
Rgb TitleButton(int x, int y, int left, Rgb face, bool (*sign)(int, int))
{
    return sign(x - left, y - 26) ? Rgb{1, 1, 1} : face;
}

// A window on a desktop, as a screenshot shows one: a title bar with its
// caption and buttons, a menu, lines of text beside a scroll bar, and two
// buttons at the bottom.
Rgb Screenshot(int x, int y)
{
    const Rgb desktop = Mix({0.15, 0.4, 0.5}, {0.05, 0.2, 0.3}, y / 255.0);
    if (!Inside(x, y, 18, 22, 242, 242))
        return Inside(x, y, 22, 26, 246, 246) ? Mix(desktop, {0, 0, 0}, 0.5) : desktop;  // the window's shadow
    if (x == 18 || x == 241 || y == 22 || y == 241)
        return {0.35, 0.35, 0.4};
    if (y < 41) {  // the title bar
        if (Inside(x, y, 190, 26, 202, 38))
            return TitleButton(x, y, 190, {0.3, 0.45, 0.7}, [](int u, int v) { return v >= 8 && v < 10 && u >= 3 && u < 9; });
        if (Inside(x, y, 206, 26, 218, 38))
            return TitleButton(x, y, 206, {0.3, 0.45, 0.7}, [](int u, int v) {
                return (u == 3 || u == 8 || v == 3 || v == 8) && u >= 3 && u <= 8 && v >= 3 && v <= 8;
            });
        if (Inside(x, y, 222, 26, 234, 38))
            return TitleButton(x, y, 222, {0.8, 0.2, 0.2}, [](int u, int v) {
                return u >= 3 && u <= 8 && v >= 3 && v <= 8 && (u == v || u + v == 11);
            });
        if (y >= 29 && y < 35 && OnWord(x, 1000, 28, 150))
            return {1, 1, 1};
        return Mix({0.25, 0.45, 0.8}, {0.1, 0.25, 0.55}, (y - 23) / 17.0);
    }
    if (y < 55)  // the menu
        return y >= 46 && y < 50 && OnWord(x, 2000, 26, 140) ? Rgb{0.2, 0.2, 0.2} : Rgb{0.93, 0.93, 0.93};
    if (y == 55 || y == 213)
        return {0.75, 0.75, 0.75};
    if (y < 213) {
        if (x >= 228)  // the scroll bar and its thumb
            return Inside(x, y, 230, 70, 239, 120) ? Rgb{0.6, 0.6, 0.65} : Rgb{0.9, 0.9, 0.9};
        // Lines 12 pixels apart, a heading first and a paragraph's last line shorter.
        const int line = (y - 62) / 12;
        if (y < 62 || (y - 62) % 12 >= 5)
            return {1, 1, 1};
        const bool heading = line == 0;
        const bool lastOfParagraph = line % 5 == 4;
        const int right = heading ? 120 : lastOfParagraph ? 130 : 222;
        if (!OnWord(x, line, 28, right))
            return {1, 1, 1};
        return heading ? Rgb{0.1, 0.3, 0.7} : Rgb{0.25, 0.25, 0.25};
    }
    // The buttons' row: "OK" and "Cancel", each a word on a raised face.
    for (const int left : {150, 196}) {
        if (!Inside(x, y, left, 220, left + 40, 236))
            continue;
        if (x == left || x == left + 39 || y == 220 || y == 235)
            return {0.55, 0.55, 0.6};
        const int width = left == 150 ? 12 : 24;
        const int start = left + 20 - width / 2;
        return y >= 226 && y < 230 && x >= start && x < start + width ? Rgb{0.2, 0.2, 0.2} : Rgb{0.98, 0.98, 0.98};
    }
    return {0.93, 0.93, 0.93};
}

// Red and white rings round a blue centre.
Rgb Rings(int x, int y)
{
    const double distance = std::hypot(x - 74.5, y - 74.5);
    if (distance < 10)
        return {0.1, 0.2, 0.8};
    return static_cast<int>(distance / 10) % 2 ? Rgb{0.85, 0.1, 0.1} : Rgb{1, 1, 1};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush())
        throw std::runtime_error("Cannot write " + path);
}

// The landscape as a phone held upright-turned-left stores it: its rows run
// down the scene's left edge, and EXIF says to turn them a quarter clockwise.
std::vector<std::uint8_t> PhonePhoto(const TBitmap& upright)
{
    JpegOptions options;
    options.quality = 92;
    options.app1 = ExifWithOrientation(static_cast<std::uint16_t>(Orientation::TurnedRight));
    return EncodeJpeg(TurnUpright(upright, Orientation::TurnedLeft), options);
}

struct Sample {
    const char* name;  // tools/CMakeLists.txt lists the same names
    int width;
    int height;
    Rgb (*colour)(int, int);
};

const Sample kSamples[] = {
    {"colour-chart.bmp", 256, 256, ColourChart},
    {"gradient-grid.bmp", 256, 256, GradientGrid},
    {"landscape-300x200.bmp", 300, 200, Landscape},
    {"rings-150x150.bmp", 150, 150, Rings},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        std::filesystem::create_directories(argv[1]);
        const std::string folder = argv[1];
        for (const Sample& sample : kSamples)
            Paint(sample.width, sample.height, sample.colour).SaveToFile(folder + "/" + sample.name);
        WriteBytes(folder + "/screenshot-256x256.png", EncodePng(Paint(256, 256, Screenshot)));
        WriteBytes(folder + "/phone-photo-300x200.jpg", PhonePhoto(Paint(300, 200, Landscape)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
