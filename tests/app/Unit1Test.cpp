/*
 * Drives the application's main window with key, mouse and close events and checks its layout,
 * captions, focus, accelerators, message boxes, icon and shutdown. The window tests pass a lambda
 * to RunWindow and reach the form, its widgets and the focus from inside it. One table of designed
 * controls serves the layout, caption and accessible name checks. Tests that count clicks first
 * put a recorder in OnClick, so the buttons' own handlers do not run. Two checks need a second
 * process: the exit button ends the one it runs in, and the program folder test starts a copy of
 * this executable in another folder and reads what it prints.
 */
#include <WindowTesting.h>

#include <BuildBox.h>
#include <Unit1.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One row of the designed window. The name and parent are compared with widget object names, so a
// control moved to another panel fails even if it looks the same on screen.
struct Placed {
    const char* name;
    const char* parent;
    QRect geometry;
    const char* caption;  // nullptr for controls without one
    // The state right after the start: ButtonSave is the one row with false.
    bool enabled;
};

// The window as designed, in client coordinates of each control's parent.
const Placed designedLayout[] = {
    {"Panel1", "Form1", {8, 8, 258, 258}, nullptr, true},
    {"Image1", "Panel1", {1, 1, 256, 256}, nullptr, true},
    {"Panel2", "Form1", {408, 8, 258, 258}, nullptr, true},
    {"Image2", "Panel2", {1, 1, 256, 256}, nullptr, true},
    {"ButtonSave", "Form1", {280, 200, 113, 25}, "&save", false},
    {"ButtonOpen", "Form1", {280, 8, 113, 25}, "&open", true},
    {"Button1", "Form1", {280, 40, 113, 25}, "b/w", true},
    {"ButtonExit", "Form1", {280, 240, 113, 25}, "e&xit", true},
    {"Button2", "Form1", {280, 72, 113, 25}, "purple", true},
    {"Button3", "Form1", {280, 104, 113, 25}, "hundred", true},
    {"Button4", "Form1", {280, 136, 113, 25}, "4", true},
    {"Button5", "Form1", {280, 168, 113, 25}, "5", true},
};

// Checks place, parent and visibility only, so it can be called again after the window has been
// resized. Captions and enabled states change while the program runs and are left to the start
// test.
void ExpectDesignedLayout()
{
    for (const Placed& control : designedLayout) {
        SCOPED_TRACE(control.name);
        const QWidget* widget = ControlWidget(control.name);
        // A missing control ends this helper here, before the pointer is used. The calling test
        // has already failed then, but it carries on.
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), control.parent);
        EXPECT_EQ(widget->geometry(), control.geometry);
        EXPECT_TRUE(widget->isVisible());
    }
}

// The keys that click a focused button as the space bar does.
struct EnterKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
// Qt reports the two keys as different codes, and the keypad's one also carries a modifier, so a
// handler that knows only Key_Return would miss the second row.
const EnterKey enterKeys[] = {
    {"Enter", Qt::Key_Return, Qt::NoModifier},
    {"the keypad's Enter", Qt::Key_Enter, Qt::KeypadModifier},
};

// Sends the key to whatever has the focus in the whole application, so the same helper serves the
// main window and a message box. Something must have the focus when it is called.
void Press(const EnterKey& enter)
{
    QTest::keyClick(QApplication::focusWidget(), enter.key, enter.modifiers);
}

// The captions of the push buttons of `window` drawn as a dialog's default one.
std::vector<std::string> DefaultButtonsOf(const QWidget& window)
{
    // An empty result means that no button is drawn as default. Texts rather than a count are
    // returned, so a failed comparison names the button.
    std::vector<std::string> defaults;
    for (const QPushButton* button : window.findChildren<QPushButton*>())
        if (button->isDefault())
            defaults.push_back(button->text().toStdString());
    return defaults;
}

// Presses Tab the given number of times and returns the name that has the focus after each press.
// The widget that had it at the start is therefore not in the list unless the round comes back to
// it.
QStringList TabRound(int presses)
{
    QStringList visited;
    for (int i = 0; i < presses; ++i) {
        // The focus widget is looked up anew for each press, because the press before has moved
        // it.
        QTest::keyClick(Window()->focusWidget(), Qt::Key_Tab);
        visited << FocusedName();
    }
    return visited;
}

} // namespace

