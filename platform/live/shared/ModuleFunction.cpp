#include "ModuleFunction.h"

#include <Exception.h>
#include "ModuleSymbols.h"

#include <algorithm>
#include <string>
#include <vector>

#include <dlfcn.h>

ModuleSymbol LoadModuleSymbol(const String& path, const String& source, std::string_view name,
                              std::string_view parameters)
{
    // Its own references bind to its own definitions (it is linked so), and
    // nothing of it is offered to modules loaded later.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw Exception(source + " compiled, but its module cannot be loaded: " + ::dlerror());
    // Its name in the Itanium C++ ABI ends with its parameter types.
    const std::string prefix = MangledPrefix(name);
    ModuleSymbol found;
    found.Address = ::dlsym(module, (prefix + std::string(parameters)).c_str());
    if (!found.Address) {
        const std::vector<std::string> functions = FunctionsDefinedBy(path, "");
        found.OtherTypeDefined = std::any_of(functions.begin(), functions.end(),
                                             [&](const std::string& function) { return function.starts_with(prefix); });
    }
    return found;
}
