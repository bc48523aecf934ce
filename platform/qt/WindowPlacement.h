#pragma once

// Where a window goes on the screen, in the screen's device-independent
// pixels (a scaled screen has fewer of them).

#include <optional>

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

// Where a window whose frame is now at `frame` goes: its place now taken as
// the designed one.
ScreenPoint KeptInside(const ScreenRect& frame, const ScreenRect& area);

// Where a window whose frame is `width` x `height` goes beside the window
// whose frame is `window`, `gap` away from it, its top at the window's top
// (or at `below`, under another window of its kind): on the side away from
// `awayFrom`, another window open, or on the right without one; on the
// other side where only that one has room; above the window where neither
// has and that has; then kept inside `area`.
ScreenPoint BesideWindow(const ScreenRect& window, int width, int height, int gap, const ScreenRect& area,
                         std::optional<ScreenRect> awayFrom = std::nullopt, std::optional<int> below = std::nullopt);

// A window's placing as it shows. It is placed before it shows, so that it
// appears in place, with the frame it has then; a window manager, though,
// adds its frame (a title bar above the window, borders around it) only as
// the window shows, so that the window may then reach past the area's edge.
// The frame is known by the first move or expose after the show, and the
// window is placed once more with it; later moves are the user's, and stay.
class ShowPlacement {
public:
    // Where the window, about to show with `frame`, goes.
    ScreenPoint BeforeShow(const ScreenRect& frame, const ScreenRect& area);
    // The window has been shown.
    void Shown();
    // A move or expose with the frame it reports: where the window goes, at
    // the first one after the show; nothing at the others.
    std::optional<ScreenPoint> MovedOrExposed(const ScreenRect& frame, const ScreenRect& area);

private:
    bool awaitingFrame_ = false;
};
