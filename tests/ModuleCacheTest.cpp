// The modules kept between builds, within their bound while the program runs.

#include <ModuleCache.h>
#include <QtBridge.h>
#include <TemporaryFolder.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

QString PathText(const fs::path& path)
{
    return PathToQString(path);
}

fs::path WriteText(const TemporaryFolder& folder, const std::string& name, const std::string& text)
{
    fs::create_directories((folder.Path() / name).parent_path());
    std::ofstream(folder.Path() / name) << text;
    return folder.Path() / name;
}

QString KeyOf(int module)
{
    return "module" + QString::number(module);
}

// Until a file written now has a later time than the files written so far,
// whose times the system takes from a clock of coarse steps.
void WaitForTheFilesClock(const TemporaryFolder& folder)
{
    const fs::file_time_type before = fs::last_write_time(folder.Write("clock", {}));
    while (fs::last_write_time(folder.Write("clock", {})) <= before) {
    }
}

} // namespace

// Keeping one module more than the bound removes the one longest unused: of
// the two kept first, the one found since stays and the other goes.
TEST(ModuleCache, KeepsItsBoundAsItKeepsByLastUse)
{
    const TemporaryFolder folder;
    const QString module = PathText(folder.Write("built.so", {}));
    const auto now = fs::file_time_type::clock::now();
    ModuleCache cache(PathText(folder.Path() / "kept"));
    cache.Keep(KeyOf(0), module, {}, now);
    cache.Keep(KeyOf(1), module, {}, now);
    WaitForTheFilesClock(folder);
    EXPECT_FALSE(cache.Find(KeyOf(0)).isEmpty());
    WaitForTheFilesClock(folder);
    for (int each = 2; each <= ModuleCache::kKeptModules; ++each)
        cache.Keep(KeyOf(each), module, {}, now);
    EXPECT_TRUE(cache.Find(KeyOf(1)).isEmpty());
    EXPECT_FALSE(cache.Find(KeyOf(0)).isEmpty());
    EXPECT_FALSE(cache.Find(KeyOf(ModuleCache::kKeptModules)).isEmpty());
    int kept = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path() / "kept"))
        kept += entry.path().extension() == ".so";
    EXPECT_EQ(kept, ModuleCache::kKeptModules);
}

// A header that a module was built from counts by its content as the compile
// read it, by its absolute path, wherever the program runs: changed since,
// the module is not found; written after the compile started, it is not kept.
TEST(ModuleCache, AHeaderCountsByItsContentAsTheCompileReadIt)
{
    const TemporaryFolder folder;
    const QString module = PathText(folder.Write("built.so", {}));
    const fs::path header = WriteText(folder, "operations/Helpers.h", "constexpr int kBlue = 60;\n");
    const QStringList headers =
        HeadersListed(PathText(WriteText(folder, "built.d", "built.so: operations/Button4.cpp operations/Helpers.h\n")),
                      PathText(folder.Path()));
    ASSERT_EQ(headers, QStringList{PathText(header)});
    ModuleCache cache(PathText(folder.Path() / "kept"));

    cache.Keep(KeyOf(1), module, headers, fs::file_time_type::clock::now());
    EXPECT_FALSE(cache.Find(KeyOf(1)).isEmpty());
    EXPECT_EQ(cache.HeadersOf(KeyOf(1)), headers);
    WriteText(folder, "operations/Helpers.h", "constexpr int kBlue = 61; // and longer\n");
    EXPECT_TRUE(cache.Find(KeyOf(1)).isEmpty());

    const auto compiledFrom = fs::file_time_type::clock::now() - std::chrono::hours(1);
    cache.Keep(KeyOf(2), module, headers, compiledFrom);
    EXPECT_TRUE(cache.Find(KeyOf(2)).isEmpty());
}
