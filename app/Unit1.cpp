/*
 * Runs the window: it opens a picture into the working planes, runs filters on it and paints the
 * results in the second view. The built-in filters change the planes in place, and the backup then
 * restores them, so every filter starts from the opened picture. Operations of one's own run in
 * OperationRunner instead, and their rows are painted without touching the planes. Runner answers
 * come back through callbacks, which check the window's state again before they paint, since a
 * picture may have been opened or a value moved meanwhile.
 */
#include "Unit1.h"

#include <PlaneOperations.h>
#include <SysUtils.h>
#include <WhenIdle.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    // The steady clock keeps a change of the system time out of the measure.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the comparison window says of a run of `button`'s operation in the
// `build` module: "4 (optimised): 12.3 ms".
String RunText(const TButton& button, const String& build, double seconds)
{
    char milliseconds[32];
    // Seconds become milliseconds with one decimal: 0.01234 gives "12.3 ms".
    std::snprintf(milliseconds, sizeof milliseconds, "%.1f ms", 1000 * seconds);
    return button.Caption() + " (" + build + "): " + milliseconds;
}

} // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner)
{
    // Build comes first: Image1 and Image2 are null until it has filled in the fields named in
    // form1Members.
    Build(Form1Description, form1Members);
    LinkViews({{Image1, "source"}, {Image2, "result"}}, ResultRecord);
}

void TForm1::ButtonOpenClick(TObject*)
{
    if (OpenPictureDialog1->Execute()) {
        TBitmap* source = Image1->Picture->GetBitmap();
        source->LoadFromFile(OpenPictureDialog1->FileName());
        // The order matters from here: the planes must exist before pixels are read into them, and
        // the backup must be taken before a filter changes them.
        AllocatePlanesForSource();
        ReadPlanesFromView(SourceView);
        SaveBackup();
        // The runner may still hold the picture opened before; clearing this makes the next
        // RunInRunner hand over the new one.
        RunnerHoldsPicture = false;
        Image2->Picture->GetBitmap()->Assign(*Image1->Picture->GetBitmap());
        Image2->GetCanvas()->Rectangle(0, 0, PlaneWidth, PlaneHeight);
        ResultRecord.Opened();
        // With no button recorded, a newly loaded operation does not run by itself on the new
        // picture until its button is pressed.
        ResultButton = nullptr;
        // Only now, with the result view ready: the rectangle takes the copy's
        // own memory, and a step that fails must leave "&open" enabled.
        ButtonOpen->SetEnabled(false);
        ButtonSave->SetEnabled(true);
    }
    // Outside the condition, so the focus moves to the first filter even when the dialog is
    // cancelled.
    Button1->SetFocus();
}

// CanClose is left as it came, so this handler does not hold the window open. Once the runner is
// gone, the handlers that test OperationRunner start no more runs.
void TForm1::FormCloseQuery(TObject*, bool&)
{
    FreePlanes();
    OperationRunner.reset();
}

void TForm1::FormActivate(TObject*)
{
    OpenPictureDialog1->SetInitialDir(ExtractFilePath(Application->ExeName()) + "images256");
    SetCurrentDir(ExtractFilePath(Application->ExeName()));
    if (!PictureToOpen.IsEmpty()) {
        // The lambda takes its own copy of the name, because the member is cleared just below.
        // Clearing it makes later activations of the window open nothing.
        RunWhenIdle(*this, [this, file = PictureToOpen] {
            OpenPictureDialog1->ConfirmNextExecute(file);
            ButtonOpenClick(this);
        });
        PictureToOpen = String();
    }
}

void TForm1::Button1Click(TObject*)
{
    RunFilterCycle(ApplyBlackWhite, Button1);
}

