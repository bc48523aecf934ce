/*
 * Shows a tool window with a row for each tuned number and tells its owner of the values a person
 * sets there. Every gesture in a row, be it a key, a drag, a typed number or the context menu,
 * ends in NumberRow::Change, which bounds and rounds the value, redraws the row and passes it
 * through ParametersWidget to OnValueChanged. Values from a run come the other way, through Show
 * and Take, and raise no callback, so a run's answer does not ask for another run. Each row's own
 * copy of its number holds the value; slider and box only mirror it.
 */
#include "ParametersWindow.h"

#include "QtBridge.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The positions of a slider across a floating number's range, for the
// pointer: ten to a step.
constexpr int kPositions = 1000;
constexpr int kSliderWidth = 160;
constexpr int kBoxCharacters = 8;
// Between the program's window and this one, and between two of these.
constexpr int kGap = 8;

// Value is left out of the comparison, so a number that only took a new value keeps its row, focus
// and drag.
bool SameDeclaration(const TTunedNumber& a, const TTunedNumber& b)
{
    return a.Name == b.Name && a.Steps == b.Steps && a.Lowest == b.Lowest && a.Highest == b.Highest
           && a.First == b.First;
}

// A value as the number takes it: within its bounds, a whole number for a
// whole one, and otherwise to the decimals of its slider's positions, so
// that 1.0 and a step of 0.049 make 1.049.
double Tidied(const TTunedNumber& number, double value)
{
    value = std::clamp(value, number.Lowest, number.Highest);
    if (number.Steps == TNumberSteps::Whole)
        return std::round(value);
    // For a range of 0 to 5 a position is 0.005, its -log10 is 2.3, rounded up to 3 decimals: the
    // scale is 1000 and 1.2344 becomes 1.234. Positions of 1 or more give a scale of 1, thus whole
    // values. The range must be above zero, as its logarithm is taken.
    const double position = (number.Highest - number.Lowest) / kPositions;
    const double scale = std::pow(10.0, std::max(0.0, std::ceil(-std::log10(position))));
    // Clamped again because rounding can step over a bound with finer decimals: in a range of 0 to
    // 2.0006 the highest value rounds to 2.001 and is brought back.
    return std::clamp(std::round(value * scale) / scale, number.Lowest, number.Highest);
}

double StepOf(const TTunedNumber& number)
{
    return number.Steps == TNumberSteps::Whole ? 1 : (number.Highest - number.Lowest) / 100;
}

// A whole number is its own position, so its bounds must fit an int. Otherwise the position is the
// share of the range: 1.25 within 0 to 5 is 250.
int PositionOf(const TTunedNumber& number, double value)
{
    if (number.Steps == TNumberSteps::Whole)
        return static_cast<int>(std::lround(value));
    return static_cast<int>(std::lround((value - number.Lowest) / (number.Highest - number.Lowest) * kPositions));
}

// Undoes PositionOf, to the slider's precision only: 1.234 within 0 to 5 sits at position 247,
// which reads back as 1.235.
double ValueAt(const TTunedNumber& number, int position)
{
    if (number.Steps == TNumberSteps::Whole)
        return position;
    return Tidied(number, number.Lowest + (number.Highest - number.Lowest) * position / kPositions);
}

// Written in the C locale because Typed reads the box in it. Twelve significant digits leave out
// the binary noise of a double.
QString ValueText(const TTunedNumber& number, double value)
{
    return number.Steps == TNumberSteps::Whole ? QString::number(std::llround(value))
                                               : QLocale::c().toString(value, 'g', 12);
}

// The window's top-level comparison window, where one is open.
std::optional<ScreenRect> ComparisonWindowFrame()
{
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->objectName() == QLatin1String("Comparison")) {
            const QRect frame = window->frameGeometry();
            return ScreenRect{frame.left(), frame.top(), frame.width(), frame.height()};
        }
    return std::nullopt;
}

