#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

// Loading, filtering or saving a picture of more than about a million pixels
// takes long enough that the window shows the wait cursor meanwhile.
inline constexpr std::int64_t kLongStepPixels = 1'000'000;

// One command, from its click to its end. It shows the wait cursor from the
// start when it starts on a picture of more than kLongStepPixels, or from the
// moment it learns that it goes on to one, such as a picture just chosen in
// the dialog; the cursor is restored when the command ends.
class BusyStep {
public:
    explicit BusyStep(std::int64_t pixels);
    ~BusyStep();
    BusyStep(const BusyStep&) = delete;
    BusyStep& operator=(const BusyStep&) = delete;

    // The rest of the running command, if one runs, works on a picture of
    // `pixels` pixels.
    static void GoesOnWith(std::int64_t pixels);

private:
    void ShowWaitCursor();

    BusyStep* outer_;
    bool waiting_ = false;
};

// A modal window (the picture dialog) shows the normal cursor while it waits
// for the user, even inside a long command.
class NormalCursorWhileModal {
public:
    NormalCursorWhileModal();
    ~NormalCursorWhileModal();
    NormalCursorWhileModal(const NormalCursorWhileModal&) = delete;
    NormalCursorWhileModal& operator=(const NormalCursorWhileModal&) = delete;

private:
    bool overridden_;
};

// A modal window (the progress of a reading) shows the normal cursor while
// the program's other windows keep the wait cursor of the command behind it.
class WaitCursorBehind {
public:
    explicit WaitCursorBehind(QWidget& modal);
    ~WaitCursorBehind();
    WaitCursorBehind(const WaitCursorBehind&) = delete;
    WaitCursorBehind& operator=(const WaitCursorBehind&) = delete;

private:
    // The application's cursors lifted meanwhile, the innermost first.
    std::vector<int> lifted_;
    // The windows given the wait cursor meanwhile, with the cursor each had
    // set as its own, if any.
    struct Behind {
        QWidget* window;
        std::optional<int> ownShape;
    };
    std::vector<Behind> behind_;
};
