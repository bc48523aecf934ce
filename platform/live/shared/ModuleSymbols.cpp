#include "ModuleSymbols.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include <elf.h>

namespace {

class ElfFile {
public:
    explicit ElfFile(const String& path)
    {
        std::ifstream file(path.str(), std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        Elf64_Ehdr header;
        if (!Read(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
            || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)
            || !Fits(header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr)))
            return;
        sections_.resize(header.e_shnum);
        std::memcpy(sections_.data(), bytes_.data() + header.e_shoff, sections_.size() * sizeof(Elf64_Shdr));
    }

    // The symbols of each table of `type` (SHT_DYNSYM, SHT_SYMTAB) in order,
    // each with its name; tables whose names do not end inside them are
    // passed over.
    template <class Visit>
    void ForEachSymbol(std::uint32_t type, Visit visit) const
    {
        for (const Elf64_Shdr& table : sections_) {
            if (table.sh_type != type || table.sh_link >= sections_.size() || !Fits(table.sh_offset, table.sh_size))
                continue;
            const Elf64_Shdr& names = sections_[table.sh_link];
            // Names end with a zero byte, the table's last one among them.
            if (!Fits(names.sh_offset, names.sh_size) || names.sh_size == 0
                || bytes_[names.sh_offset + names.sh_size - 1] != 0)
                continue;
            for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
                Elf64_Sym symbol;
                Read(table.sh_offset + at, symbol);
                if (symbol.st_name < names.sh_size)
                    visit(symbol, std::string_view(bytes_.data() + names.sh_offset + symbol.st_name));
            }
        }
    }

    bool HasTable(std::uint32_t type) const
    {
        for (const Elf64_Shdr& section : sections_)
            if (section.sh_type == type)
                return true;
        return false;
    }

private:
    bool Fits(std::uint64_t offset, std::uint64_t size) const
    {
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }

    template <class Item>
    bool Read(std::uint64_t offset, Item& item) const
    {
        if (!Fits(offset, sizeof item))
            return false;
        std::memcpy(&item, bytes_.data() + offset, sizeof item);
        return true;
    }

    std::vector<char> bytes_;
    std::vector<Elf64_Shdr> sections_;
};

bool IsDefinedFunction(const Elf64_Sym& symbol)
{
    return ELF64_ST_TYPE(symbol.st_info) == STT_FUNC && symbol.st_shndx != SHN_UNDEF;
}

// What the linker and the compiler add of their own: the module's entry
// points, and the constructors and destructors of its statics, of which the
// sanitizers give every file some.
bool IsBuildsOwn(std::string_view name)
{
    return name == "_init" || name == "_fini" || name.starts_with("_GLOBAL__") || name.starts_with("_sub_I_")
           || name.starts_with("_sub_D_");
}

} // namespace

std::vector<std::string> FunctionsDefinedBy(const String& path, std::string_view sourceName)
{
    const ElfFile file(path);
    std::vector<std::string> functions;
    const auto add = [&](const Elf64_Sym& symbol, std::string_view name) {
        if (IsDefinedFunction(symbol) && !IsBuildsOwn(name))
            functions.emplace_back(name);
    };
    // The full table, kept with the line tables, also holds the functions
    // local to each source file, each file's after a symbol naming it.
    if (file.HasTable(SHT_SYMTAB)) {
        bool inSource = false;
        file.ForEachSymbol(SHT_SYMTAB, [&](const Elf64_Sym& symbol, std::string_view name) {
            if (ELF64_ST_TYPE(symbol.st_info) == STT_FILE)
                inSource = name == sourceName;
            else if (inSource || ELF64_ST_BIND(symbol.st_info) != STB_LOCAL)
                add(symbol, name);
        });
    } else {
        file.ForEachSymbol(SHT_DYNSYM, add);
    }
    return functions;
}

std::string MangledPrefix(std::string_view name)
{
    return "_Z" + std::to_string(name.size()) + std::string(name);
}
