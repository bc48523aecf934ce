#pragma once

// The comparison window's histograms, for the framework's own sources only.

#include <Histogram.h>

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A picture's counts under its name ("source").
struct NamedCounts {
    std::string name;
    ChannelCounts counts;
};

// Histograms side by side, one curve a channel in its colour, blue, green and
// red, over the values 0 to 255. Resting the pointer on them reads the value
// under it and each curve's count there in every histogram.
class HistogramView : public QWidget {
public:
    explicit HistogramView(QWidget* parent);

    // Shows `histograms`, their counts on a log scale if `logCounts`.
    void Show(std::vector<NamedCounts> histograms, bool logCounts);
    // The value under the widget's point `point`, if a histogram is there.
    std::optional<int> ValueAt(QPoint point) const;
    // "value 128   source B 1 204 G 980 R 1 511   result B 0 G 0 R 40 960".
    std::string Reading(int value) const;

    // Hears the reading under the pointer as it moves, and "" as it leaves.
    std::function<void(const std::string&)> OnReading;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Where histogram `index`'s curves are drawn.
    QRect Plot(int index) const;

    std::vector<NamedCounts> histograms_;
    bool logCounts_ = false;
};

// `count` with its thousands apart: "1 204", "40 960".
std::string GroupedCount(std::uint64_t count);
