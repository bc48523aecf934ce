/*
 * Builds a small form from window descriptions that do not fit it and checks that each attempt
 * throws an Exception with the exact text expected. The form's constructor hands Build the
 * description and a table of published fields and handlers. The row helpers give a matching panel,
 * button and timer by default, and their arguments spoil one row for a case. One test walks a
 * table of such cases, so a new rule of Build needs just another entry.
 */
#include <ExpectThrowMessage.h>
#include <Unit1.h>

#include <gtest/gtest.h>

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

    // The bodies are empty because only the signatures count: this one fits a click event, the
    // next one a close query, and each is refused for the other's event.
    void ButtonClick(TObject*) {}
    void FormCloseQuery(TObject*, bool&) {}

    TSmallForm(TComponent* Owner, const TFormDescription& description) : TForm(Owner)
    {
        // Rows and events refer to these by the quoted names, so a published field that no row
        // describes is a fault too, as the Timer case shows.
        const TPublishedMember members[] = {
            Published("Panel", &TSmallForm::Panel),
            Published("Button", &TSmallForm::Button),
            Published("Timer", &TSmallForm::Timer),
            Published("ButtonClick", &TSmallForm::ButtonClick),
            Published("FormCloseQuery", &TSmallForm::FormCloseQuery),
        };
        // Building inside the constructor lets the exception leave it, so declaring a form is all
        // a test has to do.
        Build(description, members);
    }
};

TControlDescription PanelRow(const char* className = "TPanel")
{
    return {"Panel", className, "", 0, 0, 100, 100, "", -1, true, ""};
}

// The default parent is the name PanelRow gives, so the panel has to stand before this row in the
// list.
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

} // namespace

TEST(WindowDescription, ThatCannotBeBuiltIsAStartUpException)
{
    // The class fault of the field case also clears the button's parent, since a Panel made a
    // TButton could no longer hold it and that would be a second fault.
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
        // Messages use both names: the close query case speaks of the event of Small, and of
        // TSmallForm as the class lacking the handler.
        const TFormDescription description = {
            .Name = "Small", .ClassName = "TSmallForm", .Caption = "small", .Left = 0, .Top = 0,
            .ClientWidth = 200, .ClientHeight = 200, .FontFamily = "Sans Serif", .FontPointSize = 8,
            .Icon = nullptr, .OnActivate = "", .OnCloseQuery = c.onCloseQuery,
            .Controls = c.controls, .Components = c.components};
        EXPECT_THROW_MESSAGE(TSmallForm form(Application, description), Exception, c.message);
    }
}
