/*
 * Lays histograms side by side in equal columns, draws them and reads out the counts under the
 * pointer. Show stores the data and asks for a repaint. Painting and pointer reading both take
 * their geometry from Plot, so the value read is the one drawn at that place. A pointer move goes
 * through ValueAt to Reading, and the text leaves by OnReading, which may be unset.
 */
#include "HistogramView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Blue, green and red, each channel's curve in its own colour.
const QColor kChannelColours[3] = {QColor(70, 130, 255), QColor(60, 200, 70), QColor(235, 60, 50)};
// Indexed by channel like kChannelColours and the counts, so the three must keep the same order.
const char* const kChannelNames[3] = {"B", "G", "R"};
constexpr int kMargin = 6;
// The line of a histogram's name above its curves.
constexpr int kNameHeight = 16;

} // namespace

std::string GroupedCount(std::uint64_t count)
{
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t at = 0; at < digits.size(); ++at) {
        // A space goes in where the digits left are a multiple of three: in "1204" before the 2,
        // with three left. The test on `at` keeps "204" from starting with one.
        if (at > 0 && (digits.size() - at) % 3 == 0)
            grouped += ' ';
        grouped += digits[at];
    }
    return grouped;
}

HistogramView::HistogramView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ComparisonHistograms"));
    // Without tracking, Qt reports moves only while a button is held, and resting the pointer
    // would read nothing.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    setPalette(palette);
}

void HistogramView::Show(std::vector<NamedCounts> histograms, bool logCounts)
{
    histograms_ = std::move(histograms);
    logCounts_ = logCounts;
    update();
}

QRect HistogramView::Plot(int index) const
{
    // At least one column, so that an empty view does not divide by zero. Multiplying before
    // dividing lets neighbours share an edge and the last column end at the full width: 100 pixels
    // in three give 0, 33, 66 and 100.
    const int count = std::max<int>(1, static_cast<int>(histograms_.size()));
    const int left = width() * index / count;
    const int right = width() * (index + 1) / count;
    return QRect(QPoint(left + kMargin, kMargin + kNameHeight), QPoint(right - kMargin - 1, height() - kMargin - 1));
}

std::optional<int> HistogramView::ValueAt(QPoint point) const
{
    // Only x is compared, so the name line and the margins above and below a plot read too. A plot
    // squeezed to no width is passed over, which also protects the division. In a plot 288 pixels
    // wide, offset 144 gives 144 * 256 / 288 = 128.
    for (int index = 0; index < static_cast<int>(histograms_.size()); ++index)
        if (const QRect plot = Plot(index); plot.width() > 0 && point.x() >= plot.left() && point.x() <= plot.right())
            return std::clamp((point.x() - plot.left()) * 256 / plot.width(), 0, 255);
    return std::nullopt;
}

std::string HistogramView::Reading(int value) const
{
    // `value` indexes the counts unchecked and must be 0 to 255, as ValueAt's clamp ensures.
    std::string text = "value " + std::to_string(value);
    for (const NamedCounts& histogram : histograms_) {
        text += "   " + histogram.name;
        for (int channel = 0; channel < 3; ++channel)
            text += std::string(" ") + kChannelNames[channel] + " "
                    + GroupedCount(histogram.counts.counts[channel][static_cast<std::size_t>(value)]);
    }
    return text;
}

void HistogramView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int index = 0; index < static_cast<int>(histograms_.size()); ++index) {
        const NamedCounts& histogram = histograms_[static_cast<std::size_t>(index)];
        const QRect plot = Plot(index);
        painter.setPen(QColor(0xd0, 0xd0, 0xd0));
        painter.drawText(QRect(plot.left(), kMargin / 2, plot.width(), kNameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(histogram.name + (logCounts_ ? "  (log)" : "")));
        painter.fillRect(plot, QColor(0x20, 0x20, 0x20));
        // On the linear scale the values between the extremes fill the
        // height, and the spikes of the clipped pixels at 0 and 255 go past
        // its top; the log scale shows every count.
        std::uint64_t largest = 1;
        for (const auto& channel : histogram.counts.counts)
            largest = std::max(largest, *std::max_element(channel.begin() + (logCounts_ ? 0 : 1),
                                                          channel.end() - (logCounts_ ? 0 : 1)));
        const auto height = [&](std::uint64_t count) {
            // `largest` starts at 1, so neither division is by zero when the counts are all 0.
            // With a largest count of 999, a count of 99 stands at two thirds of the height on the
            // log scale.
            const double share = logCounts_ ? std::log1p(static_cast<double>(count)) / std::log1p(static_cast<double>(largest))
                                            : static_cast<double>(count) / static_cast<double>(largest);
            return plot.bottom() - std::min(share, 1.0) * (plot.height() - 1);
        };
        for (int channel = 0; channel < 3; ++channel) {
            QPainterPath curve;
            for (int value = 0; value < 256; ++value) {
                // The half puts the point in the middle of the value's 1/256 of the width, the
                // band that ValueAt maps back to it.
                const QPointF point(plot.left() + (value + 0.5) * plot.width() / 256.0,
                                    height(histogram.counts.counts[channel][static_cast<std::size_t>(value)]));
                if (value == 0)
                    curve.moveTo(point);
                else
                    curve.lineTo(point);
            }
            painter.setPen(QPen(kChannelColours[channel], 1.5));
            painter.drawPath(curve);
        }
    }
}

void HistogramView::mouseMoveEvent(QMouseEvent* event)
{
    // Between plots there is no value, and the empty text replaces the last reading.
    const std::optional<int> value = ValueAt(event->position().toPoint());
    if (OnReading)
        OnReading(value ? Reading(*value) : std::string());
}

void HistogramView::leaveEvent(QEvent*)
{
    if (OnReading)
        OnReading({});
}
