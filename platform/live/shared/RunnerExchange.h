#pragma once

#include <ParameterText.h>
#include <PosixFile.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The messages between the program and its operation runner, one datagram
// each over a socket pair of the sequenced packet kind: the message's kind,
// then its fields, texts with their length before them, and beside it the
// file descriptors it says, which only a new picture has. A datagram that is
// not exactly one message of the direction it travels in is refused whole,
// and the descriptors that came with it closed: the runner runs a person's
// code, which may write anything into its end.

// Program to runner.

// New shared planes, for every run from now on: their files, as
// SharedPlanes::Files() gives them.
// When the runner takes the planes' pages into its tables: as its runs touch
// them, or at once, for a runner that waits in reserve.
enum class PagesTaken : std::uint8_t { AsTouched, AtOnce };

struct PictureMessage {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    PagesTaken Pages = PagesTaken::AsTouched;
    std::vector<PosixFile> Planes;
};

// The most descriptors Linux passes beside one datagram (SCM_MAX_FD).
constexpr std::size_t kMostPictureFiles = 253;

// The module at `Module`, built from `File` ("operations/Button4.cpp"), for
// the button, with the operation's function `Function`.
struct LoadMessage {
    std::int32_t Button = 0;
    std::string File;
    std::string Function;
    std::string Module;
};

// The button's operation on a fresh copy of the source, with the values set
// for its parameters.
struct RunMessage {
    std::int32_t Button = 0;
    std::vector<ParameterSetting> Settings = {};
};

// Runner to program.

// The module is loaded: whether it holds the function of the operation's
// type, or one of that name and another type.
struct LoadedMessage {
    bool Function = false;
    bool OtherTypeDefined = false;
};

// The module cannot be loaded, or a run's parameter breaks a rule; `Reason`
// says why, naming the file.
struct RefusedMessage {
    std::string Reason;
};

// The working planes hold the result. What the run left in the runner that
// makes it be replaced before the next run, such as a thread that still
// runs; empty when nothing. The parameters the run met, in the order met,
// and the run's own time in the runner, from the copy of the source to the
// result in the working planes.
struct RanMessage {
    std::string Replaced;
    std::vector<MetParameter> Met = {};
    double Seconds = 0;
};

// The operation, or a static initialiser of its module, threw: what it said.
struct ThrewMessage {
    std::string What;
    // Where it was thrown, as a stop tells where it stopped; no frames when
    // it is not known.
    std::uint64_t LoadAddress = 0;
    std::vector<std::uint64_t> Frames;
};

// Why a runner stops in the middle of a load or a run.
enum class StopCause : std::int64_t {
    Signal = 1,  // the detail is the signal's number
    Exit,        // the module called exit()
    Sanitizer,   // a sanitizer's report, on the terminal, ends it
};

// The runner is ending: the cause, the module's load address, and where the
// thread that stopped was, then the return addresses of its calls.
struct StoppedMessage {
    StopCause Cause = StopCause::Signal;
    std::int64_t Detail = 0;
    std::uint64_t LoadAddress = 0;
    std::vector<std::uint64_t> Frames;
};

// The operation left a row pointer elsewhere than at a row of the working
// planes: the plane and the row of that pointer.
struct StrayRowMessage {
    std::int32_t Plane = 0;
    std::int32_t Row = 0;
};

using RunnerRequest = std::variant<PictureMessage, LoadMessage, RunMessage>;
using RunnerReply =
    std::variant<LoadedMessage, RefusedMessage, RanMessage, ThrewMessage, StoppedMessage, StrayRowMessage>;

// At most so many frames are sent with a stop.
constexpr std::size_t kStopFrames = 64;

// A stop as a signal handler writes it, whole, with one write(): only the
// first `frames` of Frames go. Its layout is the stop's message.
struct StopReport {
    std::uint32_t Kind;
    std::uint32_t Unused = 0;
    StopCause Cause;
    std::int64_t Detail;
    std::uint64_t LoadAddress;
    std::uint64_t Frames[kStopFrames];

    StopReport(StopCause cause, std::int64_t detail, std::uint64_t loadAddress);
    // The bytes of the report with its first `frames` addresses.
    static std::size_t Bytes(std::size_t frames);
};

// Each sends one message; false, with errno set, when the other end is gone.
bool SendRunnerMessage(int socket, const RunnerRequest& request);
bool SendRunnerMessage(int socket, const RunnerReply& reply);

// Each waits for the next message of its direction; none once the other end
// has closed, or when what came is not such a message.
std::optional<RunnerRequest> ReceiveRunnerRequest(int socket);
std::optional<RunnerReply> ReceiveRunnerReply(int socket);
