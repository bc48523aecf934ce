/*
 * Holds 24-bit pictures in memory, loads and saves them, and draws filled rectangles on them.
 * Bitmaps joined by Assign() share one pixel buffer until one is to be written; the writable
 * ScanLine() then has OwnPixels() give it a buffer of its own. New pixels from SetSize() and
 * LoadFromFile() come in through TakePixels(), which ends in Changed(). That call reaches the
 * bitmap's OnChange and, for a bitmap made by a TPicture, the picture's OnChange through it.
 * Writing through ScanLine() alone tells nobody.
 */
#include "Graphics.h"

#include "BmpWriter.h"
#include "PictureFile.h"

#include <ParallelRows.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and get 16, while 4 pixels take
// 12 and get no padding.
std::int64_t PaddedRowBytes(std::int64_t width)
{
    return (width * 3 + 3) / 4 * 4;
}

namespace {

// The highest of the colour's three low bytes goes first: 0x112233 is stored as 0x11, 0x22, 0x33.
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
    // Unsigned 64 bits are needed: the largest sides give about 1.38e19 bytes, which fits here but
    // would overflow a signed product.
    const auto bytes = static_cast<unsigned long long>(PaddedRowBytes(width)) * static_cast<unsigned>(height);
    // Half the range of size_t is the limit, so that an offset into the pixels also fits a signed
    // number of that size.
    if (bytes > std::numeric_limits<std::size_t>::max() / 2)
        throw EOutOfMemory("A bitmap of " + std::to_string(width) + " x " + std::to_string(height)
                           + " pixels does not fit in memory.");
    return static_cast<std::size_t>(bytes);
}

} // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(TPictureLoader loader) : loader_(std::move(loader)) {}

TBitmap::TBitmap(int width, int height, PixelBuffer pixels)
    : width_(width), height_(height), rowBytes_(PaddedRowBytes(width)),
      pixels_(std::make_shared<PixelBuffer>(std::move(pixels)))
{
}

// The source is left with no rows, so that its ScanLine() throws instead of reaching for pixels it
// has given away. Its loader, canvas and OnChange are not moved: a canvas draws on the bitmap it
// was made for.
TBitmap::TBitmap(TBitmap&& other) noexcept
    : width_(std::exchange(other.width_, 0)), height_(std::exchange(other.height_, 0)),
      rowBytes_(std::exchange(other.rowBytes_, 0)), fileName_(std::move(other.fileName_)),
      pixels_(std::move(other.pixels_))
{
}

// Unlike Assign(), this does not call Changed(), and this bitmap keeps its own loader, canvas and
// OnChange.
TBitmap& TBitmap::operator=(TBitmap&& other) noexcept
{
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    rowBytes_ = std::exchange(other.rowBytes_, 0);
    fileName_ = std::move(other.fileName_);
    pixels_ = std::move(other.pixels_);
    return *this;
}

TBitmap::~TBitmap() = default;

TBitmap TBitmap::WithUnsetPixels(int width, int height)
{
    return TBitmap(width, height, PixelBuffer(CheckedPixelBytes(width, height)));
}

TBitmap TBitmap::WithPagesTakenAsWritten(int width, int height)
{
    return TBitmap(width, height, PixelBuffer(CheckedPixelBytes(width, height), PixelPages::TakenAsWritten));
}

void TBitmap::SetSize(int width, int height)
{
    // The new pixels are made first, so a size that is refused leaves this bitmap as it was. The
    // old picture is not carried over: every byte starts at 0, even when the size is the same.
    TBitmap resized = WithUnsetPixels(width, height);
    if (resized.pixels_->size())
        std::memset(resized.pixels_->data(), 0, resized.pixels_->size());
    TakePixels(std::move(resized));
}

std::uint8_t* TBitmap::ScanLine(int y)
{
    // The const overload checks the index, so a bad row throws before any pixels are copied.
    const std::uint8_t* row = std::as_const(*this).ScanLine(y);
    if (pixels_.use_count() == 1)
        return const_cast<std::uint8_t*>(row);
    // A row that may be written must not be a copy's too.
    OwnPixels(PixelContent::Keep);
    // The row found above lies in the buffer still held by the other bitmaps, so the address is
    // worked out again in the new one. Pointers taken before the copy also still point into the
    // old buffer.
    return pixels_->data() + y * rowBytes_;
}

const std::uint8_t* TBitmap::ScanLine(int y) const
{
    if (y < 0 || y >= height_)
        throw EInvalidGraphicOperation("Scan line index out of range: row " + std::to_string(y)
                                       + " of a bitmap with " + std::to_string(height_) + " rows.");
    return pixels_->data() + y * rowBytes_;
}

void TBitmap::Assign(const TBitmap& source)
{
    if (&source == this)
        return;
    // Only the hold on the buffer is copied, not the pixels, so this costs the same for any size.
    // Changed() comes last, when the size, the pixels and the name all agree.
    width_ = source.width_;
    height_ = source.height_;
    rowBytes_ = source.rowBytes_;
    pixels_ = source.pixels_;
    fileName_ = source.fileName_;
    Changed();
}

// File names stay where they are and neither bitmap's OnChange is called.
void TBitmap::ExchangePixels(TBitmap& other) noexcept
{
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(rowBytes_, other.rowBytes_);
    std::swap(pixels_, other.pixels_);
}

