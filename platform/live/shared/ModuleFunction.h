#pragma once

#include <String.h>

#include <string>
#include <string_view>
#include <typeinfo>

// A function taken from a shared module that the program loads while it runs.
// A loaded module stays loaded for the rest of the run: a function of it may
// have handed out pointers into its own statics, and unloading would leave
// them dangling. A newer build is loaded from a file of another name, so it
// starts with statics of its own.

// What a module holds under a function's name.
struct ModuleSymbol {
    // The function of exactly the type asked for, or null when there is none.
    void* Address = nullptr;
    // A function of that name but of another type is defined instead.
    bool OtherTypeDefined = false;
};

// Loads the module at `path`, built from the source file `source`, resolving
// all its references at once, and looks up the function `name` of C++ linkage
// in the global namespace whose parameter types have the mangled form
// `parameters`. Raises Exception naming the source and the loader's reason
// when the module cannot be loaded.
ModuleSymbol LoadModuleSymbol(const String& path, const String& source, std::string_view name,
                              std::string_view parameters);

template <class>
constexpr bool kReturnsNothing = false;
template <class... Parameters>
constexpr bool kReturnsNothing<void(Parameters...)> = true;

// The parameter types of a function returning nothing, of type Function,
// in their mangled form.
template <class Function>
std::string_view MangledParameters()
{
    static_assert(kReturnsNothing<Function>, "a function type returning void");
    // A function type's own name is "Fv", the parameters, then "E".
    const std::string_view type = typeid(Function).name();
    return type.substr(2, type.size() - 3);
}

template <class Function>
struct ModuleFunction {
    Function* Address = nullptr;
    bool OtherTypeDefined = false;
};

// LoadModuleSymbol for a function returning nothing, of type Function (such
// as void(int, int)), its parameters' mangled form taken from the type.
template <class Function>
ModuleFunction<Function> LoadModuleFunction(const String& path, const String& source, std::string_view name)
{
    const ModuleSymbol found = LoadModuleSymbol(path, source, name, MangledParameters<Function>());
    return {reinterpret_cast<Function*>(found.Address), found.OtherTypeDefined};
}
