#pragma once

#include <ChannelPlanes.h>
#include <SharedPlanes.h>
#include <String.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

// The operations of one's own run in a process of their own, the runner,
// so that nothing they do can end the program: a crash, an abort, an exit, a
// throw of anything or an endless loop there gives a box, or a progress
// window with Cancel, and the runner starts again. The opened picture goes
// to the runner once per open, in shared memory, and each run's result comes
// back there. Loads and runs are waited for in an event loop of the window's
// thread, which goes on repainting and firing timers; one that takes half a
// second shows the progress window.
class TOperationRunner {
public:
    // What a module holds under the operation's name.
    struct Found {
        bool Function = false;
        // A function of that name but of another type is defined instead.
        bool OtherTypeDefined = false;
    };

    // The runner is the program `runner`; started at the first request.
    explicit TOperationRunner(String runner);
    // Closes the exchange, at which the runner ends with status 0.
    ~TOperationRunner();
    TOperationRunner(const TOperationRunner&) = delete;
    TOperationRunner& operator=(const TOperationRunner&) = delete;

    // The opened picture's planes, for every run from now on.
    void TakePicture(const ChannelPlane (&source)[3], std::int32_t width, std::int32_t height);

    // Loads `module`, built from `file` ("operations/Button4.cpp"), for the
    // button with caption `caption`, and looks up `function` in it; its
    // static initialisers run now. A module that cannot be loaded, or whose
    // initialisers stop, raises Exception naming the file, what happened and
    // where; the operation in force stays then.
    Found Load(std::int32_t button, const String& file, const String& function, const String& caption,
               const String& module);
    // Runs the button's operation on the opened picture: the result's rows,
    // good until the next run or picture. One that stops or throws raises
    // Exception as Load does; one cancelled in its progress window, or ended
    // by a new build of its file, raises EAbort.
    const ChannelPlane (&Run(std::int32_t button))[3];

    // Ends the button's load or run under way, if any, as Cancel would.
    void EndRunOf(std::int32_t button);
    // The button has no operation any more: a new runner does not load its
    // module, which may be gone from the disk.
    void Forget(std::int32_t button);

    class Exchange;

private:
    struct Module {
        String file;
        String function;
        String caption;
        String path;
    };

    // A runner with the picture and the modules in force, started anew when
    // the one before has ended.
    Exchange& Running();
    Found LoadInto(Exchange& exchange, std::int32_t button, const Module& module);

    String program_;
    std::unique_ptr<Exchange> exchange_;
    SharedPlanes picture_;
    std::map<std::int32_t, Module> modules_;
};
