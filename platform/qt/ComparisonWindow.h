#pragma once

// The comparison window, for the framework's own sources only.

#include "Comparison.h"
#include "DrawnPicture.h"
#include "Listeners.h"
#include "Navigation.h"

#include <Histogram.h>

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class HistogramView;
class QLabel;

// What the comparison window compares: the source, the result and the
// result before the latest change, each as the program draws it.
struct ComparedPictures {
    std::shared_ptr<DrawnPicture> source;
    std::shared_ptr<DrawnPicture> result;
    std::shared_ptr<DrawnPicture> before;
    // Whether `before` holds a result before the latest change.
    std::function<bool()> hasBefore;
    // What ran last, "4 (optimised): 12.3 ms", or "".
    std::function<std::string()> lastRun;
    // Told of each new last run.
    std::shared_ptr<Listeners<>> runs;
};

// A window of its own over the program's window, at 90 % of that window's
// screen, that shows a pair of pictures large, the source and the result or
// the result before and now: side by side, one at a time, or their
// difference (Comparison), with their histograms under them if asked, and a
// status line along its bottom. It observes the views' navigation, zooming
// by the same steps from a scale of its own; each new result shows as it
// appears. Closing it (F2, Escape) deletes it; it keeps nothing for the next
// time.
class ComparisonWindow : public QWidget, private NavigatedSurface {
public:
    ComparisonWindow(ComparedPictures pictures, std::shared_ptr<Navigation> navigation, QWidget& mainWindow);
    ~ComparisonWindow() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // NavigatedSurface.
    bool Movable() const override;
    void MoveBy(QPoint delta) override;
    void ZoomBy(int steps, std::optional<QPoint> anchor) override;
    void ToggleFit(std::optional<QPoint> anchor) override;
    QSize PageAt(QPoint point) const override;
    void PointerAt(QPoint point, QPoint global) override;

    // The pair's first and second pictures; the first is none in "before
    // and now" while there is no result before yet.
    DrawnPicture* First() const;
    DrawnPicture* Second() const;
    // One of the pictures changed: the window shows it, and its histogram is
    // counted again.
    void PictureChanged(const DrawnPicture& which, DrawnPicture::Change change);
    // A new picture: its name in the title, shown whole at the window's fit
    // scale about the navigation's centre.
    void ShowNewPicture();
    // The navigation changed.
    void Follow(Navigation::Change change);
    // The part of the window that the pictures take, above the histograms
    // and the status line.
    QRect PicturesArea() const;
    // Places the histograms and the status line.
    void Arrange();
    // The source's size, or the result's where there is no source.
    QSize PictureSize() const;
    int FitZoom() const;
    // The pane at the window's point `point`, and what it shows there.
    std::optional<Pane> PaneAt(QPoint point) const;
    PartInPane PartIn(const Pane& pane) const;
    // The picture pixel at the window's point `point`, if a picture is there.
    std::optional<QPoint> PixelAt(QPoint point) const;
    // The values of the pair's pictures at `pixel`, under their names.
    std::vector<LabelledPixel> Values(QPoint pixel) const;
    // Draws what the pane shows, and the grey around its picture, into
    // `target`, the window's top-left corner at `offset` of it.
    void DrawPane(const Pane& pane, QImage& target, QPoint offset);
    // The lines over panes that have no picture to show.
    void DrawNotes(QPainter& painter);

    void Do(ComparisonAction action);
    // `centre` kept where it still moves what a pane shows at `zoom`.
    QPointF Clamped(QPointF centre, int zoom) const;
    void ShowReading(QPoint point, QPoint globalPoint);
    // The status line, with the reading of the pointer at `pointer` if it is
    // over a picture, or `histogramReading` if there is one.
    void UpdateStatus();
    // The histograms of what the window shows now, counted again only for a
    // picture that changed.
    void UpdateHistograms();
    void ListenToKeys();

    ComparedPictures pictures_;
    std::shared_ptr<Navigation> navigation_;
    Comparison comparison_;
    int zoom_ = 0;
    // The picture point at the middle of each pane.
    QPointF centre_;
    PointerNavigation pointer_;
    // Where the pointer is over the window, if it is.
    std::optional<QPoint> pointerAt_;
    // What resting the pointer on the histograms reads.
    std::string histogramReading_;
    QLabel* status_ = nullptr;
    HistogramView* histograms_ = nullptr;
    // The counts of each picture, kept until it changes: of the source, the
    // result, the result before, and of the difference at its factor.
    std::optional<ChannelCounts> sourceCounts_, resultCounts_, beforeCounts_, differenceCounts_;
    // Counts the histograms once the pictures that a change of the result
    // changes have all changed.
    QTimer recount_;
    int differenceFactor_ = 0;
    ComparedPair differencePair_ = ComparedPair::SourceAndResult;
    // The window as the screen takes it, where its pixels cannot be written
    // straight to the screen's store; kept from one paint to the next.
    QImage canvas_;
};
