#pragma once

#include "Controls.h"
#include "String.h"

#include <functional>
#include <memory>
#include <vector>

// How a tuned number moves: a hundredth of its range a step, or a whole
// number a step.
enum class TNumberSteps { Hundredths, Whole };

// A number that a person tunes, as its row shows it.
struct TTunedNumber {
    String Name;
    TNumberSteps Steps = TNumberSteps::Hundredths;
    double Lowest = 0;
    double Highest = 1;
    double First = 0;
    double Value = 0;
};

// Where a value comes from: a slider in the middle of a drag, or a value let
// go (a slider released, a typed value and Return, a key, a row put back to
// its first value).
enum class TValueMoment { Dragging, LetGo };

// A small window of its own beside the program's window, a row for each
// number: its name, a slider (named for accessibility by the number's name)
// and its value in an editable box (the name and " value"). On a slider the
// arrows move a step, Page Up and Down ten steps, Home and End to the
// bounds, and Delete back to the first value, as does the row's context
// menu; a value typed into the box sets it at Return, brought within the
// bounds. It shows without taking the keyboard from the program's window,
// and its input goes through while the runs it asks for go on (a tuning
// window, ProgressWindow.h's HeldInput::ButTuning).
class TParametersWindow {
public:
    // Beside `beside`, with its title.
    TParametersWindow(TWinControl& beside, const String& title);
    ~TParametersWindow();
    TParametersWindow(const TParametersWindow&) = delete;
    TParametersWindow& operator=(const TParametersWindow&) = delete;

    // Shows the rows of `numbers`, in their order, and the window, placed
    // as it first shows beside the program's window on the side away from
    // the comparison window, when that is open; under `below`, another such
    // window on show, when given. Rows of the same numbers keep their
    // controls, and a slider held or a box being typed into keeps its value.
    void Show(const std::vector<TTunedNumber>& numbers, const TParametersWindow* below = nullptr);
    void Hide();
    bool Showing() const;

    // A number's new value, with where it came from.
    std::function<void(const String& name, double value, TValueMoment moment)> OnValueChanged;
    // A slider is taken by the pointer, and let go: what comes between is one
    // change, however many values it went through. OnDragEnds comes after the
    // OnValueChanged of the value let go.
    std::function<void()> OnDragBegins;
    std::function<void()> OnDragEnds;

    class Window;

private:
    std::unique_ptr<Window> window_;
};
