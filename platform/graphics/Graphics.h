#pragma once

#include "Exception.h"
#include "PixelBuffer.h"
#include "String.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

// Colours as the window framework keeps them: 0x00BBGGRR.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

// A picture file that is refused: of a kind that does not open, damaged, or
// larger than can be read.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A bitmap operation that cannot be carried out (a row it does not have,
// a size it cannot take).
class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};

// Bytes in one stored row of a 24-bit picture `width` pixels wide: three per
// pixel, filled up to a multiple of four.
std::int64_t PaddedRowBytes(std::int64_t width);

class TBitmap;

// How a bitmap made with one reads a file into a new bitmap in LoadFromFile:
// the window's views read elsewhere while they show how far it has come.
using TPictureLoader = std::function<TBitmap(const String& fileName)>;

struct TPen {
    TColor Color = clBlack;
};

struct TBrush {
    TColor Color = clWhite;
};

// The drawing surface of one bitmap.
class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}

    TPen Pen;
    TBrush Brush;

    // Outlines columns left..right-1 and rows top..bottom-1 with the pen, one
    // pixel wide, and fills the inside with the brush; nothing outside them
    // changes, and the parts outside the bitmap are left out.
    void Rectangle(int left, int top, int right, int bottom);

private:
    TBitmap& bitmap_;
};

// A 24-bit bitmap: Height() rows of Width() pixels, blue, green, red bytes,
// each row padded to a multiple of four bytes. Rows are counted from the top.
class TBitmap {
public:
    TBitmap();
    // A bitmap whose LoadFromFile reads through `loader`. The loader, like
    // OnChange, stays with the bitmap: a move or Assign takes the pixels only.
    explicit TBitmap(TPictureLoader loader);
    TBitmap(TBitmap&&) noexcept;
    TBitmap& operator=(TBitmap&&) noexcept;
    ~TBitmap();

    // A bitmap whose bytes, padding included, the caller writes in full.
    static TBitmap WithUnsetPixels(int width, int height);
    // A black bitmap whose memory is taken as its rows are first written, for
    // a decoder that writes them as they arrive.
    static TBitmap WithPagesTakenAsWritten(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::int64_t RowBytes() const { return rowBytes_; }

    // New size, every pixel black.
    void SetSize(int width, int height);

    // The first byte of row y, 0 <= y < Height(); raises otherwise.
    std::uint8_t* ScanLine(int y);
    const std::uint8_t* ScanLine(int y) const;

    // Reads a picture file of any kind this program opens, converted to 24
    // bits, through the bitmap's loader, or ReadPictureFile for a bitmap made
    // without one. On failure the bitmap stays as it was.
    void LoadFromFile(const String& fileName);
    // The file whose pixels LoadFromFile last read, kept by Assign; empty for
    // a bitmap never loaded.
    const String& FileName() const { return fileName_; }
    // Writes a 24-bit BMP file, replacing a file of that name only once every
    // byte is written and flushed to the disk.
    void SaveToFile(const String& fileName) const;

    // Becomes an independent copy of `source`. The two share their pixels
    // until either is written to, so a copy that is then drawn over in full
    // never copies them.
    void Assign(const TBitmap& source);

    TCanvas& Canvas();

    // The two bitmaps trade their sizes and pixels, without a copy and
    // without OnChange; the file names and loaders stay.
    void ExchangePixels(TBitmap& other) noexcept;

    // Called after the size or the pixels changed through the bitmap's own
    // operations (not through ScanLine).
    std::function<void()> OnChange;

    void Changed();

private:
    friend class TCanvas;

    TBitmap(int width, int height, PixelBuffer pixels);
    void TakePixels(TBitmap&& other);
    // What a caller about to write the pixels needs of them.
    enum class PixelContent { Keep, Overwritten };
    // Gives the bitmap pixels of its own, if it shares them, before they are
    // written: copied, or left unset for a caller that overwrites every pixel
    // (the padding is copied all the same), their pages taken as the caller
    // writes them (TakePages).
    void OwnPixels(PixelContent content);

    int width_ = 0;
    int height_ = 0;
    std::int64_t rowBytes_ = 0;
    String fileName_;
    TPictureLoader loader_;
    // Shared between a bitmap and the copies Assign made of it.
    std::shared_ptr<PixelBuffer> pixels_;
    std::unique_ptr<TCanvas> canvas_;
};

// What a view shows: a picture holding at most one bitmap.
class TPicture {
public:
    TPicture() = default;
    // A picture whose bitmap reads its files through `loader`.
    explicit TPicture(TPictureLoader loader) : loader_(std::move(loader)) {}

    // The picture's bitmap; a picture without one is given an empty bitmap.
    TBitmap* GetBitmap();
    bool HasBitmap() const { return bitmap_ != nullptr; }

    // Called when the picture's bitmap changes.
    std::function<void()> OnChange;

private:
    TPictureLoader loader_;
    std::unique_ptr<TBitmap> bitmap_;
};
