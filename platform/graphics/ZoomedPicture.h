#pragma once

// A picture drawn at a power-of-two scale: enlarged into pixel squares, or
// reduced to the mean of the pixels each screen pixel covers.

#include "AreaMean.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A view's scale is 2 to the power of its zoom: from zoom 0 (1:1) up, a
// picture pixel is a square of 2^zoom screen pixels a side; below it, a
// screen pixel shows a block of 2^-zoom picture pixels a side.
inline constexpr int kLargestZoom = 4;

// The largest zoom, at most 0, at which a `width` x `height` picture fits a
// view of `viewWidth` x `viewHeight` screen pixels.
int FitZoom(int width, int height, int viewWidth, int viewHeight);

// Screen pixels that `pixels` picture pixels take at `zoom`; a block cut by
// the picture's edge takes one.
std::int64_t ZoomedLength(int pixels, int zoom);

// The picture pixel shown at screen pixel `zoomed` of the zoomed picture; of
// a block, its first pixel.
std::int64_t PictureCoordinate(std::int64_t zoomed, int zoom);

// Area-mean copies of one picture at 1/8, 1/16 and below, kept so that a
// reduced view does not read the whole picture at every paint. Above 1/8
// the part of the picture in a view is small enough to be read each time.
class ReducedCopies {
public:
    static constexpr int kFirstFactor = 8;

    // The picture's pixels changed: the copies no longer show them.
    void Forget();
    // Makes the copies that drawing `picture` at `zoom` takes, unless they
    // are there; each copy is made from the one before.
    void Prepare(const PixelRows& picture, int zoom);
    // The copy whose pixels are the means of `factor` x `factor` blocks, if
    // it was made.
    bool Has(int factor) const;
    PixelRows Rows(int factor) const;

    std::size_t Bytes() const;
    // Whether drawing at `zoom` wants a copy that is not there yet.
    bool Lack(int zoom) const;

private:
    struct Copy {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> pixels;
    };
    // Factors kFirstFactor, 2 * kFirstFactor, ...
    std::vector<Copy> copies_;
};

// Writes what a view `width` x `height` screen pixels large shows of
// `picture` at `zoom`, its top-left corner at (offsetX, offsetY) of the
// zoomed picture, to the rows from `screen`, `screenRowBytes` apart, as
// 24-bit pixels. The view lies inside the zoomed picture. Without the copy a
// reduction takes, the picture's own rows are averaged.
void DrawZoomed(const PixelRows& picture, const ReducedCopies& copies, int zoom, int offsetX, int offsetY,
                int width, int height, std::uint8_t* screen, std::int64_t screenRowBytes);

// As DrawZoomed at a zoom below 0, but quicker and coarser, for a picture
// whose copies are not made yet: each screen pixel the mean of the middle row
// of the picture pixels it covers, so that one row in 2^-zoom is read.
void DrawSampled(const PixelRows& picture, int zoom, int offsetX, int offsetY, int width, int height,
                 std::uint8_t* screen, std::int64_t screenRowBytes);

// Writes 24-bit `pixels` as 32-bit ones, 0xffRRGGBB, the form a screen's
// image takes without converting, to the rows from `target`,
// `targetRowBytes` apart. Large work is split across the cores.
void WriteAsRgb32(const PixelRows& pixels, std::uint8_t* target, std::int64_t targetRowBytes);
