#include "WindowTesting.h"

#include <ExpectThrowMessage.h>
#include <Unit1.h>
#include <Warnings.h>

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A window of one panel holding one button, built from whatever description
// a test gives it.
class TSmallForm : public TForm {
public:
    TPanel* Panel = nullptr;
    TButton* Button = nullptr;
    TTimer* Timer = nullptr;

    void ButtonClick(TObject*) {}
    void FormCloseQuery(TObject*, bool&) {}

    TSmallForm(TComponent* Owner, const TFormDescription& description) : TForm(Owner)
    {
        const TPublishedMember members[] = {
            Published("Panel", &TSmallForm::Panel),
            Published("Button", &TSmallForm::Button),
            Published("Timer", &TSmallForm::Timer),
            Published("ButtonClick", &TSmallForm::ButtonClick),
            Published("FormCloseQuery", &TSmallForm::FormCloseQuery),
        };
        Build(description, members);
    }
};

TControlDescription PanelRow(const char* className = "TPanel")
{
    return {"Panel", className, "", 0, 0, 100, 100, "", -1, true, ""};
}

TControlDescription ButtonRow(const char* parent = "Panel", const char* onClick = "ButtonClick")
{
    return {"Button", "TButton", parent, 1, 1, 50, 20, "&go", 0, true, onClick};
}

TComponentDescription TimerRow(const char* className = "TTimer", const char* onTimer = "")
{
    return {.Name = "Timer", .ClassName = className, .Interval = 10, .OnTimer = onTimer};
}

struct BrokenDescription {
    const char* fault;
    std::vector<TControlDescription> controls;
    std::vector<TComponentDescription> components;
    const char* onCloseQuery;
    std::string message;
};

// Its own frame below the caller's, so that its wait's variables lie
// elsewhere on the stack than those of a wait the caller made before.
[[gnu::noinline]] QString ErrorBoxOneFrameDeeper(const std::function<void()>& action)
{
    return ErrorBoxOf(action);
}

} // namespace

TEST(WindowDescription, ThatCannotBeBuiltIsAStartUpException)
{
    const BrokenDescription cases[] = {
        {"unknown class", {PanelRow("TLabel"), ButtonRow()}, {TimerRow()}, "",
         "The window description makes Panel a TLabel, a class this program cannot build."},
        {"unknown component class", {PanelRow(), ButtonRow()}, {TimerRow("TClock")}, "",
         "The window description makes Timer a TClock, a class this program cannot build."},
        {"unknown handler", {PanelRow(), ButtonRow("Panel", "ButtonClik")}, {TimerRow()}, "",
         "The window description binds the OnClick event of Button to ButtonClik, which TSmallForm does not "
         "have as a handler of that event."},
        {"handler of another event", {PanelRow(), ButtonRow("Panel", "FormCloseQuery")}, {TimerRow()}, "",
         "The window description binds the OnClick event of Button to FormCloseQuery, which TSmallForm does "
         "not have as a handler of that event."},
        {"close query bound to a notify handler", {PanelRow(), ButtonRow()}, {TimerRow()}, "ButtonClick",
         "The window description binds the OnCloseQuery event of Small to ButtonClick, which TSmallForm does "
         "not have as a handler of that event."},
        {"parent described later", {ButtonRow(), PanelRow()}, {TimerRow()}, "",
         "The window description places Button in Panel, which is no panel or window described before it."},
        {"field of another class", {PanelRow("TButton"), ButtonRow("")}, {TimerRow()}, "",
         "TSmallForm's field Panel cannot hold the TButton that the window description makes it."},
        {"control without a field", {PanelRow(), ButtonRow(), {"Extra", "TPanel", "", 0, 0, 1, 1, "", -1, true, ""}},
         {TimerRow()}, "", "TSmallForm has no field Extra for the TPanel of that name in its window description."},
        {"field without a control", {PanelRow(), ButtonRow()}, {}, "",
         "TSmallForm has a field Timer that its window description does not describe."},
        {"click event on a panel",
         {{"Panel", "TPanel", "", 0, 0, 100, 100, "", -1, true, "ButtonClick"}, ButtonRow()}, {TimerRow()}, "",
         "The window description binds an OnClick event of Panel, a TPanel, which has none."},
    };
    Application->Initialize();
    for (const BrokenDescription& c : cases) {
        SCOPED_TRACE(c.fault);
        const TFormDescription description = {
            .Name = "Small", .ClassName = "TSmallForm", .Caption = "small", .Left = 0, .Top = 0,
            .ClientWidth = 200, .ClientHeight = 200, .FontFamily = "Sans Serif", .FontPointSize = 8,
            .Icon = nullptr, .OnActivate = "", .OnCloseQuery = c.onCloseQuery,
            .Controls = c.controls, .Components = c.components};
        EXPECT_THROW_MESSAGE(TSmallForm form(Application, description), Exception, c.message);
    }
}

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

TEST(EntryPoint, ReportsAStartUpFailureInAnErrorBoxAndReturnsZero)
{
    const std::pair<const char*, const char*> cases[] = {
        {"description", "error box: [The window description binds the OnClick event of ButtonOpen to "
                        "ButtonOpenClik, which TForm1 does not have as a handler of that event.]\n"},
        {"other", "error box: []\n"},
    };
    for (const auto& [failure, expected] : cases) {
        SCOPED_TRACE(failure);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("STARTUP_FAILURE", failure);
        program.setProcessEnvironment(environment);
        program.start(STARTUP_FAILURE_PROGRAM, QStringList());
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        EXPECT_EQ(program.readAllStandardOutput().toStdString(), expected);
    }
}
