/*
 * Runs a separate program once per start-up failure, chosen through an environment variable, and
 * checks its exit code and its whole standard output.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>
#include <utility>

TEST(EntryPoint, ReportsAStartUpFailureInAnErrorBoxAndReturnsZero)
{
    const std::pair<const char*, const char*> cases[] = {
        {"description", "error box: [The window description binds the OnClick event of ButtonOpen to "
                        "ButtonOpenClik, which TForm1 does not have as a handler of that event.]\n"},
        {"other", "error box: []\n"},
    };
    for (const auto& [failure, expected] : cases) {
        SCOPED_TRACE(failure);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Added to a copy of this process's environment, so the child still inherits settings such
        // as library paths.
        environment.insert("STARTUP_FAILURE", failure);
        program.setProcessEnvironment(environment);
        program.start(STARTUP_FAILURE_PROGRAM, QStringList());
        // This is also false when the program could not start; the assertion then ends the test,
        // skipping any remaining case.
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        EXPECT_EQ(program.readAllStandardOutput().toStdString(), expected);
    }
}
