// The real program given a folder of operation files of one's own: the
// folder and its missing files are made from the shipped templates before any
// window, and a folder that cannot be used ends the start in one line.

#include <RunningProgram.h>
#include <TemporaryFolder.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kTemplates = OPERATION_TEMPLATES;

std::vector<std::uint8_t> TemplateOf(const char* name)
{
    return ReadBytes(kTemplates / name);
}

// `program` started with `arguments`, on Qt's offscreen platform and with
// its temporary folders in `temporary`.
void Start(QProcess& program, const fs::path& file, const fs::path& temporary, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", temporary.c_str());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(file.c_str(), arguments);
}

} // namespace

// Each file missing in the folder, the folder too, is made from its template;
// what is there stays, a file of one's own or a link that leads nowhere.
TEST(OperationsFolder, WhatIsMissingIsMadeFromTheTemplatesAndNothingIsOverwritten)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder)> before;
        // What Button4.cpp holds then, or nothing for its template.
        std::string ownFour;
    };
    const Case cases[] = {
        {"a folder missing, and the folder it is in", [](const fs::path&) {}, ""},
        {"a folder with a Button4.cpp of one's own",
         [](const fs::path& folder) {
             fs::create_directories(folder);
             std::ofstream(folder / "Button4.cpp") << "// mine\n";
         },
         "// mine\n"},
        {"a folder whose Button4.cpp is a link that leads nowhere",
         [](const fs::path& folder) {
             fs::create_directories(folder);
             fs::create_symlink(folder / "elsewhere.cpp", folder / "Button4.cpp");
         },
         ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const TemporaryFolder temporary;
        const fs::path folder = temporary.Path() / "projects" / "mine";
        test.before(folder);
        const bool dangling = fs::is_symlink(folder / "Button4.cpp");
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        Start(program, PROGRAM, temporary.Path(), {"--operations", folder.c_str()});
        // The files made, and the watch started, which the stop below ends.
        ASSERT_TRUE(WaitWhileRunning(program, [&] {
            return ReadBytes(folder / "Button5.cpp") == TemplateOf("Button5.cpp")
                   && ModuleFolders(temporary.Path()).size() == 1;
        }));
        if (dangling) {
            EXPECT_TRUE(fs::is_symlink(folder / "Button4.cpp"));
            EXPECT_FALSE(fs::exists(folder / "elsewhere.cpp"));
        } else {
            const std::vector<std::uint8_t> four = ReadBytes(folder / "Button4.cpp");
            EXPECT_EQ(four, test.ownFour.empty() ? TemplateOf("Button4.cpp")
                                                 : std::vector<std::uint8_t>(test.ownFour.begin(), test.ownFour.end()));
        }
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 0);
    }
}

// A folder that cannot be read or written, a command line that names none,
// and a program away from its build: one line on standard error that says
// why, status 1, and no window.
TEST(OperationsFolder, OneThatCannotBeUsedEndsTheStartInOneLine)
{
    const TemporaryFolder temporary;
    const fs::path file = temporary.Path() / "notes.txt";
    std::ofstream(file) << "notes\n";
    const fs::path copy = temporary.Path() / "elsewhere" / "piaskownica";
    fs::create_directories(copy.parent_path());
    fs::copy_file(PROGRAM, copy);
    struct Case {
        const char* what;
        fs::path program;
        QStringList arguments;
        std::string line;
    };
    const Case cases[] = {
        {"a file in its place", PROGRAM, {"--operations", file.c_str()},
         "piaskownica cannot start: \"" + file.string() + "\" is a file, not a folder of operation files.\n"},
        {"a file on its way", PROGRAM, {"--operations", (file / "mine").c_str()},
         "piaskownica cannot start: Cannot make the folder \"" + (file / "mine").string() + "\": Not a directory.\n"},
        {"no folder after --operations", PROGRAM, {"--operations"},
         "piaskownica cannot start: --operations needs the folder of the operation files: "
         "piaskownica [--operations DIR] [FILE]\n"},
        {"the program away from its build", copy, {"--operations", (temporary.Path() / "mine").c_str()},
         "piaskownica cannot start: --operations needs the program in the bin folder of the build that made it, \""
             + fs::path(PROGRAM).parent_path().string() + "\", which builds the operations: make run "
             "OPERATIONS=DIR runs it so.\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        QProcess program;
        Start(program, test.program, temporary.Path(), test.arguments);
        // A program that showed its window would not end by itself.
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_EQ(program.readAllStandardError().toStdString(), test.line);
        EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
    }
    EXPECT_FALSE(fs::exists(temporary.Path() / "mine"));
}
