#include "ModuleFunction.h"

#include "Exception.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <elf.h>

namespace {

// Whether the module file defines a symbol beginning with `prefix`, read from
// its table of dynamic symbols. A file that is not a 64-bit ELF module of
// this machine's byte order defines none.
bool DefinesSymbolStartingWith(const String& path, const std::string& prefix)
{
    std::ifstream file(path.str(), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto fits = [&](std::uint64_t offset, std::uint64_t size) {
        return offset <= bytes.size() && size <= bytes.size() - offset;
    };
    Elf64_Ehdr header;
    if (!fits(0, sizeof header))
        return false;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_shentsize != sizeof(Elf64_Shdr)
        || !fits(header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr)))
        return false;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& table : sections) {
        if (table.sh_type != SHT_DYNSYM || table.sh_link >= sections.size() || !fits(table.sh_offset, table.sh_size))
            continue;
        const Elf64_Shdr& names = sections[table.sh_link];
        // Names end with a zero byte, the table's last one among them.
        if (!fits(names.sh_offset, names.sh_size) || names.sh_size == 0
            || bytes[names.sh_offset + names.sh_size - 1] != 0)
            continue;
        for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, bytes.data() + table.sh_offset + at, sizeof symbol);
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= names.sh_size)
                continue;
            const std::string_view name = bytes.data() + names.sh_offset + symbol.st_name;
            if (name.starts_with(prefix))
                return true;
        }
    }
    return false;
}

} // namespace

ModuleSymbol LoadModuleSymbol(const String& path, const String& source, std::string_view name,
                              std::string_view parameters)
{
    // Its own references bind to its own definitions (it is linked so), and
    // nothing of it is offered to modules loaded later.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw Exception(source + " compiled, but its module cannot be loaded: " + ::dlerror());
    // The Itanium C++ ABI's name of a function in the global namespace: "_Z",
    // the length of its name, the name, its parameter types.
    const std::string prefix = "_Z" + std::to_string(name.size()) + std::string(name);
    ModuleSymbol found;
    found.Address = ::dlsym(module, (prefix + std::string(parameters)).c_str());
    if (!found.Address)
        found.OtherTypeDefined = DefinesSymbolStartingWith(path, prefix);
    return found;
}
