#pragma once

#include <ChannelPlanes.h>
#include <PlaneOperations.h>
#include <Controls.h>
#include <Description.h>
#include <Dialogs.h>
#include <ExtCtrls.h>
#include <Forms.h>
#include <OperationWatch.h>

#include "OwnOperation.h"

#include <cstdint>
#include <memory>
#include <optional>

// The program's only window: two picture views in their panels, the column
// of buttons between them, the picture dialog and the save timer.
class TForm1 : public TForm, public ChannelPlaneStore {
public:
    TPanel* Panel1 = nullptr;
    TPanel* Panel2 = nullptr;
    TOpenPictureDialog* OpenPictureDialog1 = nullptr;
    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;
    TButton* ButtonSave = nullptr;
    TButton* ButtonOpen = nullptr;
    TButton* Button1 = nullptr;
    TButton* ButtonExit = nullptr;
    TButton* Button2 = nullptr;
    TButton* Button3 = nullptr;
    TButton* Button4 = nullptr;
    TButton* Button5 = nullptr;
    TTimer* Timer1 = nullptr;

    void ButtonOpenClick(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormActivate(TObject* Sender);
    void Button1Click(TObject* Sender);
    void ButtonSaveClick(TObject* Sender);
    void ButtonExitClick(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void Button4Click(TObject* Sender);
    void Button5Click(TObject* Sender);

    explicit TForm1(TComponent* Owner);

    // The filters' common steps: the operation on the working planes while a
    // picture is open, the planes into the result view, the working planes
    // back from the backup, the focus to the filter's button.
    void RunFilterCycle(PlaneOperation operation, TButton* button);
    // The same for an operation that reads the opened picture's pixels.
    void RunFilterCycle(PlaneOperationWithSource operation, TButton* button);
    // The same for an operation of one's own; without one, nothing happens.
    void RunFilterCycle(const OwnOperation& operation, TButton* button);

    // The operations of "4" and "5", from Button4.cpp and Button5.cpp.
    OwnOperation OwnOperation4{"operations/Button4.cpp", "Button4Operation", "4", Button4Operation};
    OwnOperation OwnOperation5{"operations/Button5.cpp", "Button5Operation", "5", Button5Operation};

    // Rebuilds the operation files in `folder` as they are saved, with the
    // commands of the build that made the program, and loads each new build.
    // Does nothing where that build cannot build them.
    void WatchOwnOperations(const String& folder);
    // The watch WatchOwnOperations started, if any.
    std::unique_ptr<TOperationWatch> OperationWatch;

    // Opens `file` after the window's first activation, through the open
    // command's steps, as if it had been chosen in the dialog.
    void OpenAtFirstActivation(const String& file);

private:
    // The cycle's steps after the operation.
    void ShowResultAndRestore(TButton* button);

    OwnOperation& OwnOperationInFile(const String& fileName);
    // A newly loaded operation of the button whose result the result view
    // shows runs at once on the opened picture: the cycle's steps but the
    // focus. Its times, or none when it does not run.
    std::optional<TOperationRunTimes> ShowNewOperation(const OwnOperation& operation, TButton* button);

    // The filter button pressed last since the picture was opened, whose
    // result the result view shows; none while it shows the rectangle.
    TButton* ResultButton = nullptr;
    String PictureToOpen;

    // Character `position` of the 24-hour time text of a new clock reading.
    static String TimeCharacter(int position);
    // Every "/" of a date text becomes "-".
    static String WithoutPathSeparators(const String& text);

    std::int32_t SourceViewWidth() override;
    std::int32_t SourceViewHeight() override;
    std::uint8_t* ViewScanLine(std::int32_t view, std::int32_t y) override;
    void RefreshView(std::int32_t view) override;

    TImage* View(std::int32_t view) const;
};

extern TForm1* Form1;

// The window as designed, in Unit1Description.cpp.
extern const TFormDescription Form1Description;