// Covers what the program shows before any input: no pictures, no planes, the timer off but
// already set to its 3000 ms, and the focus on the open button.
TEST(Window, StartsInItsDesignState)
{
    RunWindow([] {
        EXPECT_EQ(Window()->windowTitle(), "Piaskownica przetwarzania obrazu");
        EXPECT_EQ(Window()->pos(), kDesignedPlace);
        EXPECT_EQ(Window()->size(), kDesignedSize);
        EXPECT_EQ(Window()->font().pointSize(), 8);
        ExpectDesignedLayout();
        for (const Placed& control : designedLayout) {
            SCOPED_TRACE(control.name);
            EXPECT_EQ(ControlWidget(control.name)->isEnabled(), control.enabled);
            if (control.caption) {
                EXPECT_EQ(ControlWidget<QPushButton>(control.name)->text(), control.caption);
            }
        }
        EXPECT_EQ(FocusedName(), "ButtonOpen");
        EXPECT_FALSE(Form1->Timer1->Enabled());
        EXPECT_EQ(Form1->Timer1->Interval(), 3000);
        EXPECT_FALSE(Form1->Image1->Picture->HasBitmap());
        EXPECT_FALSE(Form1->Image2->Picture->HasBitmap());
        EXPECT_FALSE(Form1->PlanesAllocated);
    });
}

TEST(Window, EveryCaptionFitsOnItsButton)
{
    RunWindow([] {
        for (QPushButton* button : Window()->findChildren<QPushButton*>()) {
            SCOPED_TRACE(button->objectName().toStdString());
            // The mark is removed from a copy of the caption, since it is not drawn as a
            // character: "e&xit" is measured as "exit". On a button of 113 by 25 the text must
            // stay narrower than 105 and lower than 21 pixels.
            const QRect text = QFontMetrics(button->font()).boundingRect(button->text().remove('&'));
            EXPECT_LT(text.width(), button->width() - 8);
            EXPECT_LT(text.height(), button->height() - 4);
        }
    });
}

TEST(Window, ResizingOrMaximisingMovesNothing)
{
    RunWindow([] {
        Window()->resize(1000, 700);
        // Lets the resize take effect before the positions are read; without it a control that
        // moves in response could still be seen in its old place.
        QApplication::processEvents();
        ExpectDesignedLayout();
        Window()->showMaximized();
        QApplication::processEvents();
        ExpectDesignedLayout();
    });
}

TEST(Window, TabFollowsTheDesignedOrderPassingOverDisabledButtons)
{
    RunWindow([] {
        // The round starts from ButtonOpen. ButtonSave is disabled, which leaves seven stops, so
        // the eighth press reaches Button1 again and shows that the order closes into a ring.
        EXPECT_EQ(TabRound(8), QStringList({"Button1", "ButtonExit", "Button2", "Button3", "Button4", "Button5",
                                            "ButtonOpen", "Button1"}));

        // After an open: "&open" disabled, "&save" enabled.
        Form1->ButtonOpen->SetEnabled(false);
        Form1->ButtonSave->SetEnabled(true);
        Form1->Button5->SetFocus();
        // From Button5 the next stop is now ButtonSave; ButtonOpen, which comes after it, is
        // passed over on the way to Button1.
        EXPECT_EQ(TabRound(3), QStringList({"ButtonSave", "Button1", "ButtonExit"}));
    });
}

