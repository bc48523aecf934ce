/*
 * Works out window positions from rectangles alone, each axis on its own, and ends every placement
 * in PlaceOnScreen, which fits the frame to the area. ShowPlacement orders this around a show:
 * BeforeShow, then Shown, then the first MovedOrExposed, which alone returns a position.
 */
#include "WindowPlacement.h"

#include <algorithm>

namespace {

// One direction: the start of a span `length` long, kept inside the area's
// span from `areaStart`, `areaLength` long.
int PlaceAlong(int designed, int length, int areaStart, int areaLength)
{
    // Must come first: with a longer span std::clamp would get an upper bound below its lower one.
    if (length >= areaLength)
        return areaStart;
    // A span of 300 designed at 1800, in an area from 0 to 1920, starts at 1620.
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

ScreenPoint BesideWindow(const ScreenRect& window, int width, int height, int gap, const ScreenRect& area,
                         std::optional<ScreenRect> awayFrom, std::optional<int> below)
{
    const int right = window.Left + window.Width + gap;
    const int left = window.Left - gap - width;
    const bool roomOnRight = right + width <= area.Left + area.Width;
    const bool roomOnLeft = left >= area.Left;
    // Middles are compared doubled, so that odd widths lose no half pixel.
    const auto middle = [](const ScreenRect& rect) { return 2 * rect.Left + rect.Width; };
    const bool leftPreferred = awayFrom && middle(*awayFrom) > middle(window);
    // Without room on either side, above the window where it has room.
    const int above = window.Top - gap - height;
    if (!roomOnRight && !roomOnLeft && !below && above >= area.Top)
        return PlaceOnScreen({window.Left, above}, width, height, area);
    // With room on neither side the preferred side stays, and PlaceOnScreen pushes the window back
    // inside the area.
    const bool onLeft = leftPreferred ? roomOnLeft || !roomOnRight : !roomOnRight && roomOnLeft;
    return PlaceOnScreen({onLeft ? left : right, below.value_or(window.Top)}, width, height, area);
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
    // Cleared at the first report, so that the move this answer leads to is not placed again.
    awaitingFrame_ = false;
    return KeptInside(frame, area);
}
