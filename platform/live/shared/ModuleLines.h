#pragma once

#include <String.h>

#include <cstdint>
#include <optional>
#include <span>

// Where in the source a stopped module was, from the line tables it was
// built with (read with elfutils' libdw).

struct SourceLine {
    String File;
    int Line = 0;
};

// The source line of the first of `frames` that lies inside the module file
// `path`, loaded at `loadAddress`: the first frame is where the thread was,
// for a fault the faulting instruction itself, and each later one a return
// address, looked up one byte before it so that it names the call. A frame in a file whose name ends as `ownFile` does
// ("Button4.cpp") goes before frames elsewhere in the module, such as in a
// header's loop. None when no frame lies in the module or it has no lines.
std::optional<SourceLine> FirstLineInModule(const String& path, std::uint64_t loadAddress,
                                            std::span<const std::uint64_t> frames, const String& ownFile);
