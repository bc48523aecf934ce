#pragma once

#include "RunRows.h"

#include <OperationSignature.h>
#include <RunnerExchange.h>
#include <SharedPlanes.h>

#include <map>
#include <optional>
#include <string>

// The runner's side of the exchange: it takes the shared planes, loads the
// modules of one's own operations and runs them, one request at a time, as
// the program sends them.
class OperationHost {
public:
    explicit OperationHost(int socket) : socket_(socket) {}

    // Answers requests until the program closes its end; false when the
    // program can no longer be answered.
    bool Serve();

private:
    struct Loaded {
        // As the person knows it: "operations/Button4.cpp".
        std::string file;
        std::string path;
        OperationWithSource* function = nullptr;
    };

    // Each answers its request, but for the picture, which has no answer;
    // false when the program can no longer be answered.
    bool Answer(PictureMessage& request);
    bool Answer(const LoadMessage& request);
    bool Answer(const RunMessage& request);
    // Ends the processes that a load or run of `file` left behind, each with
    // a line on the terminal.
    void EndWhatWasLeft(const std::string& file, const char* request);
    // The working planes start as the opened picture; in a checked build
    // the run's are rows of the heap, where the sanitizer sees a row
    // overrun. Its result goes into the working planes through the row
    // pointers as the operation left them: none when one is stray.
    std::optional<RunRows::Stray> RunOn(OperationWithSource* function);

    int socket_;
    SharedPlanes planes_;
    std::map<std::int32_t, Loaded> buttons_;
};
