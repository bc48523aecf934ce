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
        return rows_[channel][std::clamp(y, 0, lastRow_)][std::clamp(x, 0, lastColumn_)];
    }

private:
    const std::uint8_t* const* rows_[3];
    std::int32_t lastColumn_;
    std::int32_t lastRow_;
};
