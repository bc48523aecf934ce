#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// The runner's whole family ends with it. The process the program starts is
// a supervisor, which starts the runner proper as its child and then only
// waits: every process that the runner starts, and every one those start,
// comes to the supervisor once its own parent has gone, however it left its
// parent and its session (the supervisor is their subreaper), and the
// supervisor ends them all once the runner has ended. It ends last, after
// writing the runner's status, as waitpid gave it, to `statusPipe`. Asked to
// stop (SIGTERM, from the program or as the program's death signal), it
// kills the runner first.
//
// `serve` runs in the runner, which holds `socket`; the supervisor holds no
// end of the exchange, and the runner none of the status pipe.
[[noreturn]] void ServeSupervised(int socket, int statusPipe, const std::function<int()>& serve);

// A process of this one's family that was ended: its id and its name.
struct EndedProcess {
    pid_t Id;
    std::string Name;
};

// Ends every child of this process, on any of its threads, and every process
// that comes to it meanwhile, and gives those it ended.
std::vector<EndedProcess> EndChildren();
