/*
 * Keeps bitmaps as 24-bit pixels in padded rows, draws rectangles into them and reports changes.
 * SetSize and Assign build the new pixels in a separate bitmap and hand them to TakePixels, so a
 * failed allocation leaves the old picture as it was. TakePixels and Rectangle end in Changed,
 * which calls the bitmap's OnChange, and a TPicture passes that on to its own OnChange. Moving a
 * bitmap carries over only sides and pixels and reports nothing.
 */
#include "Graphics.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

// Rounds a row up to a multiple of four bytes: width 5 needs 15 and takes 16, width 4 needs 12 and
// takes 12.
std::int64_t PaddedRowBytes(std::int64_t width)
{
    return (width * 3 + 3) / 4 * 4;
}

namespace {

// Stores the colour's third-lowest byte first: 0x112233 becomes the bytes 0x11, 0x22, 0x33. Bits
// above the lowest 24 are dropped.
void PutPixel(std::uint8_t* pixel, TColor color)
{
    pixel[0] = static_cast<std::uint8_t>(color >> 16);
    pixel[1] = static_cast<std::uint8_t>(color >> 8);
    pixel[2] = static_cast<std::uint8_t>(color);
}

std::size_t CheckedPixelBytes(int width, int height)
{
    if (width < 0 || height < 0)
        throw EInvalidGraphicOperation("A bitmap cannot be " + std::to_string(width) + " x "
                                       + std::to_string(height) + " pixels: sides are never negative.");
    // The product is unsigned because two sides of 2147483647 give about 1.38e19 bytes, which is
    // too much for a signed 64-bit number but not for an unsigned one. The negative sides must be
    // refused before these casts.
    const auto bytes = static_cast<unsigned long long>(PaddedRowBytes(width)) * static_cast<unsigned>(height);
    if (bytes > std::numeric_limits<std::size_t>::max() / 2)
        throw EOutOfMemory("A bitmap of " + std::to_string(width) + " x " + std::to_string(height)
                           + " pixels does not fit in memory.");
    return static_cast<std::size_t>(bytes);
}

} // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, PixelBuffer pixels)
    : width_(width), height_(height), rowBytes_(PaddedRowBytes(width)), pixels_(std::move(pixels))
{
}

TBitmap::TBitmap(TBitmap&& other) noexcept
    : width_(std::exchange(other.width_, 0)), height_(std::exchange(other.height_, 0)),
      rowBytes_(std::exchange(other.rowBytes_, 0)), pixels_(std::move(other.pixels_))
{
}

// The canvas and OnChange stay with their own bitmap, since a canvas is tied to the bitmap it was
// made for. The source is left with no rows, so its ScanLine refuses every index.
TBitmap& TBitmap::operator=(TBitmap&& other) noexcept
{
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    rowBytes_ = std::exchange(other.rowBytes_, 0);
    pixels_ = std::move(other.pixels_);
    return *this;
}

TBitmap::~TBitmap() = default;

// The pixels hold indeterminate values until the caller writes them, which spares clearing memory
// that is about to be overwritten.
TBitmap TBitmap::WithUnsetPixels(int width, int height)
{
    return TBitmap(width, height, PixelBuffer(CheckedPixelBytes(width, height)));
}

void TBitmap::SetSize(int width, int height)
{
    TBitmap resized = WithUnsetPixels(width, height);
    // An empty bitmap has no buffer, and memset must not be given a null pointer even for zero
    // bytes.
    if (resized.pixels_.size())
        std::memset(resized.pixels_.data(), 0, resized.pixels_.size());
    TakePixels(std::move(resized));
}

std::uint8_t* TBitmap::ScanLine(int y)
{
    // as_const picks the const overload, which holds the range check; without it this method would
    // call itself forever.
    return const_cast<std::uint8_t*>(std::as_const(*this).ScanLine(y));
}

const std::uint8_t* TBitmap::ScanLine(int y) const
{
    if (y < 0 || y >= height_)
        throw EInvalidGraphicOperation("Scan line index out of range: row " + std::to_string(y)
                                       + " of a bitmap with " + std::to_string(height_) + " rows.");
    return pixels_.data() + y * rowBytes_;
}

void TBitmap::Assign(const TBitmap& source)
{
    // Assigning a bitmap to itself copies nothing and reports no change.
    if (&source == this)
        return;
    TBitmap copy = WithUnsetPixels(source.width_, source.height_);
    if (source.pixels_.size())
        std::memcpy(copy.pixels_.data(), source.pixels_.data(), source.pixels_.size());
    TakePixels(std::move(copy));
}

TCanvas& TBitmap::Canvas()
{
    if (!canvas_)
        canvas_ = std::make_unique<TCanvas>(*this);
    return *canvas_;
}

void TBitmap::Changed()
{
    if (OnChange)
        OnChange();
}

// Reports only once all the fields are set, so that a handler sees the new sides and pixels
// together.
void TBitmap::TakePixels(TBitmap&& other)
{
    width_ = other.width_;
    height_ = other.height_;
    rowBytes_ = other.rowBytes_;
    pixels_ = std::move(other.pixels_);
    Changed();
}

void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    const int x1 = std::min(right, bitmap_.Width());
    const int y1 = std::min(bottom, bitmap_.Height());
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = bitmap_.ScanLine(y);
        // Edges are compared with the sides as given, not as clipped: with left -2 and right 5,
        // column 0 is filled with the brush and only column 4 is a side edge. Right and bottom
        // themselves lie outside the rectangle.
        const bool edgeRow = y == top || y == bottom - 1;
        for (int x = x0; x < x1; ++x) {
            const bool edge = edgeRow || x == left || x == right - 1;
            PutPixel(row + 3 * x, edge ? Pen.Color : Brush.Color);
        }
    }
    bitmap_.Changed();
}

TBitmap* TPicture::GetBitmap()
{
    if (!bitmap_) {
        bitmap_ = std::make_unique<TBitmap>();
        // OnChange is looked up at each change, so a handler given to the picture after this call
        // is still reached.
        bitmap_->OnChange = [this] {
            if (OnChange)
                OnChange();
        };
    }
    return bitmap_.get();
}
