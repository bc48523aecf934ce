// The real program, run from its build folder so that it watches its
// operation files, stopped from outside as a terminal or a session does.

#include <RunningProgram.h>
#include <TemporaryFolder.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;


// SIGINT and SIGTERM close the window as its close button would: status 0,
// and the program's folder goes. A folder that a crashed run left, which no
// one holds, goes at the start; one that another run holds stays.
TEST(StopSignals, CloseTheWindowAndTheProgramsFoldersGo)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        const TemporaryFolder temporary;
        const fs::path left = temporary.Path() / "piaskownica-modules-left01";
        fs::create_directory(left);
        std::ofstream(left / "Button4-1.so") << "a module";
        const fs::path held = temporary.Path() / "piaskownica-modules-held01";
        fs::create_directory(held);
        const int holder = ::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", QString::fromStdString(temporary.Path().string()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(PROGRAM, QStringList());
        // Its own folder made, the left one gone: it watches its files.
        ASSERT_TRUE(WaitWhileRunning(program, [&] { return ModuleFolders(temporary.Path()).size() == 2 && !fs::exists(left); }));
        ::kill(static_cast<pid_t>(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(ModuleFolders(temporary.Path()), std::vector<std::string>{held.filename().string()});
        ::close(holder);
    }
}
