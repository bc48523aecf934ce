/*
 * Gives the components their chain of ownership and builds the controls on Qt widgets. Each
 * control's constructor makes its widget inside the parent's, hands it to TControl and then places
 * it by its description; later calls fetch it with WidgetOf and cast it back to the kind made
 * there. Picture changes flow through OnChange to the view, and clicks through Dispatch to
 * OnClick.
 */
#include "Controls.h"

#include "BusyCursor.h"
#include "ImageView.h"
#include "QtBridge.h"

#include <QFrame>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <utility>

TComponent::TComponent(TComponent* Owner) : owner_(Owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    // Must come before leaving the owner and while the list still exists, since each owned
    // component erases itself from it. A derived owner's override of Notification is no longer
    // reached from here, as that part of the object is already gone.
    DestroyComponents();
    if (owner_) {
        std::erase(owner_->components_, this);
        owner_->Notification(this);
    }
}

void TComponent::Notification(TComponent*) {}

// With A, B and C added in that order, C goes first and A last. The end of the list is read afresh
// each time, so a destructor may remove further components.
void TComponent::DestroyComponents()
{
    // Each one leaves the list as it goes.
    while (!components_.empty())
        delete components_.back();
}

TControl::TControl(TComponent* Owner, QWidget* widget) : TComponent(Owner), widget_(widget) {}

int TControl::Width() const
{
    return widget_->width();
}

int TControl::Height() const
{
    return widget_->height();
}

bool TControl::Enabled() const
{
    return widget_->isEnabled();
}

void TControl::SetEnabled(bool enabled)
{
    widget_->setEnabled(enabled);
}

void TWinControl::SetFocus()
{
    WidgetOf(*this)->setFocus(Qt::OtherFocusReason);
}

namespace {

QFrame* NewPanel(TWinControl* parent)
{
    auto* frame = new QFrame(WidgetOf(*parent));
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(1);
    frame->setFocusPolicy(Qt::NoFocus);
    return frame;
}

} // namespace

TPanel::TPanel(TComponent* Owner, TWinControl* Parent, const TControlDescription& description)
    : TWinControl(Owner, NewPanel(Parent))
{
    Place(WidgetOf(*this), description);
}

// The base and Picture are initialised before picture_, so at that point the view may keep the
// reference but must not read the picture.
TImage::TImage(TComponent* Owner, TWinControl* Parent, const TControlDescription& description,
               TPictureLoader loader)
    : TControl(Owner, new ImageView(picture_, WidgetOf(*Parent))), Picture(&picture_), picture_(std::move(loader))
{
    Place(WidgetOf(*this), description);
    picture_.OnChange = [this] { static_cast<ImageView*>(WidgetOf(*this))->PictureChanged(); };
}

int TImage::Width() const
{
    return static_cast<const ImageView*>(WidgetOf(*this))->PictureSize().width();
}

int TImage::Height() const
{
    return static_cast<const ImageView*>(WidgetOf(*this))->PictureSize().height();
}

TCanvas* TImage::GetCanvas()
{
    return &Picture->GetBitmap()->Canvas();
}

void TImage::Refresh()
{
    static_cast<ImageView*>(WidgetOf(*this))->PixelsChanged();
}

void LinkViews(std::initializer_list<TLinkedView> views, TResultRecord& record)
{
    const auto group = std::make_shared<ViewGroup>();
    group->CompareWith(record);
    for (const TLinkedView& linked : views)
        static_cast<ImageView*>(WidgetOf(*linked.View))->Join(group, linked.Label);
}

TButton::TButton(TComponent* Owner, TWinControl* Parent, const TControlDescription& description)
    : TWinControl(Owner, new QPushButton(QString::fromUtf8(description.Caption), WidgetOf(*Parent)))
{
    Place(WidgetOf(*this), description);
    ClickedByEnter(*static_cast<QPushButton*>(WidgetOf(*this)));
    QObject::connect(static_cast<QPushButton*>(WidgetOf(*this)), &QPushButton::clicked, [this] {
        Dispatch([this] {
            // Lives until the handler returns, so it spans all of its work. OnClick is tested at
            // each click and may be set later; calling an empty one would throw.
            const BusyStep step(ImageView::LargestPictureIn(*WidgetOf(*this)->window()));
            if (OnClick)
                OnClick(this);
        });
    });
}

String TButton::Caption() const
{
    // Qt keeps the "&" in the text, so it comes back too.
    return FromQString(static_cast<const QPushButton*>(WidgetOf(*this))->text());
}

void TButton::SetCaption(const String& caption)
{
    static_cast<QPushButton*>(WidgetOf(*this))->setText(ToQString(caption));
}