// Each case gets a window of its own, so captions and enabled states set by one do not reach the
// next.
TEST(Window, AcceleratorsClickEnabledButtonsByTheirMarkedLetter)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        Qt::Key letter;
        // A pointer to member, because the table is built before any window runs; it is resolved
        // against Form1 inside each run.
        TButton* TForm1::*button;
        int clicks;
    };
    const Case cases[] = {
        {"Alt+O clicks open", [] {}, Qt::Key_O, &TForm1::ButtonOpen, 1},
        {"Alt+X clicks exit", [] {}, Qt::Key_X, &TForm1::ButtonExit, 1},
        {"Alt+S does nothing while save is disabled", [] {}, Qt::Key_S, &TForm1::ButtonSave, 0},
        {"Alt+S clicks an enabled &save", [] { Form1->ButtonSave->SetEnabled(true); }, Qt::Key_S,
         &TForm1::ButtonSave, 1},
        {"Alt+S does nothing for zapisano",
         [] {
             Form1->ButtonSave->SetEnabled(true);
             Form1->ButtonSave->SetCaption("zapisano");
         },
         Qt::Key_S, &TForm1::ButtonSave, 0},
        {"Alt+S does nothing for save without &",
         [] {
             Form1->ButtonSave->SetEnabled(true);
             Form1->ButtonSave->SetCaption("save");
         },
         Qt::Key_S, &TForm1::ButtonSave, 0},
        {"Alt+O does nothing while open is disabled", [] { Form1->ButtonOpen->SetEnabled(false); }, Qt::Key_O,
         &TForm1::ButtonOpen, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunWindow([&c] {
            TButton* button = Form1->*c.button;
            std::vector<TObject*> senders;
            // Replaces the button's own handler, so Alt+X is recorded here instead of ending the
            // test process.
            button->OnClick = [&senders](TObject* Sender) { senders.push_back(Sender); };
            c.setUp();
            // An expected click can be waited for and the wait ends as soon as it comes. For a
            // click that must not come there is nothing to wait for, so the time it would have
            // needed has to pass first.
            if (c.clicks) {
                QTest::keyClick(Window(), c.letter, Qt::AltModifier);
                // A busy machine may take longer than the pressed moment to click.
                (void)QTest::qWaitFor([&] { return senders.size() >= std::size_t(c.clicks); }, 5000);
            } else {
                PressAcceleratorAndWaitOutItsClick(c.letter);
            }
            // The wait above stops at the expected count or more, so the exact count is checked
            // here.
            EXPECT_EQ(senders.size(), std::size_t(c.clicks));
            if (!senders.empty()) {
                EXPECT_EQ(senders.front(), button);
            }
        });
    }
}

// The accelerator goes with the "&", but the other two ways of clicking must not depend on it: one
// mouse click and one space bar press give two clicks.
TEST(Window, ASavedCaptionStillClicksByMouseAndSpaceBar)
{
    RunWindow([] {
        int clicks = 0;
        Form1->ButtonSave->OnClick = [&clicks](TObject*) { ++clicks; };
        Form1->ButtonSave->SetEnabled(true);
        Form1->ButtonSave->SetCaption("save");
        EXPECT_EQ(Form1->ButtonSave->Caption(), "save");
        QTest::mouseClick(ControlWidget("ButtonSave"), Qt::LeftButton);
        // The mouse click has also moved the focus to the button.
        EXPECT_EQ(FocusedName(), "ButtonSave");
        QTest::keyClick(ControlWidget("ButtonSave"), Qt::Key_Space);
        EXPECT_EQ(clicks, 2);
    });
}

// Runs a fresh window for each pair of key and button, two keys times eight buttons, so sixteen
// windows.
TEST(Window, EnterAndTheKeypadsEnterClickTheFocusedButton)
{
    struct Button {
        const char* name;
        TButton* TForm1::*field;
    };
    const Button buttons[] = {{"ButtonSave", &TForm1::ButtonSave}, {"ButtonOpen", &TForm1::ButtonOpen},
                              {"Button1", &TForm1::Button1},       {"ButtonExit", &TForm1::ButtonExit},
                              {"Button2", &TForm1::Button2},       {"Button3", &TForm1::Button3},
                              {"Button4", &TForm1::Button4},       {"Button5", &TForm1::Button5}};
    for (const EnterKey& enter : enterKeys)
        for (const Button& pressed : buttons) {
            SCOPED_TRACE(std::string(enter.name) + " on " + pressed.name);
            RunWindow([&] {
                std::vector<TObject*> senders;
                // All eight buttons record into one list, so a click that lands on a button other
                // than the focused one shows up as a wrong or extra sender.
                for (const Button& each : buttons)
                    (Form1->*each.field)->OnClick = [&senders](TObject* Sender) { senders.push_back(Sender); };
                // Disabled by design, and a disabled button cannot take the focus, so the
                // ButtonSave case would fail at the check of the focus.
                Form1->ButtonSave->SetEnabled(true);
                (Form1->*pressed.field)->SetFocus();
                ASSERT_EQ(FocusedName(), pressed.name);
                Press(enter);
                EXPECT_EQ(senders, std::vector<TObject*>{Form1->*pressed.field});
                EXPECT_EQ(FocusedName(), pressed.name);
                EXPECT_TRUE(DefaultButtonsOf(*Window()).empty());
            });
        }
}

