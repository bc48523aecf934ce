#include "WindowTesting.h"

#include <PatternedBitmap.h>
#include <TemporaryFolder.h>
#include <Unit1.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Qt's file dialog keeps its history, last folder and view in a settings file
// under the home folder, which it reads as the process starts using it: the
// folders are set before this program starts Qt, so this program's tests
// start no window before this one.
TEST(PictureDialogState, OpeningAPictureThroughItLeavesTheHomeAndTheUsersFoldersEmpty)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    TemporaryFolder pictures;
    const fs::path picture = pictures.Path() / "picture.bmp";
    PatternedBitmap(4, 3).SaveToFile(picture.c_str());

    const char* const variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                     "XDG_RUNTIME_DIR"};
    std::vector<TemporaryFolder> folders(std::size(variables));
    for (std::size_t i = 0; i < folders.size(); ++i)
        ::setenv(variables[i], folders[i].Path().c_str(), 1);
    // Qt insists on a runtime folder that only its owner may enter.
    fs::permissions(folders.back().Path(), fs::perms::owner_all, fs::perm_options::replace);

    RunWindow([&] {
        OpenThroughDialog(picture);
        ASSERT_EQ(Form1->Image1->Picture->GetBitmap()->Width(), 4);
    });
    for (std::size_t i = 0; i < folders.size(); ++i)
        for (const auto& entry : fs::recursive_directory_iterator(folders[i].Path()))
            ADD_FAILURE() << variables[i] << " holds " << fs::relative(entry.path(), folders[i].Path());
}
