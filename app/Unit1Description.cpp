/*
 * Lays out the window as constant data: one table of visible controls and one of the other
 * components, both gathered into a single form description. Handlers and parents are given by
 * name, as strings, so renaming a method or a panel means changing the matching strings here too.
 */
#include "Unit1.h"

namespace {

#include "MainIcon.xpm"

// Once a picture is open, "&open" is disabled: the program opens one per run.
const char kOnePicturePerRun[] =
    "One picture per run. To open another, start the program again, or run: make run PICTURE=FILE";

// Left and Top of a row with a parent count from that parent: an image at 1 with width 256 leaves
// one pixel on each side of its 258 wide panel. Tab, not row order, sets the focus order, so
// "&open" comes first with 0. Save starts disabled.
const TControlDescription controls[] = {
    // Name        Class      Parent    Left Top Width Height Caption   Tab  Enabled OnClick            Accessible name   Disabled hint
    {"Panel1",     "TPanel",  "",         8,   8, 258, 258,   "",        1,  true,   ""},
    {"Image1",     "TImage",  "Panel1",   1,   1, 256, 256,   "",       -1,  true,   "",                "source picture"},
    {"Panel2",     "TPanel",  "",       408,   8, 258, 258,   "",        2,  true,   ""},
    {"Image2",     "TImage",  "Panel2",   1,   1, 256, 256,   "",       -1,  true,   "",                "result picture"},
    {"ButtonSave", "TButton", "",       280, 200, 113,  25,   "&save",   3,  false,  "ButtonSaveClick"},
    {"ButtonOpen", "TButton", "",       280,   8, 113,  25,   "&open",   0,  true,   "ButtonOpenClick", "",               kOnePicturePerRun},
    {"Button1",    "TButton", "",       280,  40, 113,  25,   "b/w",     4,  true,   "Button1Click"},
    {"ButtonExit", "TButton", "",       280, 240, 113,  25,   "e&xit",   5,  true,   "ButtonExitClick"},
    {"Button2",    "TButton", "",       280,  72, 113,  25,   "purple",  6,  true,   "Button2Click"},
    {"Button3",    "TButton", "",       280, 104, 113,  25,   "hundred", 7,  true,   "Button3Click"},
    {"Button4",    "TButton", "",       280, 136, 113,  25,   "4",       8,  true,   "Button4Click"},
    {"Button5",    "TButton", "",       280, 168, 113,  25,   "5",       9,  true,   "Button5Click"},
};

// Timer1 starts disabled, so its handler waits until the timer is enabled.
const TComponentDescription components[] = {
    {.Name = "OpenPictureDialog1", .ClassName = "TOpenPictureDialog"},
    {.Name = "Timer1", .ClassName = "TTimer", .Enabled = false, .Interval = 3000, .OnTimer = "Timer1Timer"},
};

} // namespace

// The client width fits the controls: Panel2 ends at 408 + 258 = 666, and 8 more, the left margin
// again, makes 674.
const TFormDescription Form1Description = {
    .Name = "Form1",
    .ClassName = "TForm1",
    .Caption = "Piaskownica przetwarzania obrazu",
    .Left = 258,
    .Top = 336,
    // What a 690 x 312 window leaves inside its frame and caption bar.
    .ClientWidth = 674,
    .ClientHeight = 273,
    .FontFamily = "Sans Serif",
    .FontPointSize = 8,
    .Icon = MAINICON,
    .OnActivate = "FormActivate",
    .OnCloseQuery = "FormCloseQuery",
    .Controls = controls,
    .Components = components,
};