// A box's Enter clicks the button that has the focus, and none of its
// buttons is drawn as the default one, which Qt's boxes would have.
TEST(Window, EnterClicksTheFocusedButtonOfABox)
{
    for (const EnterKey& enter : enterKeys) {
        SCOPED_TRACE(enter.name);
        RunWindow([&] {
            // Starts with a text no box has, so that the comparison with an empty list fails if
            // the lambda below never runs.
            std::vector<std::string> defaults{"no box shown"};
            QAbstractButton* focused = nullptr;
            QAbstractButton* clicked = nullptr;
            // Set up before the exception is shown, since the box has to be answered while it is
            // open.
            const ModalWait wait = WhenModalOpens<QMessageBox>([&](QMessageBox* box) {
                defaults = DefaultButtonsOf(*box);
                // The focus comes to the box with its activation.
                EXPECT_TRUE(QTest::qWaitFor([box] { return box->isAncestorOf(QApplication::focusWidget()); }, 5000));
                focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
                Press(enter);
                clicked = box->clickedButton();
                // If Enter did not close the box, it is closed here so that the test can go on and
                // fail at the checks below instead of hanging.
                if (box->isVisible())
                    box->reject();
            });
            Application->ShowException(Exception("A step failed."));
            EXPECT_EQ(defaults, std::vector<std::string>());
            ASSERT_NE(focused, nullptr);
            EXPECT_EQ(clicked, focused);

            // The second kind of box stays open while the test goes on, so it is found among the
            // window's children and handled directly, without a modal wait.
            BuildBox builds(Window());
            builds.Say("Button4.cpp", "operations/Button4.cpp does not compile.");
            auto* box = Window()->findChild<QMessageBox*>();
            ASSERT_NE(box, nullptr);
            // The key goes to the application's focus widget, which is in this box only once the
            // box is the active window.
            box->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(box));
            EXPECT_EQ(DefaultButtonsOf(*box), std::vector<std::string>());
            EXPECT_EQ(QApplication::focusWidget(), box->button(QMessageBox::Ok));
            Press(enter);
            EXPECT_FALSE(box->isVisible());
        });
    }
}

TEST(Window, AssistiveTechnologyFindsEveryControlByName)
{
    RunWindow([] {
        // A button is named by its caption without the accelerator's mark.
        std::vector<std::pair<const char*, QString>> names = {
            {"Image1", "source picture"},
            {"Image2", "result picture"},
        };
        // Adds the eight buttons to the two pictures; the panels have no caption and are passed
        // over. ButtonExit, for example, is expected as "exit".
        for (const Placed& control : designedLayout)
            if (control.caption)
                names.emplace_back(control.name, QString(control.caption).remove('&'));
        for (const auto& [control, name] : names) {
            SCOPED_TRACE(control);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(ControlWidget(control));
            EXPECT_NE(accessible, nullptr);
            // A missing interface is reported for this control and the loop goes on with the
            // others.
            if (accessible) {
                EXPECT_EQ(accessible->text(QAccessible::Name), name);
            }
        }
    });
}

TEST(Window, IconIsA16ColourPictureOf32By32)
{
    RunWindow([] {
        for (const auto& [whose, icon] : {std::pair{"window", Window()->windowIcon()},
                                          std::pair{"application", QApplication::windowIcon()}}) {
            SCOPED_TRACE(whose);
            ASSERT_EQ(icon.availableSizes(), QList<QSize>({QSize(32, 32)}));
            const QImage picture = icon.pixmap(32, 32).toImage();
            // A set keeps each colour once, so its size is the number of different colours among
            // the 1024 pixels. The lower bound rejects a blank or nearly plain icon, which the
            // upper one alone would accept.
            QSet<QRgb> colours;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    colours.insert(picture.pixel(x, y));
            EXPECT_LE(colours.size(), 16);
            EXPECT_GT(colours.size(), 4);
        }
    });
}

TEST(Window, CloseQueryReleasesThePlanesAndTheWindowCloses)
{
    // The three flags start with the opposite of what is expected, so the test fails if the lambda
    // does not get as far as setting them. They are checked after RunWindow has returned.
    bool allocatedBeforeClose = false;
    bool allocatedAfterClose = true;
    bool visibleAfterClose = true;
    RunWindow([&] {
        Form1->AllocatePlanes(4, 3);
        allocatedBeforeClose = Form1->PlanesAllocated;
        Window()->close();
        allocatedAfterClose = Form1->PlanesAllocated;
        visibleAfterClose = Window()->isVisible();
    });
    // Reaching here means the loop ended with the window's closing.
    EXPECT_TRUE(allocatedBeforeClose);
    EXPECT_FALSE(allocatedAfterClose);
    EXPECT_FALSE(visibleAfterClose);
}

