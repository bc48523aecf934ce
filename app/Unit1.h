#pragma once

#include <ChannelPlanes.h>
#include <PlaneOperations.h>
#include <Controls.h>
#include <Description.h>
#include <Dialogs.h>
#include <ExtCtrls.h>
#include <Forms.h>
#include <OperationRunner.h>
#include <OperationWatch.h>
#include <ParameterText.h>
#include <ParametersWindow.h>
#include <ResultRecord.h>

#include "OwnOperation.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // The parameters of an operation of one's own: the values set, by name,
    // kept for the whole run of the program whatever becomes of its file or
    // its runner; the parameters its last run shown met; their window; and
    // the runs their values ask for, one at a time, the newest value waiting.
    struct TTuning {
        std::map<std::string, double> Values;
        std::vector<MetParameter> Met;
        std::unique_ptr<TParametersWindow> Window;
        // The values of the result on view.
        std::map<std::string, double> ValuesShown;
        bool RunUnderWay = false;
        std::optional<TOperationRunner::Asked> Waiting;
        // A slider was let go: the change of the result its drag made ends
        // once the run of the value let go is shown.
        bool DragLetGo = false;
    };
    // An operation of one's own and its button.
    struct TLiveOperation {
        OwnOperation Operation;
        TButton* TForm1::*Button;
        TTuning Tuning = {};
        // The run shown last: its own time in the runner, beside which a
        // benchmark tells what a step costs beyond the run.
        double RunnerSeconds = 0;
    };
    // The files of the operations of "4" and "5" in their folder.
    static constexpr const char* OperationFileNames[] = {"Button4.cpp", "Button5.cpp"};
    TLiveOperation LiveOperations[2] = {
        {{OperationFileNames[0], "Button4Operation", "4"}, &TForm1::Button4},
        {{OperationFileNames[1], "Button5Operation", "5"}, &TForm1::Button5},
    };
    // Makes `folder` a folder of the operation files, from their templates
    // where they are missing, for WatchOwnOperations; raises where it cannot
    // be read or written.
    static void MakeOperationsFolder(const String& folder);

    // The same for an operation of one's own, run in the operation runner;
    // without an operation or a runner, nothing happens.
    void RunFilterCycle(TLiveOperation& live);

    // The operations of one's own run in the program `runner` from now on.
    // Without a call, "4" and "5" do nothing.
    void RunOperationsIn(const String& runner);
    // Loads the modules built beside the program, in `folder`, as soon as
    // the window is idle; a file without its module leaves its button doing
    // nothing.
    void LoadBuiltOperations(const String& folder);
    // Rebuilds the operation files in `folder` as they are saved, with the
    // commands of the build that made the program, and loads each new build;
    // the files are known by their folder's name from then on. Does nothing
    // where that build cannot build them, and then says false.
    bool WatchOwnOperations(const String& folder);
    // What the window does with the files the watch builds: the events that
    // WatchOwnOperations gives its watch.
    TOperationEvents OperationEvents();
    // The watch WatchOwnOperations started, if any.
    std::unique_ptr<TOperationWatch> OperationWatch;
    // The files of LiveOperations as the watch builds them.
    std::vector<TOperationFile> OperationFiles() const;

    // What the result view showed before its latest change, for the
    // comparison window. Results shown between its BeginChange and
    // EndChange, such as a parameter's while it is dragged, are one change.
    TResultRecord ResultRecord;

    // Opens `file` after the window's first activation, through the open
    // command's steps, as if it had been chosen in the dialog.
    void OpenAtFirstActivation(const String& file);

private:
    // Shows `planes` in the result view, a change of the result unless it
    // shows their pixels already (ResultRecord).
    void ShowResult(const ChannelPlane (&planes)[3]);
    // The cycle's steps after the operation.
    void ShowResultAndRestore(TButton* button);

    // The live operation of that file; raises for a file that has none.
    TLiveOperation& LiveOperationOfFile(const String& fileName);
    std::int32_t IndexOf(const TLiveOperation& live) const;
    // Loads a module handed over by the watch, and runs it as the handover
    // asks; `loaded` hears how the load went.
    void TakeHandover(TLiveOperation& live, const TModuleHandover& handover,
                      std::function<void(const TLoadOutcome&)> loaded);
    // A newly loaded operation of the button whose result the result view
    // shows runs at once on the opened picture: the cycle's steps but the
    // focus.
    void ShowNewOperation(TLiveOperation& live);
    // How a run in the runner ended for the window.
    enum class TRunEnd { Shown, NotShown, Failed };
    // The operation's run in the runner on the opened picture, with its
    // parameters' values, handed to the runner first if it does not have it
    // yet. Once it has run, its result shows in the result view with its
    // parameters, its times go to the terminal, and `ended` follows, as it
    // does a run whose picture is gone or one that fails, which raises then,
    // in the error box.
    void RunInRunner(TLiveOperation& live, TOperationRunner::Asked asked, std::function<void(TRunEnd)> ended);

    // A value of the operation's parameters window has changed: a drag's
    // value, or one let go, which the terminal shows as the file's lines. It
    // runs the operation anew where its result is on view.
    void ParameterChanged(TLiveOperation& live, const String& name, double value, TValueMoment moment);
    // A slider of a parameters window is taken by the pointer: the results
    // of its values, until it is let go, are one change (ResultRecord).
    void ParametersDragBegins();
    // A slider of the operation's parameters window, taken by the pointer
    // (its OnDragBegins), is let go: the values since were one change, and
    // the run under way for them may show its progress window.
    void ParametersDragEnds(TLiveOperation& live);
    // Ends the change of a drag let go once no run of its values is under
    // way, the value let go shown.
    void EndDragChangeOnceShown(TLiveOperation& live);
    // A run for the parameters' values now, or, while one goes on, the newest
    // values waiting for its end.
    void RunTuned(TLiveOperation& live, TOperationRunner::Asked asked);
    // The parameters met in a run shown, which ran with the values `ran`:
    // their values kept, and their window, closed where there are none.
    void ShowParameters(TLiveOperation& live, const std::map<std::string, double>& ran,
                        const std::vector<MetParameter>& met);
    // The file's parameters as the lines to paste into it, on the terminal.
    void PrintParameters(const TLiveOperation& live) const;

    // The filter button pressed last since the picture was opened, whose
    // result the result view shows; none while it shows the rectangle.
    TButton* ResultButton = nullptr;
    String PictureToOpen;
    std::unique_ptr<TOperationRunner> OperationRunner;
    // Whether the runner has the opened picture: it is handed over at the
    // first run after the open, so that an open whose picture never runs in
    // the runner takes no shared memory and copies nothing there.
    bool RunnerHoldsPicture = false;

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
