/*
 * Keeps the comparison window's choices and turns them into what to draw. Do() changes the mode,
 * the shown picture, the factor, the pair and the histogram switches; Panes() then lays out the
 * window for the mode, and FitZoom() measures the picture against that layout. PartShown() works
 * out, for a single pane, which stretch of the zoomed picture falls in it. WriteDifference() makes
 * the difference's pixels and needs nothing from the class: the factor comes in as an argument.
 */
#include "Comparison.h"

#include "ZoomedPicture.h"

#include <ParallelRows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

constexpr ComparisonKey keys[] = {
    {"1", ComparisonAction::SideBySide, "the two pictures side by side"},
    {"2", ComparisonAction::OnePicture, "one picture, the whole window"},
    {"Space", ComparisonAction::Flip, "between the two in the one picture"},
    {"3", ComparisonAction::Difference, "the difference |result - source|, |now - before|"},
    {"F", ComparisonAction::StrongerDifference, "the difference 4 times stronger, to x64"},
    {"Shift+F", ComparisonAction::WeakerDifference, "the difference 4 times weaker, to x1"},
    {"B", ComparisonAction::SwitchPair, "source and result, or the result before the latest change and now"},
    {"H", ComparisonAction::Histograms, "the histograms under the pictures, or none"},
    {"L", ComparisonAction::LogCounts, "the histograms' counts on a log scale, or a linear one"},
};

// Where a zoomed picture `zoomed` long starts in a pane `pane` long, and
// which of its screen pixels comes first, with `centre` at the middle.
std::pair<int, std::int64_t> Along(std::int64_t zoomed, double centre, int pane)
{
    // A picture no longer than the pane is shown whole and the centre is ignored: 300 in a pane of
    // 400 starts at 50, from its pixel 0.
    if (zoomed <= pane)
        return {static_cast<int>((pane - zoomed) / 2), 0};
    // With 1000 zoomed pixels in a pane of 400, a centre of 500 gives 300. A centre of 100 gives
    // -100, held at 0, and one of 950 gives 750, held at 600, so that the pane stays filled. The
    // upper bound is above 0 here, as shorter pictures have already returned.
    const auto first = static_cast<std::int64_t>(std::floor(centre - pane / 2.0));
    return {0, std::clamp<std::int64_t>(first, 0, zoomed - pane)};
}

} // namespace

std::span<const ComparisonKey> ComparisonKeys()
{
    // The table has static storage, so the span stays valid as long as the program runs.
    return keys;
}

std::string ComparisonKeysText()
{
    std::string text;
    for (const ComparisonKey& key : keys)
        text += std::string(key.keys) + "  " + key.does + "\n";
    return text
           + "Ctrl+wheel, +, -  zoom, with the main views\n"
             "Ctrl+0, double click  the whole picture or 1:1\n"
             "drag, wheel, Shift+wheel  move, with the main views\n"
             "F2, Escape  close";
}

void Comparison::Do(ComparisonAction action)
{
    switch (action) {
    case ComparisonAction::SideBySide:
        mode_ = ComparisonMode::SideBySide;
        break;
    case ComparisonAction::OnePicture:
        mode_ = ComparisonMode::OnePicture;
        break;
    case ComparisonAction::Difference:
        mode_ = ComparisonMode::Difference;
        break;
    case ComparisonAction::Flip:
        // From another mode, Space first shows the one picture as it was last.
        if (mode_ == ComparisonMode::OnePicture)
            shown_ = shown_ == PaneContent::Source ? PaneContent::Result : PaneContent::Source;
        mode_ = ComparisonMode::OnePicture;
        break;
    case ComparisonAction::StrongerDifference:
        // factor_ is an index into kFactors, not the factor itself: it stops at 3, which is x64.
        // From another mode the key both takes the step and shows the difference.
        factor_ = std::min<int>(factor_ + 1, std::size(kFactors) - 1);
        mode_ = ComparisonMode::Difference;
        break;
    case ComparisonAction::WeakerDifference:
        factor_ = std::max(factor_ - 1, 0);
        mode_ = ComparisonMode::Difference;
        break;
    case ComparisonAction::SwitchPair:
        // The mode and shown_ stay as they are, so a window showing the source goes on to show the
        // result before.
        pair_ = pair_ == ComparedPair::SourceAndResult ? ComparedPair::BeforeAndNow : ComparedPair::SourceAndResult;
        break;
    case ComparisonAction::Histograms:
        histograms_ = !histograms_;
        break;
    case ComparisonAction::LogCounts:
        logCounts_ = !logCounts_;
        break;
    }
}

