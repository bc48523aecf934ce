#pragma once

// The Qt side of a picture view, for the framework's own sources only.

#include "Graphics.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ViewGroup;

// Draws a view's picture row by row straight from the bitmap's memory. The
// widget keeps the picture's size and its place in the panel; of a picture
// larger than the panel's inside it draws the part at its group's position,
// which a drag with the left button or the wheel moves. Resting the pointer
// on it reads the pixel there in every view of the group.
class ImageView : public QWidget {
public:
    ImageView(TPicture& picture, QWidget* parent);
    ~ImageView() override;

    // The view looks at the same part of its picture as the group's other
    // views; `label` names its values in the pointer's reading.
    void Join(const std::shared_ptr<ViewGroup>& group, const QString& label);

    // The picture's bitmap changed through its own operations: the view takes
    // its size and the group shows the pictures' top-left corners again.
    void PictureChanged();

    // Pixels of the largest picture that a view inside `window` shows.
    static std::int64_t LargestPictureIn(const QWidget& window);

    const QString& Label() const { return label_; }
    // The pixel of the view's picture at `pixel`, if the picture has it.
    std::optional<QRgb> PixelValue(QPoint pixel) const;
    // How far the group's position may go before this view would show past
    // its picture's right or bottom edge.
    QPoint Limit() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The part of the widget that the panel's inside shows, in the widget's
    // coordinates.
    QRect Shown() const;
    // The picture's pixel drawn at the widget's point `point`.
    QPoint PixelUnder(QPoint point) const;
    // The group's position as far as this view follows it.
    QPoint Position() const;
    // The picture is larger than the panel's inside, so it can be moved.
    bool Movable() const;
    void ShowReading(QPoint point, QPoint globalPoint);
    void UpdateCursor();

    TPicture& picture_;
    std::shared_ptr<ViewGroup> group_;
    QString label_;
    // Where the last drag event was, on the screen, while the left button is
    // held.
    std::optional<QPoint> dragFrom_;
};

// Views that look at the same part of their pictures: the position is the
// picture pixel drawn at each view's top-left corner.
class ViewGroup {
public:
    void Add(ImageView* view);
    void Remove(ImageView* view);

    QPoint Position() const { return position_; }
    // Moves the position by `delta`, no further than the views' pictures
    // reach, and redraws every view.
    void MoveBy(QPoint delta);
    void MoveToTopLeft();

    // "x 120  y 45   source R 30 G 20 B 10   result R 10 G 10 B 10": the
    // pixel's place and its values in each view whose picture has it.
    QString Reading(QPoint pixel) const;

private:
    void Redraw() const;

    std::vector<ImageView*> views_;
    QPoint position_;
};