void TForm1::ButtonSaveClick(TObject*)
{
    TBitmap* result = Image2->Picture->GetBitmap();
    const String minute2 = TimeCharacter(5);
    const String minute1 = TimeCharacter(4);
    const String hour2 = TimeCharacter(2);
    const String hour1 = TimeCharacter(1);
    const String date = WithoutPathSeparators(DateToStr(Date()));
    const String folder = ExtractFilePath(Application->ExeName());
    // At 14:05 the hour characters are "1" and "4" and the minute characters "0" and "5", so the
    // name ends in "-14-05.bmp".
    const String fileName = folder + "Image-" + date + "-" + hour1 + hour2 + "-" + minute1 + minute2 + ".bmp";
    result->SaveToFile(fileName);
    // Reached only if SaveToFile has not raised, so the caption reports a save that went through.
    // Timer1Timer puts the old caption back.
    Timer1->SetEnabled(true);
    ButtonSave->SetCaption("zapisano");
}

void TForm1::ButtonExitClick(TObject*)
{
    // std::exit does not unwind the stack or destroy objects on the heap, so the planes and the
    // runner are released by hand before it.
    FreePlanes();
    OperationRunner.reset();
    std::exit(0);
}

void TForm1::Button2Click(TObject*)
{
    RunFilterCycle(ApplyPurple, Button2);
}

void TForm1::Button3Click(TObject*)
{
    RunFilterCycle(ApplyHundred, Button3);
}

void TForm1::Timer1Timer(TObject*)
{
    ButtonSave->SetCaption("save");
    // The timer stops itself after one tick; the next save starts it again.
    Timer1->SetEnabled(false);
}

void TForm1::Button4Click(TObject*)
{
    RunFilterCycle(LiveOperations[0]);
}

void TForm1::Button5Click(TObject*)
{
    RunFilterCycle(LiveOperations[1]);
}

void TForm1::RunOperationsIn(const String& runner)
{
    OperationRunner = std::make_unique<TOperationRunner>(runner);
    // A new runner has no picture yet, whatever the one before it held.
    RunnerHoldsPicture = false;
}

void TForm1::LoadBuiltOperations(const String& folder)
{
    for (TLiveOperation& live : LiveOperations) {
        // The module is named after the source file's stem: "Button4.cpp" is looked for as
        // "Button4.so" in the folder.
        const String module = folder + "/" + std::filesystem::path(live.Operation.FileName()).stem().string() + ".so";
        if (std::filesystem::exists(module.str()) && OperationRunner)
            RunWhenIdle([this, &live, module] {
                live.Operation.LoadFrom(*OperationRunner, IndexOf(live), module, "optimised",
                                        TOperationRunner::Into::RunnerAsItIs,
                                        [](const TOperationRunner::Answer<TOperationRunner::Found>& answer) {
                                            // Get raises what made the load fail; without this
                                            // call the failure would pass unnoticed.
                                            answer.Get();
                                        });
            });
    }
}

std::vector<TOperationFile> TForm1::OperationFiles() const
{
    std::vector<TOperationFile> files;
    for (const TLiveOperation& live : LiveOperations)
        files.push_back(live.Operation.Watched());
    return files;
}

void TForm1::MakeOperationsFolder(const String& folder)
{
    MakeOwnOperationsFolder(folder, OperationFileNames);
}

bool TForm1::WatchOwnOperations(const String& folder)
{
    OperationWatch = TOperationWatch::Start(folder, OperationFiles(), ProgramBuildFolder(), OwnOperationsFolder(),
                                            *this, OperationEvents());
    // Leaves before ReadFrom, so without a watch the operations keep the file names they had.
    if (!OperationWatch)
        return false;
    for (TLiveOperation& live : LiveOperations)
        live.Operation.ReadFrom(folder);
    return true;
}

// Each event carries a file name, which LiveOperationOfFile turns into one of the two operations,
// raising for any other name. The lambdas hold `this`, so the window must outlive whatever calls
// them.
TOperationEvents TForm1::OperationEvents()
{
    return {.OnBuilt =
                [this](const String& file) {
                    if (OperationRunner)
                        OperationRunner->EndRequestsOf(IndexOf(LiveOperationOfFile(file)));
                },
            .OnHandover =
                [this](const TModuleHandover& handover, std::function<void(const TLoadOutcome&)> loaded) {
                    TakeHandover(LiveOperationOfFile(handover.File), handover, std::move(loaded));
                },
            .OnRemoved =
                [this](const String& file) {
                    TLiveOperation& live = LiveOperationOfFile(file);
                    // The operation goes even when there is no runner; only the runner's own share
                    // of it depends on one.
                    live.Operation.Remove();
                    if (OperationRunner)
                        OperationRunner->Forget(IndexOf(live));
                }};
}

