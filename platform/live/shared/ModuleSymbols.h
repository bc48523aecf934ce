#pragma once

#include <String.h>

#include <string>
#include <string_view>
#include <vector>

// What a built module defines, read from its file without loading it: a
// module that is never loaded runs none of its code.

// The names, in their mangled form, of the functions that the module at
// `path` defines: those it exports, and those of its own source file
// `sourceName` ("Button4.cpp") that only it sees, such as the ones of an
// unnamed namespace. None for a file that is not a 64-bit ELF module.
std::vector<std::string> FunctionsDefinedBy(const String& path, std::string_view sourceName);

// The Itanium C++ ABI's name of a function `name` in the global namespace
// without its parameters: "_Z", the length of the name, the name.
std::string MangledPrefix(std::string_view name);
