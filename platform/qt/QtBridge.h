#pragma once

// The Qt side of the framework layer, for its own sources only.

#include "Controls.h"
#include "Description.h"
#include "String.h"
#include "WindowPlacement.h"

#include <QString>
#include <QWidget>

class QDialog;
class QPushButton;

#include <functional>

class TForm;

// Texts are the locale's 8-bit encoding, as file names are.
QString ToQString(const String& text);
String FromQString(const QString& text);

QWidget* WidgetOf(const TControl& control);

// Runs one event handler. Whatever it throws ends it there and is reported
// with Application->ShowException, but for EAbort, a stop the user asked for,
// which ends it silently; the loop then goes on. Then each warning that the
// handler made (Warnings.h), and not one that a handler inside it made, is
// shown with Application->ShowWarning. False when the handler threw.
bool Dispatch(const std::function<void()>& handler) noexcept;

// A modal window that holds no loop of its own, such as the progress
// window of a job whose end comes as an event: no handler waits under it, so
// a step waiting for the window to be idle need not wait for it either.
void MarkAsHoldingNoLoop(QWidget& window);
bool HoldsNoLoop(const QWidget& window);

// A window whose sliders tune a run, such as an operation's parameters
// window: the runs it asks for hold the user's input elsewhere, not in it.
void MarkAsTuningWindow(QWidget& window);
bool IsTuningWindow(const QWidget& window);

// Enter and the keypad's Enter click `button` while it has the focus, as the
// space bar does; held down, they click once. Qt's push buttons take Enter
// only as a dialog's default button, which is drawn as one and clicks at
// Enter wherever the focus is: this one is never a default button.
void ClickedByEnter(QPushButton& button);
// The same for each push button of the box `box`, whose button box would
// make one of them the default as the box shows.
void ButtonsClickedByEnter(QDialog& box);

// Names, places and enables a control's new widget as its description says.
void Place(QWidget* widget, const TControlDescription& description);

// Moves the top-level `window`, about to take `size` inside its frame, as
// little as it takes to lie fully inside the available area of the screen it
// is on (without the screen's panels and docks).
void KeepOnScreen(QWidget& window, QSize size);

// The top-level widget of a form; tells the form of activation and closing.
class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm& form);

    // Shows the window inside the available area of its screen, placed
    // before it shows and once more when the window system has framed it
    // (ShowPlacement).
    void ShowInPlace();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceOnceFramed();

    TForm& form_;
    ShowPlacement placement_;
};
