#include "OperationHost.h"

#include "FaultReport.h"

#include <Exception.h>
#include <ModuleFunction.h>
#include <RowTransfer.h>

#include <exception>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// What the program shows of a throw, after the file's name.
const FailureWords operationWords{"it asked for more memory than an operation may take", "",
                                  "an exception of an unknown kind", FailureWords::Ending::AsThrown};

} // namespace

bool OperationHost::Serve()
{
    while (std::optional<RunnerMessage> request = ReceiveRunnerMessage(socket_)) {
        switch (request->Head.Kind) {
        case RunnerMessageKind::Picture:
            TakePicture(*request);
            break;
        case RunnerMessageKind::Load:
            if (!Load(*request))
                return false;
            break;
        case RunnerMessageKind::Run:
            if (!Run(*request))
                return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

void OperationHost::TakePicture(RunnerMessage& request)
{
    planes_ = SharedPlanes();
    planes_ = SharedPlanes::Map(std::move(request.File), static_cast<std::int32_t>(request.Head.First),
                                static_cast<std::int32_t>(request.Head.Second), SharedPlanes::Access::Runner);
}

bool OperationHost::Load(const RunnerMessage& request)
{
    // The file as the person sees it, the function's name, the module.
    const std::string_view text = request.Text;
    const std::size_t firstEnd = text.find('\n');
    const std::size_t secondEnd = text.find('\n', firstEnd + 1);
    const String file(std::string(text.substr(0, firstEnd)));
    const std::string name(text.substr(firstEnd + 1, secondEnd - firstEnd - 1));
    const std::string path(text.substr(secondEnd + 1));
    RunnerMessageHead reply{RunnerMessageKind::Loaded, request.Head.Button};
    std::string said;
    SetModuleInUse(path.c_str());
    try {
        const ModuleFunction<OperationWithSource> found = LoadModuleFunction<OperationWithSource>(path, file, name);
        buttons_[request.Head.Button] = {path, found.Address};
        reply.First = found.Address != nullptr;
        reply.Second = found.OtherTypeDefined;
    } catch (const Exception& E) {
        reply.Kind = RunnerMessageKind::Refused;
        said = E.Message().str();
    } catch (...) {
        // A static initialiser threw.
        reply.Kind = RunnerMessageKind::Threw;
        said = FailureMessage(std::current_exception(), operationWords).str();
    }
    SetModuleInUse(nullptr);
    return SendRunnerMessage(socket_, reply, said);
}

bool OperationHost::Run(const RunnerMessage& request)
{
    RunnerMessageHead reply{RunnerMessageKind::Ran, request.Head.Button};
    std::string said;
    const auto loaded = buttons_.find(request.Head.Button);
    if (loaded != buttons_.end() && loaded->second.function && planes_.IsMapped()) {
        SetModuleInUse(loaded->second.path.c_str());
        try {
            RunOn(loaded->second.function);
        } catch (...) {
            reply.Kind = RunnerMessageKind::Threw;
            said = FailureMessage(std::current_exception(), operationWords).str();
        }
        SetModuleInUse(nullptr);
    }
    return SendRunnerMessage(socket_, reply, said);
}

void OperationHost::RunOn(OperationWithSource* function)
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
    function(heap, source, width, height);
    planes_.CopyIntoWork(heap);
#else
    planes_.CopyIntoWork(planes_.Source);
    function(planes_.Work, source, width, height);
#endif
}