void TBitmap::OwnPixels(PixelContent content)
{
    if (pixels_.use_count() <= 1)
        return;
    const std::size_t size = pixels_->size();
    if (content == PixelContent::Keep) {
        // The copy is complete before pixels_ lets go of the shared buffer, so a failed allocation
        // changes nothing.
        auto own = std::make_shared<PixelBuffer>(size);
        if (size)
            std::memcpy(own->data(), pixels_->data(), size);
        pixels_ = std::move(own);
        return;
    }
    // The caller is about to draw every pixel, so only the padding, which drawing does not reach,
    // is copied. At 5 pixels wide that is 1 byte in each row of 16; at 4 there is none and the
    // loop is skipped.
    auto own = std::make_shared<PixelBuffer>(size, PixelPages::TakenAsWritten);
    const auto pixelBytes = static_cast<std::size_t>(3 * width_);
    const auto rowBytes = static_cast<std::size_t>(rowBytes_);
    if (rowBytes > pixelBytes)
        ForEachRowRangeInParallel(height_, size, [&](std::int64_t begin, std::int64_t end) {
            const std::size_t from = static_cast<std::size_t>(begin) * rowBytes;
            TakePages(own->data() + from, static_cast<std::size_t>(end - begin) * rowBytes);
            for (std::size_t at = from + pixelBytes; at < static_cast<std::size_t>(end) * rowBytes; at += rowBytes)
                std::memcpy(own->data() + at, pixels_->data() + at, rowBytes - pixelBytes);
        });
    pixels_ = std::move(own);
}

void TBitmap::LoadFromFile(const String& fileName)
{
    // Reading into a separate bitmap keeps the old picture and its name if the read throws.
    TBitmap read = loader_ ? loader_(fileName) : ReadPictureFile(fileName);
    // Named before the change is told, so that whoever hears of it can read the name.
    fileName_ = fileName;
    TakePixels(std::move(read));
}

void TBitmap::SaveToFile(const String& fileName) const
{
    WriteBmpFile(*this, fileName);
}

TCanvas& TBitmap::Canvas()
{
    // The canvas refers to the bitmap, not to its pixels, so the same one serves after the pixels
    // are replaced.
    if (!canvas_)
        canvas_ = std::make_unique<TCanvas>(*this);
    return *canvas_;
}

void TBitmap::Changed()
{
    if (OnChange)
        OnChange();
}

// The other bitmap keeps its size but loses its pixels, so it must not be used afterwards; both
// callers pass a local that ends there. The file name is left for the caller to set.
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
    // Right and bottom are exclusive. Only the drawing is clipped, and Changed() is called even
    // when nothing is left to draw.
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    const int x1 = std::min(right, bitmap_.Width());
    const int y1 = std::min(bottom, bitmap_.Height());
    if (x0 < x1 && y0 < y1) {
        // Drawing over every pixel needs no copy of shared pixels first.
        if (x0 == 0 && y0 == 0 && x1 == bitmap_.Width() && y1 == bitmap_.Height())
            bitmap_.OwnPixels(TBitmap::PixelContent::Overwritten);
        // Each row is one of two: the outline's top or bottom row, or an
        // inside row with the outline's left and right pixels.
        const auto bytes = static_cast<std::size_t>(3 * (x1 - x0));
        std::vector<std::uint8_t> outlineRow(bytes), insideRow(bytes);
        for (int x = x0; x < x1; ++x) {
            PutPixel(&outlineRow[3 * (x - x0)], Pen.Color);
            // The comparison is with the unclipped sides, so an edge outside the bitmap is not
            // drawn at its border: with left at -5, column 0 gets the brush's colour.
            PutPixel(&insideRow[3 * (x - x0)], x == left || x == right - 1 ? Pen.Color : Brush.Color);
        }
        // The first row gives the bitmap pixels of its own; the rows below it
        // follow at RowBytes() apart, drawn across the cores, each part's
        // pages taken just before it is drawn.
        std::uint8_t* const firstRow = bitmap_.ScanLine(y0) + 3 * x0;
        const std::int64_t rowBytes = bitmap_.RowBytes();
        ForEachRowRangeInParallel(y1 - y0, bytes * static_cast<std::size_t>(y1 - y0),
                                  [&](std::int64_t begin, std::int64_t end) {
                                      // The last row counts only up to its last drawn byte: 3 rows
                                      // of 16 bytes with 15 drawn make 47. Three whole rows from a
                                      // start inside a row could run past the end of the buffer.
                                      TakePages(firstRow + begin * rowBytes,
                                                static_cast<std::size_t>((end - begin - 1) * rowBytes) + bytes);
                                      for (std::int64_t i = begin; i < end; ++i) {
                                          const std::int64_t y = y0 + i;
                                          const bool outline = y == top || y == bottom - 1;
                                          std::memcpy(firstRow + i * rowBytes,
                                                      (outline ? outlineRow : insideRow).data(), bytes);
                                      }
                                  });
    }
    bitmap_.Changed();
}

TBitmap* TPicture::GetBitmap()
{
    if (!bitmap_) {
        bitmap_ = std::make_unique<TBitmap>(loader_);
        // The picture's OnChange is looked up at each call, so a handler set after the bitmap is
        // made is still heard. The lambda holds the picture's address, so the picture must stay
        // where it is while the bitmap lives.
        bitmap_->OnChange = [this] {
            if (OnChange)
                OnChange();
        };
    }
    return bitmap_.get();
}
