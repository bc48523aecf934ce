#pragma once

#include <PosixFile.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The messages between the program and its operation runner, one datagram
// each over a socket pair of the sequenced packet kind: a fixed head, then
// a text or a list of addresses, and at most one file descriptor beside.

enum class RunnerMessageKind : std::uint32_t {
    // Program to runner.
    Picture = 1,  // a new shared planes file (the descriptor); width, height
    Load,         // the module whose path is the text, for the button
    Run,          // the button's operation on a fresh copy of the source
    // Runner to program.
    Loaded,       // first: the function was found; second: one of another type was
    Refused,      // the module cannot be loaded; the text says why
    Ran,          // the working planes hold the result
    Threw,        // the operation threw; the text is what it said
    Stopped,      // the runner is ending: the cause, the module's load address, the addresses
};

// Why a runner stops in the middle of a load or a run.
enum class StopCause : std::int64_t {
    Signal = 1,  // `detail` is the signal's number
    Exit,        // the module called exit()
    Sanitizer,   // a sanitizer's report, on the terminal, ends it
};

struct RunnerMessageHead {
    RunnerMessageKind Kind{};
    std::int32_t Button = 0;
    std::int64_t First = 0;
    std::int64_t Second = 0;
    std::int64_t Third = 0;
};

// At most so many return addresses are sent with a stop.
constexpr std::size_t kStopFrames = 64;

// The whole of a stop as a handler writes it, at once, with write().
struct StopReport {
    RunnerMessageHead Head;
    std::uint64_t Frames[kStopFrames];
};

struct RunnerMessage {
    RunnerMessageHead Head;
    std::string Text;
    PosixFile File;

    // The addresses that a Stopped message carries.
    std::vector<std::uint64_t> Frames() const;
};

// Sends one message; false, with errno set, when the other end is gone.
bool SendRunnerMessage(int socket, const RunnerMessageHead& head, std::string_view text = {}, int file = -1);
// Waits for the next message; none once the other end has closed.
std::optional<RunnerMessage> ReceiveRunnerMessage(int socket);