// "e&xit" ends the process from inside its handler with status 0; the window
// is never asked to close, and under the sanitizers the shutdown must leave
// no leak (the planes are released first) and no crash.
class ExitButton : public testing::TestWithParam<const char*> {};

TEST_P(ExitButton, EndsTheProcessWithStatusZeroWithoutCloseQuery)
{
    // In this style the child process starts the test program afresh and runs only this test,
    // instead of going on from a fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string how = GetParam();
    EXPECT_EXIT(RunWindow([&how] {
                    Form1->AllocatePlanes(300, 200);
                    // The pattern below is matched against the child's stderr, so a line printed
                    // here is how the parent learns that the window was asked to close.
                    Form1->OnCloseQuery = [](TObject*, bool&) { std::fputs("close query\n", stderr); };
                    if (how == "mouse")
                        QTest::mouseClick(ControlWidget("ButtonExit"), Qt::LeftButton);
                    else if (how == "Alt+X") {
                        QTest::keyClick(Window(), Qt::Key_X, Qt::AltModifier);
                        // The process ends inside this wait, once the button has shown pressed.
                        (void)QTest::qWaitFor([] { return false; }, 10000);
                    } else {
                        Form1->ButtonExit->SetFocus();
                        QTest::keyClick(ControlWidget("ButtonExit"), how == "Enter" ? Qt::Key_Return : Qt::Key_Space);
                    }
                    // Printed only if the process outlives the click; the parent then finds the
                    // text and fails.
                    std::fputs("exit returned\n", stderr);
                }),
                testing::ExitedWithCode(0),
                testing::AllOf(testing::Not(testing::HasSubstr("close query")),
                               testing::Not(testing::HasSubstr("exit returned"))));
}

// Test names may hold only letters, digits and underscores, so the parameter at index 1, "Alt+X",
// is named "AltX"; the others serve as they are.
INSTANTIATE_TEST_SUITE_P(PressedBy, ExitButton, testing::Values("mouse", "Alt+X", "space", "Enter"),
                         [](const auto& info) { return std::string(info.index == 1 ? "AltX" : info.param); });

// Run only as a copy of this program in a folder of the parent test's
// choosing; it prints what the window's activation set.
TEST(ProgramFolder, DISABLED_ReportActivation)
{
    // Prints the dialog's folder and the current directory twice: as the window's start left them,
    // and after both were changed and the window was activated again. The second line thus shows
    // that each activation sets them, not just the first.
    RunWindow([] {
        std::printf("at first: %s | %s\n", Form1->OpenPictureDialog1->InitialDir().c_str(),
                    QDir::currentPath().toLocal8Bit().constData());
        Form1->OpenPictureDialog1->SetInitialDir("/elsewhere");
        ASSERT_EQ(::chdir("/"), 0);
        // The events are sent straight to the window, so the result does not depend on a window
        // manager moving the activation.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(Window(), &deactivate);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(Window(), &activate);
        std::printf("again: %s | %s\n", Form1->OpenPictureDialog1->InitialDir().c_str(),
                    QDir::currentPath().toLocal8Bit().constData());
    });
}

TEST(ProgramFolder, ActivationPointsTheDialogAtImages256AndMakesItTheCurrentDirectory)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    // The program's folder is where its executable lies, so a copy in a new temporary folder gives
    // a path that is known here and differs from the build's.
    const QString copy = tools.filePath("program");
    ASSERT_TRUE(QFile::copy(QFile::symLinkTarget("/proc/self/exe"), copy));

    QProcess program;
    // Starts the copy somewhere other than its own folder; otherwise the right current directory
    // could simply have been inherited.
    program.setWorkingDirectory(QDir::rootPath());
    // The filter picks the one reporting test, and the second flag is needed because its DISABLED_
    // prefix would otherwise keep it from running.
    program.start(copy, {"--gtest_filter=ProgramFolder.DISABLED_ReportActivation", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    // A failed check in the child gives a nonzero exit code, and its output is shown here to tell
    // which.
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString() << program.readAllStandardError().toStdString();

    // Built in the form the child prints: for a folder /tmp/a it is "/tmp/a/images256 | /tmp/a".
    const QString expected = tools.path() + "/images256 | " + tools.path();
    EXPECT_TRUE(output.contains("at first: " + expected)) << output.toStdString();
    EXPECT_TRUE(output.contains("again: " + expected)) << output.toStdString();
}
