#pragma once

// Where a window goes on the screen, in the screen's device-independent
// pixels (a scaled screen has fewer of them).

struct ScreenPoint {
    int Left = 0;
    int Top = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct ScreenRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// The designed position of a window whose frame is `width` x `height`, where
// the whole frame fits inside `area` there; otherwise moved, along each
// direction on its own, just far enough to lie inside, or to the area's left
// or top edge where the window is wider or taller than the area.
ScreenPoint PlaceOnScreen(ScreenPoint designed, int width, int height, const ScreenRect& area);
