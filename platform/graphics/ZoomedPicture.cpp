/*
 * Maps picture pixels to screen pixels at power-of-two scales and fills rows with the part a view
 * shows. Enlarging repeats pixels; reducing averages blocks, read from the picture or from kept
 * copies whose factors double from one to the next. The copies are prepared before drawing and
 * have to be forgotten when the pixels change, since nothing here compares them with their
 * picture. Drawing relies on the caller for offsets and sizes that lie inside the zoomed picture.
 */
#include "ZoomedPicture.h"

#include <ParallelRows.h>

#include <algorithm>
#include <cstring>

int FitZoom(int width, int height, int viewWidth, int viewHeight)
{
    int zoom = 0;
    // A view without width or height counts as one pixel, since a reduced picture still takes one
    // and the loop would not end. A width of 1000 in a view of 300 goes 1000, 500, 250 and stops
    // at zoom -2.
    while (ZoomedLength(width, zoom) > std::max(viewWidth, 1) || ZoomedLength(height, zoom) > std::max(viewHeight, 1))
        --zoom;
    return zoom;
}

std::int64_t ZoomedLength(int pixels, int zoom)
{
    return zoom >= 0 ? std::int64_t{pixels} << zoom : BlocksOf(pixels, 1 << -zoom);
}

std::int64_t PictureCoordinate(std::int64_t zoomed, int zoom)
{
    // At zoom 2, screen pixels 4 to 7 all give picture pixel 1; at zoom -2, screen pixel 3 gives
    // 12.
    return zoom >= 0 ? zoomed >> zoom : zoomed << -zoom;
}

void ReducedCopies::Forget()
{
    copies_.clear();
}

void ReducedCopies::Prepare(const PixelRows& picture, int zoom)
{
    // The number of copies gives the next factor, so a call adds just what is missing: with the
    // 1/8 copy there, zoom -5 adds 16 and 32. At zoom -2 the factor 4 is below 8 and nothing is
    // made.
    for (int factor = kFirstFactor << copies_.size(); zoom < 0 && factor <= 1 << -zoom; factor *= 2) {
        // The first copy is made from the picture, each further one from the
        // copy before it, two by two.
        const PixelRows from = copies_.empty() ? picture : Rows(factor / 2);
        const int step = copies_.empty() ? kFirstFactor : 2;
        Copy copy{BlocksOf(from.width, step), BlocksOf(from.height, step), {}};
        copy.pixels.resize(std::size_t{3} * copy.width * copy.height);
        ReduceByAreaMean(from, step, {0, 0, copy.width, copy.height}, copy.pixels.data(), 3 * copy.width);
        copies_.push_back(std::move(copy));
    }
}

bool ReducedCopies::Has(int factor) const
{
    for (std::size_t i = 0; i < copies_.size(); ++i)
        if (kFirstFactor << i == factor)
            return true;
    return false;
}

bool ReducedCopies::Lack(int zoom) const
{
    return zoom < 0 && (1 << -zoom) >= kFirstFactor && !Has(1 << -zoom);
}

PixelRows ReducedCopies::Rows(int factor) const
{
    std::size_t i = 0;
    // Ask for a factor that Has confirms: this search ends only at 8 times a power of two, and
    // at() throws if that copy was not made. The rows returned point into the copy and end with
    // Forget.
    while (kFirstFactor << i != factor)
        ++i;
    const Copy& copy = copies_.at(i);
    return {copy.pixels.data(), 3 * copy.width, copy.width, copy.height};
}

std::size_t ReducedCopies::Bytes() const
{
    std::size_t bytes = 0;
    for (const Copy& copy : copies_)
        bytes += copy.pixels.size();
    return bytes;
}

