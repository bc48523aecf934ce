// The parameters window of the framework beside the real window: its keys,
// its typed values, its context menu and a drag, as they reach its events.

#include <WindowTesting.h>

#include <ParametersWindow.h>
#include <QtBridge.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

namespace {

const TTunedNumber kGamma{"gamma", TNumberSteps::Hundredths, 0.1, 5.0, 1.0, 1.0};
const TTunedNumber kRadius{"radius", TNumberSteps::Whole, 1, 15, 3, 3};

struct Told {
    std::string what;  // a value's name, "begins" or "ends"
    double value = 0;
    TValueMoment moment = TValueMoment::LetGo;
    bool operator==(const Told&) const = default;
};

// The window with `numbers` beside the real one, and what it tells.
class Shown {
public:
    explicit Shown(const std::vector<TTunedNumber>& numbers) : window_(*Form1, "4: parameters")
    {
        window_.OnValueChanged = [this](const String& name, double value, TValueMoment moment) {
            told_.push_back({name.str(), value, moment});
        };
        window_.OnDragBegins = [this] { told_.push_back({"begins"}); };
        window_.OnDragEnds = [this] { told_.push_back({"ends"}); };
        window_.Show(numbers);
    }

    template <class Control>
    Control* Find(const QString& accessibleName) const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowTitle() == "4: parameters")
                for (Control* control : top->findChildren<Control*>())
                    if (control->accessibleName() == accessibleName)
                        return control;
        return nullptr;
    }

    std::vector<Told> Take() { return std::exchange(told_, {}); }
    TParametersWindow& Window() { return window_; }

private:
    TParametersWindow window_;
    std::vector<Told> told_;
};

} // namespace

// Each key moves its number from where it stands by the number's own steps,
// within the bounds, and tells the value let go.
TEST(ParametersWindow, TheKeysMoveANumberByItsSteps)
{
    struct Case {
        TTunedNumber number;
        std::vector<Qt::Key> keys;
        double value;
    };
    const Case cases[] = {
        {kGamma, {Qt::Key_Right}, 1.049},      {kGamma, {Qt::Key_Up, Qt::Key_Up}, 1.098},
        {kGamma, {Qt::Key_Left}, 0.951},       {kGamma, {Qt::Key_PageUp}, 1.49},
        {kGamma, {Qt::Key_PageDown}, 0.51},    {kGamma, {Qt::Key_Home}, 0.1},
        {kGamma, {Qt::Key_End}, 5.0},          {kGamma, {Qt::Key_End, Qt::Key_Delete}, 1.0},
        {kRadius, {Qt::Key_Right}, 4},         {kRadius, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, 1},
        {kRadius, {Qt::Key_PageUp}, 13},       {kRadius, {Qt::Key_PageUp, Qt::Key_PageUp}, 15},
        {kRadius, {Qt::Key_End}, 15},
    };
    RunWindow([&] {
        for (const Case& test : cases) {
            SCOPED_TRACE(test.number.Name.str() + " to " + std::to_string(test.value));
            Shown shown({test.number});
            QSlider* slider = shown.Find<QSlider>(ToQString(test.number.Name));
            ASSERT_NE(slider, nullptr);
            for (const Qt::Key key : test.keys)
                QTest::keyClick(slider, key);
            const std::vector<Told> told = shown.Take();
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.back(), (Told{test.number.Name.str(), test.value, TValueMoment::LetGo}));
            EXPECT_EQ(shown.Find<QLineEdit>(ToQString(test.number.Name) + " value")->text().toDouble(), test.value);
        }
    });
}

// A typed value is taken at Return, within the bounds and in whole steps
// for a whole number; text that is no number leaves the value as it was.
TEST(ParametersWindow, ATypedValueSetsTheNumberAtReturn)
{
    struct Case {
        TTunedNumber number;
        const char* typed;
        std::vector<Told> told;
        const char* shown;
    };
    const Case cases[] = {
        {kGamma, "2.25", {{"gamma", 2.25}}, "2.25"},
        {kGamma, "80", {{"gamma", 5.0}}, "5"},
        {kRadius, "6.6", {{"radius", 7}}, "7"},
        {kRadius, "seven", {}, "3"},
    };
    RunWindow([&] {
        for (const Case& test : cases) {
            SCOPED_TRACE(test.typed);
            Shown shown({test.number});
            QLineEdit* box = shown.Find<QLineEdit>(ToQString(test.number.Name) + " value");
            ASSERT_NE(box, nullptr);
            box->selectAll();
            QTest::keyClicks(box, test.typed);
            EXPECT_TRUE(shown.Take().empty());
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_EQ(shown.Take(), test.told);
            EXPECT_EQ(box->text(), test.shown);
        }
    });
}

// The row's context menu puts it back to its first value.
TEST(ParametersWindow, TheContextMenuPutsARowBackToItsFirstValue)
{
    RunWindow([] {
        TTunedNumber moved = kGamma;
        moved.Value = 3.5;
        Shown shown({moved});
        QSlider* slider = shown.Find<QSlider>("gamma");
        ASSERT_NE(slider, nullptr);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), slider->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(slider, &event);
        QMenu* menu = slider->parentWidget()->findChild<QMenu*>();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().front()->text(), "Back to the first value, 1");
        menu->actions().front()->trigger();
        EXPECT_EQ(shown.Take(), (std::vector<Told>{{"gamma", 1.0}}));
    });
}

// A drag tells where it begins, each value it passes while held, the value
// let go, and its end; a value shown meanwhile leaves the held slider alone.
TEST(ParametersWindow, ADragTellsItsValuesBetweenItsBeginningAndItsEnd)
{
    RunWindow([] {
        Shown shown({kRadius});
        QSlider* slider = shown.Find<QSlider>("radius");
        ASSERT_NE(slider, nullptr);
        slider->setSliderDown(true);
        slider->setSliderPosition(5);
        shown.Window().Show({kRadius});
        EXPECT_EQ(slider->sliderPosition(), 5);
        slider->setSliderPosition(9);
        slider->setSliderDown(false);
        EXPECT_EQ(shown.Take(), (std::vector<Told>{{"begins"},
                                                   {"radius", 5, TValueMoment::Dragging},
                                                   {"radius", 9, TValueMoment::Dragging},
                                                   {"radius", 9, TValueMoment::LetGo},
                                                   {"ends"}}));
    });
}
