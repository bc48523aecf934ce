#pragma once

#include "Description.h"
#include "Graphics.h"
#include "ResultRecord.h"
#include "String.h"

#include <functional>
#include <initializer_list>
#include <vector>

class QWidget;

class TObject {
public:
    virtual ~TObject() = default;
};

// An event without further arguments; Sender is the object that raised it.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// An object that may own others: an owner destroys what it owns, the newest
// first, and an owned object that is destroyed earlier leaves its owner.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }

protected:
    // Told to the owner when `component` leaves it.
    virtual void Notification(TComponent* component);
    void DestroyComponents();

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

// Something on the window. Its widget belongs to the window's widget tree,
// which destroys it with the window.
class TControl : public TComponent {
public:
    virtual int Width() const;
    virtual int Height() const;

    // Disabled: greyed, cannot be clicked, does not answer its accelerator
    // letter and is passed over by Tab.
    bool Enabled() const;
    void SetEnabled(bool enabled);

protected:
    TControl(TComponent* Owner, QWidget* widget);

private:
    friend QWidget* WidgetOf(const TControl& control);
    QWidget* widget_;
};

// A control that can hold the keyboard focus and other controls.
class TWinControl : public TControl {
public:
    void SetFocus();

protected:
    using TControl::TControl;
};

// A frame with a raised bevel one pixel wide; never takes the focus.
class TPanel : public TWinControl {
public:
    TPanel(TComponent* Owner, TWinControl* Parent, const TControlDescription& description);
};

// A view of a picture. Whenever the picture's bitmap changes through its own
// operations, the view takes the bitmap's size, keeping its top-left corner,
// and shows the picture pixel for pixel. What lies outside the parent's inner
// area is not shown, but can be brought into it: a drag with the left button,
// or the wheel (with Shift sideways), moves what the view draws, while the
// view itself stays where it is; Ctrl with the wheel zooms from the scale at
// which the whole picture fits to pixel squares 16 times larger, and the
// width and height stay the picture's. A changed bitmap is shown 1:1 from its
// top-left corner again; pixels written through ScanLine keep the scale and
// the part shown. Resting the pointer on a picture shows the pixel's place
// and values.
class TImage : public TControl {
public:
    // The picture's bitmap reads its files through `loader`.
    TImage(TComponent* Owner, TWinControl* Parent, const TControlDescription& description, TPictureLoader loader);

    int Width() const override;
    int Height() const override;

    TPicture* const Picture;

    // The drawing surface of the picture's bitmap.
    TCanvas* GetCanvas();

    // Repaints the view at once, for pixels written through ScanLine.
    void Refresh();

private:
    TPicture picture_;
};

// Views that always show the same part of their pictures: moving one moves
// them all, and the pointer's reading over any of them gives the pixel's
// values in each, under each view's label, e.g. "source". With the first as
// the source and the second as the result, F2 in their window opens a
// comparison window of the two, as large as most of the screen, that keeps in
// step with them; it compares the result before the latest change, which
// `record` keeps, with the result too.
struct TLinkedView {
    TImage* View;
    const char* Label;
};
void LinkViews(std::initializer_list<TLinkedView> views, TResultRecord& record);

// A push button: clicked by mouse, by the space bar or Enter while it has
// the focus, and by Alt with the letter after the "&" in its caption.
class TButton : public TWinControl {
public:
    TButton(TComponent* Owner, TWinControl* Parent, const TControlDescription& description);

    String Caption() const;
    // Takes effect at once; a caption without "&" gives the button no
    // accelerator letter.
    void SetCaption(const String& caption);

    TNotifyEvent OnClick;
};