void TForm1::OpenAtFirstActivation(const String& file)
{
    PictureToOpen = file;
}

void TForm1::RunFilterCycle(PlaneOperation operation, TButton* button)
{
    if (PlanesAllocated)
        operation(Plane, PlaneWidth, PlaneHeight);
    // Also reached without a picture: ShowResult then returns at once, and the button still takes
    // the focus.
    ShowResultAndRestore(button);
}

void TForm1::RunFilterCycle(PlaneOperationWithSource operation, TButton* button)
{
    // The source reads the backup while the operation writes to Plane, so neighbouring pixels keep
    // their opened values however many have already been changed.
    if (PlanesAllocated)
        operation(Plane, OpenedPicture(Backup, PlaneWidth, PlaneHeight), PlaneWidth, PlaneHeight);
    ShowResultAndRestore(button);
}

void TForm1::RunFilterCycle(TLiveOperation& live)
{
    // LiveOperations is initialised before Build fills in the buttons, so it stores a pointer to
    // member, which is resolved only at the time of use.
    TButton* button = this->*live.Button;
    // Followed by its next build even when it has no operation yet.
    ResultButton = button;
    if (!live.Operation || !OperationRunner)
        return;
    // The result comes straight from the runner's rows; the working planes
    // keep the opened picture throughout.
    if (!PlanesAllocated) {
        button->SetFocus();
        return;
    }
    // The focus moves only once the result is on view; a run that fails or is not shown leaves it
    // where it is.
    RunInRunner(live, TOperationRunner::Asked::ByPress, [button](TRunEnd end) {
        if (end == TRunEnd::Shown)
            button->SetFocus();
    });
}

void TForm1::ShowResult(const ChannelPlane (&planes)[3])
{
    if (!PlanesAllocated)
        return;
    // Show gets a test of whether the view already holds these pixels and a step that paints them.
    // Both lambdas refer to `planes`, so they must not be called after Show returns.
    ResultRecord.Show(
        *Image2->Picture->GetBitmap(), [&](const TBitmap&) { return ViewHolds(ResultView, planes); },
        [&] { WriteRowsToView(ResultView, planes); });
}

void TForm1::ShowResultAndRestore(TButton* button)
{
    // The result has to be painted before the restore, which overwrites it in the working planes.
    ShowResult(Plane);
    RestoreFromBackup();
    ResultButton = button;
    button->SetFocus();
}

TForm1::TLiveOperation& TForm1::LiveOperationOfFile(const String& fileName)
{
    for (TLiveOperation& live : LiveOperations)
        if (fileName == live.Operation.FileName())
            return live;
    throw Exception(fileName + " is not the file of an operation of one's own: those are Button4.cpp and Button5.cpp.");
}

std::int32_t TForm1::IndexOf(const TLiveOperation& live) const
{
    // The distance from the array's start is the index: 0 for "4", 1 for "5". `live` must
    // therefore be an element of LiveOperations itself, not a copy. The runner knows the operation
    // by this number.
    return static_cast<std::int32_t>(&live - LiveOperations);
}