// A slider whose keys move its number by the number's own steps, exactly:
// End reaches the highest value itself, whatever the positions.
class TuningSlider : public QSlider {
public:
    TuningSlider(std::function<void(int key)> key, QWidget* parent)
        : QSlider(Qt::Horizontal, parent), key_(std::move(key))
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Delete:
            // The key goes to the row and not to QSlider, whose own steps are counted in
            // positions. The event is accepted so that it goes no further up the parents.
            key_(event->key());
            event->accept();
            return;
        default:
            QSlider::keyPressEvent(event);
        }
    }

private:
    std::function<void(int key)> key_;
};

} // namespace

// One number's row: its name, slider and box.
class NumberRow : public QWidget {
public:
    using Changed = std::function<void(const TTunedNumber& number, TValueMoment moment)>;

    NumberRow(const TTunedNumber& number, Changed changed, std::function<void(bool taken)> dragged, QWidget* parent)
        : QWidget(parent), number_(number), changed_(std::move(changed)), dragged_(std::move(dragged))
    {
        const QString name = ToQString(number.Name);
        label_ = new QLabel(name, this);
        label_->setTextFormat(Qt::PlainText);
        slider_ = new TuningSlider([this](int key) { Key(key); }, this);
        slider_->setAccessibleName(name);
        slider_->setMinimumWidth(kSliderWidth);
        slider_->setFocusPolicy(Qt::StrongFocus);
        // The range is set before valueChanged is connected below: one that starts above 0 moves
        // the slider off its initial 0, which would otherwise count as a person's change.
        if (number.Steps == TNumberSteps::Whole) {
            slider_->setRange(static_cast<int>(number.Lowest), static_cast<int>(number.Highest));
            slider_->setPageStep(10);
        } else {
            slider_->setRange(0, kPositions);
            // A tenth of the positions is ten steps, the same distance as Page Up and Down go in
            // Key.
            slider_->setPageStep(kPositions / 10);
        }
        box_ = new QLineEdit(this);
        box_->setAccessibleName(name + QStringLiteral(" value"));
        box_->setFixedWidth(box_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kBoxCharacters + 12);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label_);
        layout->addWidget(slider_, 1);
        layout->addWidget(box_);
        ShowValue();
        QObject::connect(slider_, &QSlider::sliderPressed, this, [this] { dragged_(true); });
        // Fires for moves by pointer or wheel and also for ShowValue's own setValue, which
        // settingSlider_ filters out. A move without the handle held, such as the wheel's, is
        // final at once.
        QObject::connect(slider_, &QSlider::valueChanged, this, [this](int position) {
            if (!settingSlider_)
                Change(ValueAt(number_, position),
                       slider_->isSliderDown() ? TValueMoment::Dragging : TValueMoment::LetGo);
        });
        // The value let go is told before the drag's end, the order that OnDragEnds promises. The
        // slider no longer counts as down here, so ShowValue may move it again.
        QObject::connect(slider_, &QSlider::sliderReleased, this, [this] {
            Change(ValueAt(number_, slider_->sliderPosition()), TValueMoment::LetGo);
            dragged_(false);
        });
        QObject::connect(box_, &QLineEdit::returnPressed, this, [this] { Typed(); });
        // Return emits returnPressed first, so Typed has already taken the text by now. When the
        // focus leaves without Return, this puts the current value back over the unfinished text.
        QObject::connect(box_, &QLineEdit::editingFinished, this, [this] { ShowValue(); });
    }

    const TTunedNumber& Number() const { return number_; }
    // The names' column, as wide as the widest name of the window.
    int NameWidth() const { return label_->sizeHint().width(); }
    void SetNameWidth(int width) { label_->setFixedWidth(width); }

    // The value a run took, unless the person holds the slider or types.
    void Take(double value)
    {
        // The run's value is dropped, not kept for later: the row stays at its own value until the
        // next Take or change.
        if (slider_->isSliderDown() || (box_->hasFocus() && box_->isModified()))
            return;
        number_.Value = value;
        ShowValue();
    }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // popup() returns at once, so the menu lives on the heap and deletes itself on closing, or
        // goes with its row if that is deleted first.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Back to the first value, %1").arg(ValueText(number_, number_.First)),
                        this, [this] { Change(number_.First, TValueMoment::LetGo); });
        menu->popup(event->globalPos());
        event->accept();
    }

