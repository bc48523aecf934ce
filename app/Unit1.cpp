#include "Unit1.h"

#include <SysUtils.h>

#include <cstdlib>

TForm1* Form1 = nullptr;

namespace {

// The fields and handlers that the window description may name.
const TPublishedMember form1Members[] = {
    Published("Panel1", &TForm1::Panel1),
    Published("Panel2", &TForm1::Panel2),
    Published("OpenPictureDialog1", &TForm1::OpenPictureDialog1),
    Published("Image1", &TForm1::Image1),
    Published("Image2", &TForm1::Image2),
    Published("ButtonSave", &TForm1::ButtonSave),
    Published("ButtonOpen", &TForm1::ButtonOpen),
    Published("Button1", &TForm1::Button1),
    Published("ButtonExit", &TForm1::ButtonExit),
    Published("Button2", &TForm1::Button2),
    Published("Button3", &TForm1::Button3),
    Published("Button4", &TForm1::Button4),
    Published("Button5", &TForm1::Button5),
    Published("Timer1", &TForm1::Timer1),
    Published("ButtonOpenClick", &TForm1::ButtonOpenClick),
    Published("FormCloseQuery", &TForm1::FormCloseQuery),
    Published("FormActivate", &TForm1::FormActivate),
    Published("Button1Click", &TForm1::Button1Click),
    Published("ButtonSaveClick", &TForm1::ButtonSaveClick),
    Published("ButtonExitClick", &TForm1::ButtonExitClick),
    Published("Button2Click", &TForm1::Button2Click),
    Published("Button3Click", &TForm1::Button3Click),
    Published("Timer1Timer", &TForm1::Timer1Timer),
    Published("Button4Click", &TForm1::Button4Click),
    Published("Button5Click", &TForm1::Button5Click),
};

} // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner)
{
    Build(Form1Description, form1Members);
}

void TForm1::ButtonOpenClick(TObject*) {}

void TForm1::FormCloseQuery(TObject*, bool&)
{
    FreePlanes();
}

void TForm1::FormActivate(TObject*)
{
    OpenPictureDialog1->SetInitialDir(ExtractFilePath(Application->ExeName()) + "images256");
    SetCurrentDir(ExtractFilePath(Application->ExeName()));
}

void TForm1::Button1Click(TObject*) {}

void TForm1::ButtonSaveClick(TObject*) {}

void TForm1::ButtonExitClick(TObject*)
{
    FreePlanes();
    std::exit(0);
}

void TForm1::Button2Click(TObject*) {}

void TForm1::Button3Click(TObject*) {}

void TForm1::Timer1Timer(TObject*) {}

void TForm1::Button4Click(TObject*) {}

void TForm1::Button5Click(TObject*) {}

std::int32_t TForm1::SourceViewWidth()
{
    return Image1->Width();
}

std::int32_t TForm1::SourceViewHeight()
{
    return Image1->Height();
}

std::uint8_t* TForm1::ViewScanLine(std::int32_t view, std::int32_t y)
{
    return View(view)->Picture->GetBitmap()->ScanLine(y);
}

void TForm1::RefreshView(std::int32_t view)
{
    View(view)->Refresh();
}

TImage* TForm1::View(std::int32_t view) const
{
    return view == SourceView ? Image1 : Image2;
}
