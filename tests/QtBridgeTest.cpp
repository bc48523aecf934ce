#include <WindowTesting.h>

#include <Unit1.h>
#include <Warnings.h>

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Its own frame below the caller's, so that its wait's variables lie
// elsewhere on the stack than those of a wait the caller made before.
[[gnu::noinline]] QString ErrorBoxOneFrameDeeper(const std::function<void()>& action)
{
    return ErrorBoxOf(action);
}

} // namespace

TEST(MessageDispatch, ReportsWhatAHandlerThrowsAndGoesOn)
{
    struct Case {
        const char* name;
        std::function<void()> fault;
        QString message;
    };
    const Case cases[] = {
        {"platform exception", [] { throw EFOpenError("Cannot open /pictures/a.bmp: no such file."); },
         "Cannot open /pictures/a.bmp: no such file."},
        {"out of memory", [] { throw std::bad_alloc(); },
         "Out of memory: the last command needed more memory than the system could give. Close other programs, "
         "or choose a smaller picture, and try again."},
        {"standard exception", [] { throw std::out_of_range("index 5 is past the end"); },
         "The last command stopped on an error: index 5 is past the end."},
        {"standard exception ending in a full stop", [] { throw std::runtime_error("No thread could start."); },
         "The last command stopped on an error: No thread could start."},
        {"anything else", [] { throw 7; }, "The last command stopped on an error of an unknown kind."},
        {"empty message", [] { throw Exception(""); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunWindow([&c] {
            QString shown = "no box";
            const ModalWait wait = WhenModalOpens<QMessageBox>([&shown](QMessageBox* box) {
                shown = box->text();
                box->accept();
            });
            int clicks = 0;
            Form1->Button4->OnClick = [&](TObject*) {
                if (++clicks == 1)
                    c.fault();
            };
            QTest::mouseClick(ControlWidget("Button4"), Qt::LeftButton);
            EXPECT_EQ(shown, c.message);
            QTest::mouseClick(ControlWidget("Button4"), Qt::LeftButton);
            EXPECT_EQ(clicks, 2);
        });
    }
}

TEST(MessageDispatch, TimerEventsGoOnWhileTheErrorBoxWaits)
{
    RunWindow([] {
        int ticks = 0;
        Form1->Timer1->OnTimer = [&ticks](TObject* Sender) {
            EXPECT_EQ(Sender, Form1->Timer1);
            ++ticks;
            Form1->Timer1->SetEnabled(false);
        };
        bool tickedWhileOpen = false;
        const ModalWait wait = WhenModalOpens<QMessageBox>([&](QMessageBox* box) {
            // Its event comes soon after instead of three seconds after it started.
            Form1->Timer1->SetInterval(10);
            tickedWhileOpen = QTest::qWaitFor([&ticks] { return ticks == 1; }, 10000);
            box->accept();
        });
        Form1->Timer1->SetEnabled(true);
        Form1->Button4->OnClick = [](TObject*) { throw Exception("stop"); };
        QTest::mouseClick(ControlWidget("Button4"), Qt::LeftButton);
        EXPECT_TRUE(tickedWhileOpen);
        EXPECT_FALSE(Form1->Timer1->Enabled());
    });
}

// The timer's handler runs and ends while the click's handler waits in a
// nested loop, as it would in a box: each shows its own warnings once it has
// ended, and none of the other's.
TEST(MessageDispatch, EachHandlerShowsOnlyTheWarningsItMade)
{
    RunWindow([] {
        std::vector<std::string> shown;
        QTimer answerWarnings;
        QObject::connect(&answerWarnings, &QTimer::timeout, [&shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->icon() != QMessageBox::Warning)
                return;
            shown.push_back(box->text().toStdString());
            box->accept();
        });
        answerWarnings.start(10);
        Form1->Timer1->SetInterval(10);
        Form1->Timer1->OnTimer = [](TObject*) {
            Form1->Timer1->SetEnabled(false);
            Warn("from the timer");
        };
        std::vector<std::string> shownWhileTheClickRan;
        Form1->Button4->OnClick = [&](TObject*) {
            Warn("from the click, before");
            Form1->Timer1->SetEnabled(true);
            EXPECT_TRUE(QTest::qWaitFor([&shown] { return !shown.empty(); }, 10000));
            shownWhileTheClickRan = shown;
            Warn("from the click, after");
        };
        QTest::mouseClick(ControlWidget("Button4"), Qt::LeftButton);
        RunPendingEvents();
        EXPECT_EQ(shownWhileTheClickRan, std::vector<std::string>{"from the timer"});
        EXPECT_EQ(shown,
                  (std::vector<std::string>{"from the timer", "from the click, before", "from the click, after"}));
    });
}

// A test's wait for a box ends with the scope that waited, box or none: a
// later box, raised one frame deeper, reaches the wait made for it.
TEST(MessageDispatch, AWaitForABoxThatNeverOpenedAnswersNoLaterBox)
{
    RunWindow([] {
        EXPECT_EQ(ErrorBoxOf([] {}).toStdString(), "");
        Form1->Button4->OnClick = [](TObject*) { throw Exception("the later box"); };
        const QString later =
            ErrorBoxOneFrameDeeper([] { QTest::mouseClick(ControlWidget("Button4"), Qt::LeftButton); });
        EXPECT_EQ(later.toStdString(), "the later box");
    });
}
