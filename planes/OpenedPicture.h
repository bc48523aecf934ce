#pragma once

#include "ChannelPlanes.h"

#include <algorithm>
#include <cstdint>

// Read access to the opened picture while an operation changes the working
// planes in place: its pixels come from the backup planes, which hold them
// for the whole run. A position outside the picture reads the nearest pixel
// on its edge, so a neighbourhood around any pixel can be read as it stands.
class OpenedPicture {
public:
    // The backup planes of a picture of width x height pixels. A picture
    // without pixels has none to read; ForEachPixel then asks for none.
    OpenedPicture(const ChannelPlane (&backup)[3], std::int32_t width, std::int32_t height)
        : rows_{backup[0], backup[1], backup[2]}, lastColumn_(width - 1), lastRow_(height - 1)
    {
    }

    std::uint8_t Blue(std::int32_t x, std::int32_t y) const { return Channel(0, x, y); }
    std::uint8_t Green(std::int32_t x, std::int32_t y) const { return Channel(1, x, y); }
    std::uint8_t Red(std::int32_t x, std::int32_t y) const { return Channel(2, x, y); }
    // Channel 0 blue, 1 green, 2 red, for operations that treat all alike.
    std::uint8_t Channel(int channel, std::int32_t x, std::int32_t y) const
    {
        return Row(channel, y)[NearestColumn(x)];
    }

    // Row y of a channel, or the edge row nearest to it.
    const std::uint8_t* Row(int channel, std::int32_t y) const { return rows_[channel][std::clamp(y, 0, lastRow_)]; }
    // Column x, or the edge column nearest to it.
    std::int32_t NearestColumn(std::int32_t x) const { return std::clamp(x, 0, lastColumn_); }

private:
    const std::uint8_t* const* rows_[3];
    std::int32_t lastColumn_;
    std::int32_t lastRow_;
};

// The rows of the opened picture that the pixels of row y may read within
// `reach`: rows y - reach .. y + reach of each channel, a row past the top or
// the bottom being the edge row, with `origin` the column of each row's
// first byte. Taken once for a whole row of pixels.
template <std::int32_t reach>
struct RowsAround {
    static_assert(reach >= 0, "the reach counts pixels from the pixel's own");

    RowsAround(const OpenedPicture& picture, std::int32_t y)
    {
        for (int channel = 0; channel < 3; ++channel)
            for (std::int32_t dy = -reach; dy <= reach; ++dy)
                row[channel][dy + reach] = picture.Row(channel, y + dy);
    }

    // Room for the columns that the pixels of one end of a row read: at most
    // `reach` pixels, and `reach` columns on either side of them.
    using EdgeColumns = std::uint8_t[3][2 * reach + 1][std::max(1, 3 * reach)];

    // The pixels begin..end-1 of an end of the row, which read columns
    // begin - reach .. end + reach - 1 of `rows`: those columns copied into
    // `columns`, a column past the picture's edge being the edge column, so
    // that the pixels near an edge read as those inside do.
    RowsAround(const OpenedPicture& picture, const RowsAround& rows, std::int32_t begin, std::int32_t end,
               EdgeColumns& columns)
        : origin(begin - reach)
    {
        for (int channel = 0; channel < 3; ++channel)
            for (std::int32_t dy = 0; dy <= 2 * reach; ++dy) {
                for (std::int32_t x = origin; x < end + reach; ++x)
                    columns[channel][dy][x - origin] = rows.row[channel][dy][picture.NearestColumn(x)];
                row[channel][dy] = columns[channel][dy];
            }
    }

    const std::uint8_t* row[3][2 * reach + 1];
    std::int32_t origin = 0;
};

// The opened picture as an operation of the neighbourhood form reads it
// around the pixel at (x, y), with the same calls as OpenedPicture. A read
// within `reach` of the pixel goes straight to a row taken for the row of
// pixels, and checks nothing, so that the compiler turns a loop over such
// pixels into vector code. A read further out is an ordinary OpenedPicture
// read, clamped at the edges.
template <std::int32_t reach>
class Neighbourhood {
public:
    Neighbourhood(const OpenedPicture& picture, const RowsAround<reach>& rows, std::int32_t x, std::int32_t y)
        : picture_(picture), rows_(rows), x_(x), y_(y)
    {
    }

    std::uint8_t Blue(std::int32_t x, std::int32_t y) const { return Channel(0, x, y); }
    std::uint8_t Green(std::int32_t x, std::int32_t y) const { return Channel(1, x, y); }
    std::uint8_t Red(std::int32_t x, std::int32_t y) const { return Channel(2, x, y); }
    std::uint8_t Channel(int channel, std::int32_t x, std::int32_t y) const
    {
        if (Beyond(x, x_) | Beyond(y, y_))
            return FarChannel(channel, x, y);
        return rows_.row[channel][y - y_ + reach][x - rows_.origin];
    }

private:
    // Whether `at` lies further than the reach from `centre`. In unsigned
    // arithmetic, which wraps instead of overflowing, so that a position
    // however far out gets its answer.
    static bool Beyond(std::int32_t at, std::int32_t centre)
    {
        return static_cast<std::uint32_t>(at) - static_cast<std::uint32_t>(centre) + reach > 2 * reach;
    }

    // Out of line and with a single test before it, so that the compiler,
    // which unrolls a person's loops over the neighbours before it can tell
    // that they stay within the reach, finds them small enough to unroll.
    [[gnu::noinline, gnu::cold]] std::uint8_t FarChannel(int channel, std::int32_t x, std::int32_t y) const
    {
        return picture_.Channel(channel, x, y);
    }

    const OpenedPicture& picture_;
    const RowsAround<reach>& rows_;
    std::int32_t x_;
    std::int32_t y_;
};