private:
    void Key(int key)
    {
        // Steps start from the exact value and not from the slider's position, and may overshoot,
        // since Change clamps: 4.98 within 0 to 5 plus a step of 0.05 gives 5.03 and ends at 5.
        const double step = StepOf(number_);
        const double value = number_.Value;
        switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            return Change(value - step, TValueMoment::LetGo);
        case Qt::Key_Right:
        case Qt::Key_Up:
            return Change(value + step, TValueMoment::LetGo);
        case Qt::Key_PageDown:
            return Change(value - 10 * step, TValueMoment::LetGo);
        case Qt::Key_PageUp:
            return Change(value + 10 * step, TValueMoment::LetGo);
        case Qt::Key_Home:
            return Change(number_.Lowest, TValueMoment::LetGo);
        case Qt::Key_End:
            return Change(number_.Highest, TValueMoment::LetGo);
        // Delete is the one key left, as TuningSlider hands over no others.
        default:
            return Change(number_.First, TValueMoment::LetGo);
        }
    }

    // A number typed in the C locale's way ("1.5"), within the bounds; text
    // that is no number leaves the value as it was.
    void Typed()
    {
        bool number = false;
        const double typed = QLocale::c().toDouble(box_->text().trimmed(), &number);
        // "inf" and "nan" parse as numbers, hence the second test: the first would land on a
        // bound, and the second has no order against the bounds.
        if (number && std::isfinite(typed))
            Change(typed, TValueMoment::LetGo);
        else
            ShowValue();
        box_->setModified(false);
    }

    // The single way for a person's value into the row. It is stored and shown before changed_
    // runs, so the callback finds the row up to date.
    void Change(double value, TValueMoment moment)
    {
        const double tidied = Tidied(number_, value);
        const bool same = tidied == number_.Value;
        number_.Value = tidied;
        ShowValue();
        // A release where the drag left it still tells of the value let go.
        if (!same || moment == TValueMoment::LetGo)
            changed_(number_, moment);
    }

    void ShowValue()
    {
        // setValue emits valueChanged before it returns. Without the flag a typed 1.234 within 0
        // to 5 would come back from position 247 as 1.235 and replace what was typed.
        settingSlider_ = true;
        // A held slider stays under the pointer; the box still follows the value.
        if (!slider_->isSliderDown())
            slider_->setValue(PositionOf(number_, number_.Value));
        settingSlider_ = false;
        box_->setText(ValueText(number_, number_.Value));
        box_->setModified(false);
    }

    TTunedNumber number_;
    Changed changed_;
    std::function<void(bool taken)> dragged_;
    QLabel* label_ = nullptr;
    TuningSlider* slider_ = nullptr;
    QLineEdit* box_ = nullptr;
    bool settingSlider_ = false;
};

class ParametersWidget : public QWidget {
public:
    // Being a child of `beside`, the widget is deleted with it. It keeps a reference to its owner,
    // whose destructor deletes it, so the callbacks never outlive the owner.
    ParametersWidget(TParametersWindow& owner, QWidget& beside, const String& title)
        : QWidget(&beside, Qt::Tool), owner_(owner), beside_(beside)
    {
        setObjectName(QStringLiteral("Parameters"));
        setWindowTitle(ToQString(title));
        // The program's window keeps the keyboard as it shows.
        setAttribute(Qt::WA_ShowWithoutActivating);
        // Lets this window's input pass the filter in ProgressWindow.cpp while a wait holds back
        // the rest with HeldInput::ButTuning.
        MarkAsTuningWindow(*this);
        layout_ = new QVBoxLayout(this);
        // The window follows its layout's size, so it grows or shrinks by itself when the rows are
        // replaced.
        layout_->setSizeConstraint(QLayout::SetFixedSize);
    }