void TForm1::TakeHandover(TLiveOperation& live, const TModuleHandover& handover,
                          std::function<void(const TLoadOutcome&)> loaded)
{
    if (!OperationRunner) {
        // The watch still gets its answer without a runner, but through RunWhenIdle rather than
        // from inside its own call.
        RunWhenIdle(*this, [loaded] { loaded({TLoadOutcome::Ending::Cancelled, String(), 0}); });
        return;
    }
    const std::int32_t button = IndexOf(live);
    // The faster module wins: a run of the quick module under way ends, and
    // the optimised one runs in its place at once.
    const bool runs = handover.Run == THandoverRun::Shown || OperationRunner->RunsOperationOf(button);
    // Comes after `runs` has been read, since ending the requests could make RunsOperationOf
    // answer false and the optimised module would then not run in place of the quick one.
    if (handover.Run == THandoverRun::InPlaceOfQuick)
        OperationRunner->EndRequestsOf(button);
    const String build = handover.Kind == TModuleBuild::Quick ? "quick" : "optimised";
    // Each new version in a new runner, so that what the versions before
    // kept goes; its optimised module beside its quick one.
    const TOperationRunner::Into into = handover.Run == THandoverRun::InPlaceOfQuick
                                            ? TOperationRunner::Into::RunnerAsItIs
                                            : TOperationRunner::Into::NewRunner;
    using Loaded = TOperationRunner::Answer<TOperationRunner::Found>;
    // The answer comes later, so the lambda keeps `runs` as it was at the handover. It refers to
    // `live`, which stays valid because LiveOperations is an array within the window.
    live.Operation.LoadFrom(*OperationRunner, button, handover.Module, build, into,
                            [this, &live, runs, loaded](const Loaded& answer) {
                                // EAbort is itself an Exception, so its handler must stand first;
                                // otherwise a cancelled load would be reported as refused.
                                try {
                                    answer.Get();
                                } catch (const EAbort&) {
                                    loaded({TLoadOutcome::Ending::Cancelled, String(), 0});
                                    return;
                                } catch (const Exception& E) {
                                    loaded({TLoadOutcome::Ending::Refused, E.Message()});
                                    return;
                                }
                                // The watch hears of the load before the operation runs, so it
                                // learns the outcome whether or not a run follows.
                                loaded({TLoadOutcome::Ending::Loaded, String(), answer.Seconds()});
                                if (runs)
                                    ShowNewOperation(live);
                            });
}

void TForm1::ShowNewOperation(TLiveOperation& live)
{
    // Checked when the load has ended, not when it began: by then another filter may have been
    // pressed, and its result must not be replaced.
    if (live.Operation && OperationRunner && ResultButton == this->*live.Button && PlanesAllocated)
        RunInRunner(live, TOperationRunner::Asked::ByPress, [](TRunEnd) {});
}

void TForm1::RunInRunner(TLiveOperation& live, TOperationRunner::Asked asked, std::function<void(TRunEnd)> ended)
{
    // The backup is handed over because it holds the opened picture whatever a filter does to
    // Plane. The flag is set only afterwards, so a handover that raises is tried again at the next
    // run.
    if (!RunnerHoldsPicture) {
        OperationRunner->TakePicture(Backup, PlaneWidth, PlaneHeight);
        RunnerHoldsPicture = true;
    }
    std::vector<ParameterSetting> settings;
    for (const auto& [name, value] : live.Tuning.Values)
        settings.push_back({name, value});
    // `values` is a copy taken at the request. The window's values may move on during the run, and
    // ShowParameters needs to tell those that were sent from those set since.
    OperationRunner->Run(IndexOf(live), std::move(settings), asked,
                         [this, &live, asked, ended = std::move(ended), values = live.Tuning.Values](
                             const TOperationRunner::Answer<TOperationRunner::Rows>& answer) {
                             try {
                                 // A failed run raises here. `ended` is told first, so that
                                 // RunTuned can clear its RunUnderWay, and the exception then goes
                                 // on to be shown.
                                 answer.Get();
                             } catch (...) {
                                 ended(TRunEnd::Failed);
                                 throw;
                             }
                             const TOperationRunner::Rows& rows = answer.Get();
                             // A picture opened since is not the one that ran.
                             if (!PlanesAllocated || rows.Picture->Width() != PlaneWidth
                                 || rows.Picture->Height() != PlaneHeight) {
                                 ended(TRunEnd::NotShown);
                                 return;
                             }
                             ResultRecord.SetLastRun(RunText(*(this->*live.Button), live.Operation.Build(),
                                                             answer.Seconds()));
                             const auto painting = std::chrono::steady_clock::now();
                             ShowResult(rows.Planes());
                             live.RunnerSeconds = rows.RunnerSeconds;
                             // A drag's runs, many a second, leave the terminal to the values let go.
                             if (asked != TOperationRunner::Asked::ByDrag)
                                 std::fprintf(stderr, "%s: run %.3f s with the %s module, paint %.3f s\n",
                                              live.Operation.File().c_str(), answer.Seconds(),
                                              live.Operation.Build().c_str(), SecondsSince(painting));
                             // Must come before `ended`, which may call RunTuned for a waiting
                             // value: that compares Values with the ValuesShown set here.
                             ShowParameters(live, values, rows.Met);
                             ended(TRunEnd::Shown);
                         });
}

