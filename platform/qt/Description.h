#pragma once

#include <span>

// A window as its designer laid it out, kept as data: the window is built
// from it, and its handlers are bound to their events by name.

// A control with a place on the window. Left and Top count from the top-left
// corner of the parent's inner area; positions and sizes are pixels at 96 dpi.
struct TControlDescription {
    const char* Name;
    const char* ClassName;
    const char* Parent;   // "" for the window itself
    int Left;
    int Top;
    int Width;
    int Height;
    const char* Caption;  // "&" marks the accelerator letter
    int TabOrder;         // -1: not in the Tab order
    bool Enabled;
    const char* OnClick;  // handler name, "" for none
    const char* AccessibleName = "";  // for controls without a caption
    const char* DisabledHint = "";    // the tooltip while disabled, and none while enabled
};

// A component that belongs to the window without a place on it.
struct TComponentDescription {
    const char* Name;
    const char* ClassName;
    bool Enabled = false;
    int Interval = 0;         // milliseconds, for timers
    const char* OnTimer = ""; // handler name, "" for none
};

struct TFormDescription {
    const char* Name;
    const char* ClassName;
    const char* Caption;
    int Left;  // of the frame, on the screen
    int Top;
    int ClientWidth;
    int ClientHeight;
    const char* FontFamily;
    int FontPointSize;
    const char* const* Icon;  // XPM picture, also the application's; may be null
    const char* OnActivate;
    const char* OnCloseQuery;
    std::span<const TControlDescription> Controls;  // in the order of creation
    std::span<const TComponentDescription> Components;
};