void DrawZoomed(const PixelRows& picture, const ReducedCopies& copies, int zoom, int offsetX, int offsetY,
                int width, int height, std::uint8_t* screen, std::int64_t screenRowBytes)
{
    const PixelRect view{offsetX, offsetY, width, height};
    if (zoom < 0) {
        const int factor = 1 << -zoom;
        if (copies.Has(factor))
            ReduceByAreaMean(copies.Rows(factor), 1, view, screen, screenRowBytes);
        else
            ReduceByAreaMean(picture, factor, view, screen, screenRowBytes);
        return;
    }
    // Each picture pixel a square: the rows of one picture row are alike. A
    // large view's rows are split across the cores, each range starting from
    // a row of its own.
    const std::size_t bytes = std::size_t{3} * static_cast<std::size_t>(width) * height;
    ForEachRowRangeInParallel(height, bytes, [&](std::int64_t begin, std::int64_t end) {
        for (auto y = static_cast<int>(begin); y < end; ++y) {
            std::uint8_t* out = screen + y * screenRowBytes;
            // The first row of a range cannot be copied from the one above, which another thread
            // may not have written yet. At zoom 2 and offsetY 6, rows 0 and 1 show picture row 1,
            // and row 2 begins picture row 2.
            if (y > begin && (offsetY + y) >> zoom == (offsetY + y - 1) >> zoom) {
                std::memcpy(out, out - screenRowBytes, std::size_t{3} * width);
                continue;
            }
            const std::uint8_t* row = picture.Row((offsetY + y) >> zoom);
            if (zoom == 0) {
                std::memcpy(out, row + 3 * std::int64_t{offsetX}, std::size_t{3} * width);
                continue;
            }
            for (int x = 0; x < width; ++x)
                std::memcpy(out + 3 * x, row + 3 * ((offsetX + x) >> zoom), 3);
        }
    });
}

void DrawSampled(const PixelRows& picture, int zoom, int offsetX, int offsetY, int width, int height,
                 std::uint8_t* screen, std::int64_t screenRowBytes)
{
    const int factor = 1 << -zoom;
    const std::size_t bytesRead = std::size_t{3} * static_cast<std::size_t>(width) * factor * height;
    ForEachRowRangeInParallel(height, bytesRead, [&](std::int64_t begin, std::int64_t end) {
        for (auto y = static_cast<int>(begin); y < end; ++y) {
            const int top = (offsetY + y) * factor;
            // Where the picture's edge cuts the block before its middle, the last row serves: with
            // 20 rows at zoom -3, the third block gives 16 + 4 = 20, so row 19 is read.
            const std::uint8_t* row = picture.Row(std::min(picture.height - 1, top + factor / 2));
            std::uint8_t* out = screen + y * screenRowBytes;
            for (int x = 0; x < width; ++x) {
                const int left = (offsetX + x) * factor;
                const int columns = std::min(picture.width - left, factor);
                const std::uint8_t* pixel = row + 3 * std::int64_t{left};
                std::uint32_t blue = 0, green = 0, red = 0;
                for (int i = 0; i < columns; ++i, pixel += 3) {
                    blue += pixel[0];
                    green += pixel[1];
                    red += pixel[2];
                }
                // Adding half the divisor rounds to the nearest value: 10 and 11 over two columns
                // give (21 + 1) / 2 = 11. The divisor is the number of columns really there, so a
                // cut block is not darkened.
                const auto half = static_cast<std::uint32_t>(columns / 2);
                out[3 * x] = static_cast<std::uint8_t>((blue + half) / columns);
                out[3 * x + 1] = static_cast<std::uint8_t>((green + half) / columns);
                out[3 * x + 2] = static_cast<std::uint8_t>((red + half) / columns);
            }
        }
    });
}

void WriteAsRgb32(const PixelRows& pixels, std::uint8_t* target, std::int64_t targetRowBytes)
{
    // Per pixel, three bytes are read and four written.
    const std::size_t bytes = std::size_t{7} * static_cast<std::size_t>(pixels.width) * pixels.height;
    ForEachRowRangeInParallel(pixels.height, bytes, [&](std::int64_t begin, std::int64_t end) {
        for (auto y = static_cast<int>(begin); y < end; ++y) {
            const std::uint8_t* bgr = pixels.Row(y);
            auto* out = reinterpret_cast<std::uint32_t*>(target + y * targetRowBytes);
            for (int x = 0; x < pixels.width; ++x, bgr += 3)
                out[x] = 0xFF000000u | std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
        }
    });
}
