/*
 * Opens a libdwfl session on one module file and turns stack addresses into a source line. Each
 * frame is made relative to the module, frames outside it or without a line are skipped, and the
 * first line found is kept only until a frame in the wanted file turns up.
 */
#include "ModuleLines.h"

#include <memory>
#include <string_view>

#include <elfutils/libdwfl.h>

namespace {

const Dwfl_Callbacks kOfflineCallbacks = {
    .find_elf = nullptr,
    .find_debuginfo = dwfl_standard_find_debuginfo,
    .section_address = dwfl_offline_section_address,
    .debuginfo_path = nullptr,
};

struct DwflEnd {
    void operator()(Dwfl* session) const { dwfl_end(session); }
};

} // namespace

std::optional<SourceLine> FirstLineInModule(const String& path, std::uint64_t loadAddress,
                                            std::span<const std::uint64_t> frames, const String& ownFile)
{
    const std::unique_ptr<Dwfl, DwflEnd> session(dwfl_begin(&kOfflineCallbacks));
    if (!session)
        return std::nullopt;
    // Reported at 0, so that an address less the load address is the
    // module's own.
    dwfl_report_begin(session.get());
    Dwfl_Module* module = dwfl_report_elf(session.get(), "module", path.c_str(), -1, 0, false);
    dwfl_report_end(session.get(), nullptr, nullptr);
    if (!module)
        return std::nullopt;
    std::optional<SourceLine> first;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // With a load address of 0x1000, a first frame of 0x1234 is looked up at 0x234, but a
        // later frame of 0x1234 at 0x233.
        const Dwarf_Addr at = frames[i] - loadAddress - (i > 0 ? 1 : 0);
        if (dwfl_addrmodule(session.get(), at) != module)
            continue;
        Dwfl_Line* line = dwfl_module_getsrc(module, at);
        int number = 0;
        const char* file = line ? dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr) : nullptr;
        if (!file)
            continue;
        const std::string_view name = file;
        SourceLine found{String(file), number};
        // The slash keeps "MyButton4.cpp" from passing for "Button4.cpp".
        if (name == ownFile.str() || name.ends_with("/" + ownFile.str()))
            return found;
        if (!first)
            first = found;
    }
    return first;
}