void TForm1::ParameterChanged(TLiveOperation& live, const String& name, double value, TValueMoment moment)
{
    // Kept even when no run follows, so the next run of this operation starts with it.
    live.Tuning.Values[name.str()] = value;
    if (moment == TValueMoment::LetGo)
        PrintParameters(live);
    // A change for an operation whose result is not on view is only stored; running it would
    // replace the other button's result.
    if (ResultButton != this->*live.Button || !live.Operation || !OperationRunner || !PlanesAllocated)
        return;
    RunTuned(live, moment == TValueMoment::Dragging ? TOperationRunner::Asked::ByDrag
                                                    : TOperationRunner::Asked::ByLetGo);
}

void TForm1::ParametersDragBegins()
{
    ResultRecord.BeginChange();
}

void TForm1::ParametersDragEnds(TLiveOperation& live)
{
    if (OperationRunner)
        OperationRunner->DragEnded();
    // Only marks the drag as let go. The change ends at once if no run is under way, otherwise
    // when the last run's callback comes.
    live.Tuning.DragLetGo = true;
    EndDragChangeOnceShown(live);
}

void TForm1::EndDragChangeOnceShown(TLiveOperation& live)
{
    TTuning& tuning = live.Tuning;
    // If a slider is let go during a run, the first call returns here and the call at the end of
    // that run gets past it, so the final result still belongs to the drag's single change.
    if (!tuning.DragLetGo || tuning.RunUnderWay)
        return;
    // Cleared so that EndChange is called once for a drag, though this method is called after
    // every tuned run.
    tuning.DragLetGo = false;
    ResultRecord.EndChange();
}

// Keeps at most one run under way. If 0.10 is running when 0.20 and then 0.30 arrive, both only
// set Waiting, and a single run with 0.30 follows. Waiting records just how the latest value was
// asked for; the values themselves are read from Values when the run starts.
void TForm1::RunTuned(TLiveOperation& live, TOperationRunner::Asked asked)
{
    TTuning& tuning = live.Tuning;
    if (tuning.RunUnderWay) {
        tuning.Waiting = asked;
        return;
    }
    // A drag let go where its last value already shows.
    if (tuning.Values == tuning.ValuesShown)
        return;
    tuning.RunUnderWay = true;
    RunInRunner(live, asked, [this, &live](TRunEnd end) {
        TTuning& ended = live.Tuning;
        // Cleared before RunTuned is called again, which would otherwise only set Waiting and
        // start nothing.
        ended.RunUnderWay = false;
        const std::optional<TOperationRunner::Asked> waiting = ended.Waiting;
        ended.Waiting.reset();
        // The waiting request is dropped if the run failed or was not shown, or if another
        // button's result has taken the view.
        if (end == TRunEnd::Shown && waiting && ResultButton == this->*live.Button)
            RunTuned(live, *waiting);
        // If a waiting run has just started, RunUnderWay is true again and the drag's change stays
        // open until that run ends.
        EndDragChangeOnceShown(live);
    });
}

