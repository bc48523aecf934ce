#include "ExifOrientation.h"

#include <ParallelRows.h>

#include <libexif/exif-data.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The side of the square pieces a turn is done in: 64 pixels, 12 KB of a
// stored column's pixels in 64 rows' cache lines.
constexpr int kTileSide = 64;

struct ExifDataFree {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

// Where the stored pixel lies for pixel (x, y) of the upright picture, the
// stored picture being width x height.
struct Source {
    int x;
    int y;
};

Source SourceOf(Orientation orientation, int x, int y, int width, int height)
{
    switch (orientation) {
    case Orientation::Upright: return {x, y};
    case Orientation::Mirrored: return {width - 1 - x, y};
    case Orientation::UpsideDown: return {width - 1 - x, height - 1 - y};
    case Orientation::MirroredUpsideDown: return {x, height - 1 - y};
    case Orientation::Transposed: return {y, x};
    case Orientation::TurnedRight: return {y, height - 1 - x};
    case Orientation::Transversed: return {width - 1 - y, height - 1 - x};
    case Orientation::TurnedLeft: return {width - 1 - y, x};
    }
    return {x, y};
}

} // namespace

Orientation ReadExifOrientation(std::span<const std::uint8_t> exif)
{
    const std::unique_ptr<ExifData, ExifDataFree> data(exif_data_new());
    if (!data)
        return Orientation::Upright;
    // Following the standard would make the library add the entries it
    // requires, with their default values, to what the camera wrote.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), exif.data(), static_cast<unsigned>(exif.size()));
    const ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2)
        return Orientation::Upright;
    const ExifShort value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : Orientation::Upright;
}

bool SwapsSides(Orientation orientation)
{
    return static_cast<std::uint16_t>(orientation) >= static_cast<std::uint16_t>(Orientation::Transposed);
}

TBitmap TurnUpright(const TBitmap& stored, Orientation orientation)
{
    const int width = stored.Width();
    const int height = stored.Height();
    const bool swapped = SwapsSides(orientation);
    TBitmap upright = TBitmap::WithUnsetPixels(swapped ? height : width, swapped ? width : height);
    std::vector<const std::uint8_t*> storedRows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        storedRows[y] = stored.ScanLine(y);
    std::vector<std::uint8_t*> uprightRows(static_cast<std::size_t>(upright.Height()));
    for (int y = 0; y < upright.Height(); ++y)
        uprightRows[y] = upright.ScanLine(y);
    // Bands of rows across the cores, each done in square tiles: a quarter
    // turn reads the stored picture down its columns, and a tile's columns
    // stay in the cache while its rows are written.
    const int uprightWidth = upright.Width();
    ForEachRowRangeInParallel(upright.Height(), static_cast<std::size_t>(upright.RowBytes()) * upright.Height(),
                              [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t top = begin; top < end; top += kTileSide)
            for (int left = 0; left < uprightWidth; left += kTileSide)
                for (std::int64_t y = top; y < std::min<std::int64_t>(end, top + kTileSide); ++y) {
                    std::uint8_t* row = uprightRows[y];
                    for (int x = left; x < std::min(uprightWidth, left + kTileSide); ++x) {
                        const Source source = SourceOf(orientation, x, static_cast<int>(y), width, height);
                        std::memcpy(row + 3 * x, storedRows[source.y] + 3 * source.x, 3);
                    }
                }
        for (std::int64_t y = begin; y < end; ++y)
            std::fill(uprightRows[y] + 3 * uprightWidth, uprightRows[y] + upright.RowBytes(), 0);
    });
    return upright;
}
