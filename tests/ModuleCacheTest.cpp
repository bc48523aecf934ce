// The modules kept between builds, within their bound while the program runs.

#include <ModuleCache.h>
#include <TemporaryFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

QString PathText(const fs::path& path)
{
    return QString::fromStdString(path.string());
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
    const QString noDependencies = PathText(folder.Path() / "none.d");
    ModuleCache cache(PathText(folder.Path() / "kept"));
    cache.Keep(KeyOf(0), module, noDependencies);
    cache.Keep(KeyOf(1), module, noDependencies);
    WaitForTheFilesClock(folder);
    EXPECT_FALSE(cache.Find(KeyOf(0)).isEmpty());
    WaitForTheFilesClock(folder);
    for (int each = 2; each <= ModuleCache::kKeptModules; ++each)
        cache.Keep(KeyOf(each), module, noDependencies);
    EXPECT_TRUE(cache.Find(KeyOf(1)).isEmpty());
    EXPECT_FALSE(cache.Find(KeyOf(0)).isEmpty());
    EXPECT_FALSE(cache.Find(KeyOf(ModuleCache::kKeptModules)).isEmpty());
    int kept = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path() / "kept"))
        kept += entry.path().extension() == ".so";
    EXPECT_EQ(kept, ModuleCache::kKeptModules);
}
