/*
 * Computes where a window's frame goes so that it lies inside an area, each axis on its own, and
 * corrects that place once after the show, when the frame is known.
 */
#include "WindowPlacement.h"

#include <algorithm>

namespace {

// One direction: the start of a span `length` long, kept inside the area's
// span from `areaStart`, `areaLength` long.
int PlaceAlong(int designed, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    // With the area from 0, 1000 long, and a span of 300, a start of 900 becomes 700 and one of
    // -20 becomes 0. The test above keeps the upper bound from falling below the lower one, for
    // which std::clamp is undefined.
    return std::clamp(designed, areaStart, areaStart + areaLength - length);
}

} // namespace

ScreenPoint PlaceOnScreen(ScreenPoint designed, int width, int height, const ScreenRect& area)
{
    return {PlaceAlong(designed.Left, width, area.Left, area.Width),
            PlaceAlong(designed.Top, height, area.Top, area.Height)};
}

ScreenPoint KeptInside(const ScreenRect& frame, const ScreenRect& area)
{
    return PlaceOnScreen({frame.Left, frame.Top}, frame.Width, frame.Height, area);
}

ScreenPoint ShowPlacement::BeforeShow(const ScreenRect& frame, const ScreenRect& area)
{
    awaitingFrame_ = false;
    return KeptInside(frame, area);
}

void ShowPlacement::Shown()
{
    awaitingFrame_ = true;
}

std::optional<ScreenPoint> ShowPlacement::MovedOrExposed(const ScreenRect& frame, const ScreenRect& area)
{
    if (!awaitingFrame_)
        return std::nullopt;
    // Cleared before answering, so that later moves get nothing until Shown is called again.
    awaitingFrame_ = false;
    return KeptInside(frame, area);
}