    void Show(const std::vector<TTunedNumber>& numbers, std::optional<int> below)
    {
        // The sizes are compared first because std::equal reads as many rows as there are numbers.
        // Order counts too: the same numbers rearranged make new rows.
        const bool same = numbers.size() == rows_.size()
                          && std::equal(numbers.begin(), numbers.end(), rows_.begin(),
                                        [](const TTunedNumber& number, const NumberRow* row) {
                                            return SameDeclaration(number, row->Number());
                                        });
        if (same) {
            for (std::size_t i = 0; i < numbers.size(); ++i)
                rows_[i]->Take(numbers[i].Value);
        } else {
            // Deleting a row also takes it out of the layout, and its slider, box and any open
            // menu go with it.
            for (NumberRow* row : rows_)
                delete row;
            rows_.clear();
            for (const TTunedNumber& number : numbers) {
                rows_.push_back(new NumberRow(
                    number, [this](const TTunedNumber& changed, TValueMoment moment) { Changed(changed, moment); },
                    [this](bool taken) { Dragged(taken); }, this));
                layout_->addWidget(rows_.back());
            }
            // A second pass, since the widest name is known only when all rows exist; with one
            // width for the names the sliders line up.
            int names = 0;
            for (const NumberRow* row : rows_)
                names = std::max(names, row->NameWidth());
            for (NumberRow* row : rows_)
                row->SetNameWidth(names);
        }
        // A window on show stays where the person moved it. After a Hide it is placed anew.
        if (isVisible())
            return;
        adjustSize();
        Place(below);
        show();
    }

private:
    // Runs before show(), so the size comes from the layout's hints. The bounds are those of the
    // screen the program's window is on, without its panels and docks.
    void Place(std::optional<int> below)
    {
        const QRect main = beside_.frameGeometry();
        const QRect area = beside_.screen()->availableGeometry();
        const QSize size = sizeHint().expandedTo(minimumSizeHint());
        const ScreenPoint place = BesideWindow({main.left(), main.top(), main.width(), main.height()}, size.width(),
                                               size.height(), kGap,
                                               {area.left(), area.top(), area.width(), area.height()},
                                               ComparisonWindowFrame(), below);
        move(place.Left, place.Top);
    }

    void Changed(const TTunedNumber& number, TValueMoment moment)
    {
        // An unset callback is skipped, as calling an empty std::function throws. Dispatch reports
        // what the handler throws, so no exception travels back into Qt's event handling.
        if (owner_.OnValueChanged)
            Dispatch([&] { owner_.OnValueChanged(number.Name, number.Value, moment); });
    }

    void Dragged(bool taken)
    {
        const std::function<void()>& told = taken ? owner_.OnDragBegins : owner_.OnDragEnds;
        if (told)
            Dispatch(told);
    }

    TParametersWindow& owner_;
    QWidget& beside_;
    QVBoxLayout* layout_ = nullptr;
    std::vector<NumberRow*> rows_;
};

// The window's widget, a child of the program's window, which may go first
// and take it along.
struct TParametersWindow::Window {
    // Turns null when the program's window deletes its children, which is why Show, Hide and
    // Showing test it first.
    QPointer<ParametersWidget> widget;
};

TParametersWindow::TParametersWindow(TWinControl& beside, const String& title)
    : window_(std::make_unique<Window>())
{
    window_->widget = new ParametersWidget(*this, *WidgetOf(beside), title);
}

TParametersWindow::~TParametersWindow()
{
    // Deletes nothing where the program's window has already taken the widget along.
    delete window_->widget.data();
}

void TParametersWindow::Show(const std::vector<TTunedNumber>& numbers, const TParametersWindow* below)
{
    if (!window_->widget)
        return;
    std::optional<int> under;
    // Showing() also proves that the other widget still exists before it is used. QRect's bottom()
    // is top + height - 1, so a frame at 100 with a height of 200 gives 299 + 8 = 307.
    if (below && below->Showing())
        under = below->window_->widget->frameGeometry().bottom() + kGap;
    window_->widget->Show(numbers, under);
}

void TParametersWindow::Hide()
{
    // The rows stay, so a later Show of the same numbers finds them again.
    if (window_->widget)
        window_->widget->hide();
}

bool TParametersWindow::Showing() const
{
    return window_->widget && window_->widget->isVisible();
}
