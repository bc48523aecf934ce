#include <WindowTesting.h>

#include <Unit1.h>

#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <string_view>

TForm1* Form1 = nullptr;

namespace {

const TControlDescription misspeltHandler[] = {
    {"ButtonOpen", "TButton", "", 8, 8, 113, 25, "&open", 0, true, "ButtonOpenClik"},
};

const TFormDescription description = {
    .Name = "Form1", .ClassName = "TForm1", .Caption = "", .Left = 0, .Top = 0, .ClientWidth = 100,
    .ClientHeight = 100, .FontFamily = "Sans Serif", .FontPointSize = 8, .Icon = nullptr, .OnActivate = "",
    .OnCloseQuery = "", .Controls = misspeltHandler, .Components = {}};

} // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner)
{
    // The entry point shows the error box after this constructor has thrown,
    // and the program ends with it: the wait lasts as long as the program.
    static const ModalWait wait = WhenModalOpens<QMessageBox>([](QMessageBox* box) {
        std::printf("error box: [%s]\n", box->text().toLocal8Bit().constData());
        box->accept();
    });
    const char* failure = std::getenv("STARTUP_FAILURE");
    if (failure && std::string_view(failure) == "description") {
        const TPublishedMember members[] = {Published("ButtonOpen", &TForm1::ButtonOpen)};
        Build(description, members);
    }
    throw 42;
}
