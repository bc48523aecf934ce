/*
 * Takes the program's requests one by one and answers them from the mapped planes and a table of
 * loaded functions by button. A picture replaces the planes, a load fills a button's entry, and a
 * run needs both, or no function is called. ForgetThrows and SetModuleInUse come before a module's
 * code, so that a throw caught here is told with its own place. Processes left behind are ended
 * before the reply goes out.
 */
#include "OperationHost.h"

#include "Family.h"
#include "FaultReport.h"
#include "LeftBehind.h"
#include "ParameterRun.h"

#include <Exception.h>
#include <ModuleFunction.h>
#include <RowTransfer.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <variant>
#include <vector>

namespace {

// What the program shows of a throw, after the file's name.
const FailureWords operationWords{"it asked for more memory than an operation may take", "",
                                  "an exception of an unknown kind", FailureWords::Ending::AsThrown};

// What the program is told of a throw, with where it was thrown.
ThrewMessage Threw(const std::exception_ptr& thrown)
{
    // The place is taken before FailureMessage is called, so that a throw made while the text is
    // put together cannot replace it.
    ThrowPlace place = LatestThrow();
    return {FailureMessage(thrown, operationWords).str(), place.LoadAddress, std::move(place.Frames)};
}

} // namespace

bool OperationHost::Serve()
{
    while (std::optional<RunnerRequest> request = ReceiveRunnerRequest(socket_))
        if (!std::visit([this](auto& each) { return Answer(each); }, *request))
            return false;
    return true;
}

bool OperationHost::Answer(PictureMessage& request)
{
    // Assigning empty planes first drops the previous ones before Map runs; in a single assignment
    // both would be held at once.
    planes_ = SharedPlanes();
    planes_ = SharedPlanes::Map(std::move(request.Planes), request.Width, request.Height, SharedPlanes::Access::Runner);
    if (request.Pages == PagesTaken::AtOnce)
        planes_.TakePagesIn();
    return true;
}

bool OperationHost::Answer(const LoadMessage& request)
{
    RunnerReply reply = LoadedMessage{};
    ForgetThrows();
    SetModuleInUse(request.Module.c_str());
    try {
        const ModuleFunction<OperationWithSource> found
            = LoadModuleFunction<OperationWithSource>(request.Module, String(request.File), request.Function);
        // Stored even when no function was found: the null address makes a later run of the button
        // skip the call. A load that throws leaves an earlier entry as it was.
        buttons_[request.Button] = {request.File, request.Module, found.Address};
        reply = LoadedMessage{found.Address != nullptr, found.OtherTypeDefined};
        // Measured once the module is in, so that a run is charged only with growth: 40 MB here
        // and 55 MB after the run count as 15 MB kept.
        NoteMemoryAfterLoad();
    } catch (const Exception& E) {
        reply = RefusedMessage{E.Message().str()};
    } catch (...) {
        // A static initialiser threw.
        reply = Threw(std::current_exception());
    }
    SetModuleInUse(nullptr);
    EndWhatWasLeft(request.File, "load");
    return SendRunnerMessage(socket_, reply);
}

void OperationHost::EndWhatWasLeft(const std::string& file, const char* request)
{
    for (const EndedProcess& process : EndChildren())
        std::fprintf(stderr, "%s: its %s left process %d (%s) behind, which is ended now.\n", file.c_str(), request,
                     static_cast<int>(process.Id), process.Name.c_str());
}

bool OperationHost::Answer(const RunMessage& request)
{
    // This empty reply stands when the button has no function or no planes are mapped. Otherwise a
    // stray row or a throw replaces it, and a refused parameter overrides either.
    RunnerReply reply = RanMessage{};
    const auto loaded = buttons_.find(request.Button);
    if (loaded != buttons_.end() && loaded->second.function && planes_.IsMapped()) {
        ForgetThrows();
        ParameterRun parameters(request.Settings);
        SetModuleInUse(loaded->second.path.c_str());
        const auto start = std::chrono::steady_clock::now();
        try {
            // Made inside the try, so that it is gone, by return or by unwinding, before the
            // parameters are read below.
            const ParametersInForce inForce(parameters);
            if (const std::optional<RunRows::Stray> stray = RunOn(loaded->second.function))
                reply = StrayRowMessage{stray->Plane, stray->Row};
        } catch (...) {
            reply = Threw(std::current_exception());
        }
        // The time covers all of RunOn, with the copy of the source and the gathering of the
        // result, not the operation alone.
        const auto end = std::chrono::steady_clock::now();
        SetModuleInUse(nullptr);
        EndWhatWasLeft(loaded->second.file, "run");
        // A parameter refused is the run's answer, whatever the operation
        // made of the refusal.
        if (const std::optional<ParameterRun::RuleBroken>& broken = parameters.Broken())
            reply = RefusedMessage{loaded->second.file + ":" + std::to_string(broken->Line) + ": " + broken->Reason
                                   + "."};
        if (auto* ran = std::get_if<RanMessage>(&reply)) {
            ran->Replaced = LeftBehindByRun();
            ran->Met = parameters.Met();
            ran->Seconds = std::chrono::duration<double>(end - start).count();
        }
    }
    return SendRunnerMessage(socket_, reply);
}

std::optional<RunRows::Stray> OperationHost::RunOn(OperationWithSource* function)
{
    const std::int32_t width = planes_.Width();
    const std::int32_t height = planes_.Height();
    const OpenedPicture source(planes_.Source, width, height);
#if defined(__SANITIZE_ADDRESS__)
    std::vector<std::unique_ptr<std::uint8_t[]>> rows;
    std::vector<std::uint8_t*> rowPointers;
    rows.reserve(3 * static_cast<std::size_t>(height));
    rowPointers.reserve(3 * static_cast<std::size_t>(height));
    for (int k = 0; k < 3; ++k)
        for (std::int32_t y = 0; y < height; ++y)
            rowPointers.push_back(rows.emplace_back(new std::uint8_t[width]).get());
    const ChannelPlane heap[3] = {rowPointers.data(), rowPointers.data() + height, rowPointers.data() + 2 * height};
    CopyPlanes(planes_.Source, heap, width, height, Destination::JustTaken);
    const RunRows run(heap, width, height);
#else
    planes_.CopyIntoWork(planes_.Source);
    const RunRows run(planes_.Work, width, height);
#endif
    function(run.Planes(), source, width, height);
    // Checked before gathering, since Gather uses the homes it finds as indexes and a stray
    // pointer has none.
    if (const std::optional<RunRows::Stray> stray = run.FirstStray())
        return stray;
#if defined(__SANITIZE_ADDRESS__)
    if (!run.Moved()) {
        planes_.CopyIntoWork(heap);
        return std::nullopt;
    }
#endif
    // With the working planes as homes and no pointer moved, this copies nothing: the result is
    // already in place.
    run.Gather(planes_.Work);
    return std::nullopt;
}