void TForm1::ShowParameters(TLiveOperation& live, const std::map<std::string, double>& ran,
                            const std::vector<MetParameter>& met)
{
    TTuning& tuning = live.Tuning;
    tuning.Met = met;
    // The values the run took, brought within their bounds, but for those
    // moved since it was asked for.
    for (const MetParameter& parameter : met) {
        const auto sent = ran.find(parameter.Name);
        const auto now = tuning.Values.find(parameter.Name);
        // Say 0.9 was sent and the run brought it down to 0.5: Values becomes 0.5 if it still
        // holds 0.9, but stays at 0.7 if the slider has moved there since. A name without a value
        // yet takes the one from the run.
        if (now == tuning.Values.end() || (sent != ran.end() && sent->second == now->second))
            tuning.Values[parameter.Name] = parameter.Value;
    }
    // Starts from everything sent, not just the parameters met. Values also keeps names this run
    // did not meet, and without them here RunTuned would never find the two maps equal.
    tuning.ValuesShown = ran;
    for (const MetParameter& parameter : met)
        tuning.ValuesShown[parameter.Name] = parameter.Value;
    if (met.empty()) {
        // Hidden rather than destroyed, so the same window returns if a later run meets parameters
        // again.
        if (tuning.Window)
            tuning.Window->Hide();
        return;
    }
    std::vector<TTunedNumber> numbers;
    // The lookup in Values finds an entry for each parameter, as the first loop has filled in
    // those that were absent.
    for (const MetParameter& parameter : met)
        numbers.push_back({parameter.Name,
                           parameter.Kind == ParameterKind::Integer ? TNumberSteps::Whole : TNumberSteps::Hundredths,
                           parameter.Lowest, parameter.Highest, parameter.First, tuning.Values[parameter.Name]});
    if (!tuning.Window) {
        tuning.Window = std::make_unique<TParametersWindow>(*this, (this->*live.Button)->Caption() + ": parameters");
        // Set once, when the window is made. The handlers refer to `live`, which lasts as long as
        // the form.
        tuning.Window->OnValueChanged = [this, &live](const String& name, double value, TValueMoment moment) {
            ParameterChanged(live, name, value, moment);
        };
        tuning.Window->OnDragBegins = [this] { ParametersDragBegins(); };
        tuning.Window->OnDragEnds = [this, &live] { ParametersDragEnds(live); };
    }
    // One minus the index gives the other of the two operations: 0 gives 1, and 1 gives 0. Its
    // window is passed as null if it has not been made yet.
    const TLiveOperation& other = LiveOperations[1 - IndexOf(live)];
    tuning.Window->Show(numbers, other.Tuning.Window.get());
}

void TForm1::PrintParameters(const TLiveOperation& live) const
{
    std::fprintf(stderr, "%s, its parameters now:\n", live.Operation.File().c_str());
    // Works on a copy of each parameter, so putting in the current value leaves Met as the last
    // run reported it.
    for (MetParameter parameter : live.Tuning.Met) {
        if (const auto set = live.Tuning.Values.find(parameter.Name); set != live.Tuning.Values.end())
            parameter.Value = set->second;
        std::fprintf(stderr, "    %s\n", ParameterDeclaration(parameter).c_str());
    }
}

// Positions count from 1: in "14:05", position 3 is the colon and 4 the first digit of the
// minutes.
String TForm1::TimeCharacter(int position)
{
    // The 24-hour ASCII text, not the regional one: a regional text may say
    // AM or PM after the minutes, or put the digits in other places or other
    // scripts, and saves hours apart would then share a name.
    return String(TimeToStr24(Time())[position]);
}

String TForm1::WithoutPathSeparators(const String& text)
{
    // A regional text such as 12/21/2026 must not turn the file name into
    // folders: the picture always lands in the program folder.
    std::string safe = text.str();
    std::replace(safe.begin(), safe.end(), '/', '-');
    return String(std::move(safe));
}

// ChannelPlaneStore reaches the picture through this and the three overrides below, so it needs no
// knowledge of the image controls.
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
    // Points straight into the bitmap's own row, so writing through it changes the view's picture.
    // The pointer must not be kept once the bitmap is loaded or assigned anew.
    return View(view)->Picture->GetBitmap()->ScanLine(y);
}

void TForm1::RefreshView(std::int32_t view)
{
    View(view)->Refresh();
}

TImage* TForm1::View(std::int32_t view) const
{
    // Any number other than SourceView means the result view.
    return view == SourceView ? Image1 : Image2;
}