const char* Comparison::FirstName() const
{
    return pair_ == ComparedPair::SourceAndResult ? "source" : "before";
}

const char* Comparison::SecondName() const
{
    return pair_ == ComparedPair::SourceAndResult ? "result" : "now";
}

std::vector<Pane> Comparison::Panes(int width, int height) const
{
    switch (mode_) {
    case ComparisonMode::SideBySide:
        // The right pane takes the odd pixel: a width of 801 gives 400 and 401, with no gap
        // between them.
        return {{{0, 0, width / 2, height}, PaneContent::Source},
                {{width / 2, 0, width - width / 2, height}, PaneContent::Result}};
    case ComparisonMode::OnePicture:
        return {{{0, 0, width, height}, shown_}};
    case ComparisonMode::Difference:
        break;
    }
    return {{{0, 0, width, height}, PaneContent::Difference}};
}

int Comparison::FitZoom(int pictureWidth, int pictureHeight, int width, int height) const
{
    // Of two panes the first is the narrower or as wide, so a picture that fits it fits the other
    // too.
    const PixelRect pane = Panes(width, height).front().area;
    // The :: is needed because the member of the same name hides the free function.
    return ::FitZoom(pictureWidth, pictureHeight, pane.width, pane.height);
}

PartInPane PartShown(int pictureWidth, int pictureHeight, int zoom, double centreX, double centreY, int paneWidth,
                     int paneHeight)
{
    const std::int64_t zoomedWidth = ZoomedLength(pictureWidth, zoom);
    const std::int64_t zoomedHeight = ZoomedLength(pictureHeight, zoom);
    // The centre comes in picture pixels and Along() works in zoomed ones: zoom 2 multiplies it by
    // 4, zoom -1 by 0.5.
    const double scale = std::ldexp(1.0, zoom);
    const auto [left, zoomedLeft] = Along(zoomedWidth, centreX * scale, paneWidth);
    const auto [top, zoomedTop] = Along(zoomedHeight, centreY * scale, paneHeight);
    return {left,
            top,
            zoomedLeft,
            zoomedTop,
            static_cast<int>(std::min<std::int64_t>(zoomedWidth, paneWidth)),
            static_cast<int>(std::min<std::int64_t>(zoomedHeight, paneHeight))};
}

void WriteDifference(const PixelRows& source, const PixelRows& result, int factor, std::uint8_t* target,
                     std::int64_t targetRowBytes)
{
    const std::size_t bytes = std::size_t{3} * static_cast<std::size_t>(source.width) * source.height;
    // The work is given as bytes touched: both pictures read, and 4 bytes written for every 3 of a
    // picture, so 300 bytes a picture count as 600 + 400.
    ForEachRowRangeInParallel(source.height, 2 * bytes + bytes * 4 / 3, [&](std::int64_t begin, std::int64_t end) {
        // A row's differences first, byte by byte, which the compiler does
        // many at a time, then laid out as the screen's pixels. The length and
        // the factor are the loop's own, so that no byte written may change
        // them.
        const int length = 3 * source.width;
        // The factor must be at least 1, since 255 is divided by it below.
        const auto times = static_cast<std::uint8_t>(factor);
        // Above this a difference times the factor is 255.
        const auto largest = static_cast<std::uint8_t>(255 / factor);
        // Each range of rows has a buffer of its own, so that ranges running at once do not
        // overwrite each other's differences.
        std::vector<std::uint8_t> difference(static_cast<std::size_t>(length));
        for (auto y = static_cast<int>(begin); y < end; ++y) {
            const std::uint8_t* __restrict from = source.Row(y);
            const std::uint8_t* __restrict to = result.Row(y);
            std::uint8_t* __restrict row = difference.data();
            for (int i = 0; i < length; ++i) {
                // Taking the smaller from the larger keeps the difference within 0 to 255,
                // whichever picture is brighter.
                const auto apart = static_cast<std::uint8_t>(std::max(to[i], from[i]) - std::min(to[i], from[i]));
                // Factor 4 makes the largest 63: a difference of 63 becomes 252, while 64 would
                // become 256 and wrap to 0 in a byte, so it is set to 255.
                row[i] = apart > largest ? std::uint8_t{255} : static_cast<std::uint8_t>(apart * times);
            }
            WriteRowAsRgb32(row, source.width, target + y * targetRowBytes);
        }
    });
}
