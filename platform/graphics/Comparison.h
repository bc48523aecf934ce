#pragma once

// What the comparison window shows of a pair of pictures, the source and the
// result or the result before the latest change and the result now: its
// three ways to look, the keys that switch them, where each picture goes in
// the window, the difference of the two pictures, and their histograms.

#include "AreaMean.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class ComparisonMode { SideBySide, OnePicture, Difference };

// What a pane of the window shows: the first picture of the pair (the source,
// or the result before), the second (the result, or the result now), or
// their difference.
enum class PaneContent { Source, Result, Difference };

// The two pictures compared.
enum class ComparedPair { SourceAndResult, BeforeAndNow };

// What the window's keys ask for.
enum class ComparisonAction {
    SideBySide,
    OnePicture,
    Difference,
    Flip,
    StrongerDifference,
    WeakerDifference,
    SwitchPair,
    Histograms,
    LogCounts,
};

struct ComparisonKey {
    // As a key sequence's text reads it: "1", "Space", "Shift+F".
    const char* keys;
    ComparisonAction action;
    // What the window's tooltip says of it.
    const char* does;
};

// The window's own keys, in the order its tooltip lists them.
std::span<const ComparisonKey> ComparisonKeys();

// The tooltip's list of every key the window takes, one a line: its own and
// those that zoom, move and close it.
std::string ComparisonKeysText();

struct Pane {
    PixelRect area;
    PaneContent content;
};

class Comparison {
public:
    // The factors that the difference is multiplied by, weakest first.
    static constexpr int kFactors[] = {1, 4, 16, 64};

    ComparisonMode Mode() const { return mode_; }
    // The factor of the difference mode.
    int Factor() const { return kFactors[factor_]; }
    ComparedPair Pair() const { return pair_; }
    // The names of the pair's first and second pictures: "source" and
    // "result", or "before" and "now".
    const char* FirstName() const;
    const char* SecondName() const;
    // Whether the histograms show under the pictures, and whether their
    // counts are on a log scale.
    bool ShowsHistograms() const { return histograms_; }
    bool LogCounts() const { return logCounts_; }

    void Do(ComparisonAction action);

    // The panes of a window `width` x `height`: the source in the left half
    // and the result in the right one side by side; otherwise one pane, the
    // whole window.
    std::vector<Pane> Panes(int width, int height) const;

    // The lowest zoom of the window: the largest at which the whole picture
    // fits each of its panes, never above 1:1.
    int FitZoom(int pictureWidth, int pictureHeight, int width, int height) const;

private:
    ComparisonMode mode_ = ComparisonMode::SideBySide;
    // Of the one picture's mode.
    PaneContent shown_ = PaneContent::Source;
    int factor_ = 0;
    ComparedPair pair_ = ComparedPair::SourceAndResult;
    bool histograms_ = false;
    bool logCounts_ = false;
};

// The part of a picture zoomed to a pane that the pane shows, about a centre:
// `width` x `height` screen pixels from (zoomedLeft, zoomedTop) of the zoomed
// picture, drawn at (left, top) of the pane. A zoomed picture smaller than
// the pane is centred in it.
struct PartInPane {
    int left = 0;
    int top = 0;
    std::int64_t zoomedLeft = 0;
    std::int64_t zoomedTop = 0;
    int width = 0;
    int height = 0;
};

// What a `paneWidth` x `paneHeight` pane shows of a `pictureWidth` x
// `pictureHeight` picture at `zoom`, with picture point (centreX, centreY) at
// its middle as far as the picture's edges allow.
PartInPane PartShown(int pictureWidth, int pictureHeight, int zoom, double centreX, double centreY, int paneWidth,
                     int paneHeight);

// Writes |result - source| of each channel times `factor`, at most 255, as
// 32-bit pixels, 0xffRRGGBB, the form a screen's image takes without
// converting, to the rows from `target`, `targetRowBytes` apart. Both
// pictures have the target's width and height. Large work is split across
// the cores.
void WriteDifference(const PixelRows& source, const PixelRows& result, int factor, std::uint8_t* target,
                     std::int64_t targetRowBytes);
