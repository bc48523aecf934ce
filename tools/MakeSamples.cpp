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
        WriteBytes(folder + "/screenshot-256x256.png", EncodePng(Paint(256, 256, GradientGrid)));
        WriteBytes(folder + "/phone-photo-300x200.jpg", PhonePhoto(Paint(300, 200, Landscape)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
