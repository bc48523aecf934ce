/*
 * Starts the program as a child process under one unusable platform setting after another, and
 * judges it only from outside, by its exit and its two output channels. The cases share no state:
 * each has its own process and environment.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <string>

// The real program where Qt cannot start its window system: one line on
// standard error with Qt's reason, and status 1 rather than an abort.
TEST(EntryPoint, WithoutAWindowSystemSaysWhyInOneLineAndEndsWithStatusOne)
{
    struct Case {
        const char* platform;
        const char* display;
        const char* reason;
    };
    // With an empty display there is no name for the reason to end in, so that case expects the
    // shorter text. Each reason is matched as a part of the line.
    const Case cases[] = {
        {"xcb", ":4093", "could not connect to display :4093"},
        {"xcb", "", "could not connect to display"},
        {"no-such-platform", ":4093", "Could not find the Qt platform plugin \"no-such-platform\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " on display '" + c.display + "'");
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", c.platform);
        environment.insert("DISPLAY", c.display);
        environment.remove("WAYLAND_DISPLAY");
        program.setProcessEnvironment(environment);
        program.start(PROGRAM, QStringList());
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        const std::string error = program.readAllStandardError().toStdString();
        EXPECT_EQ(error.rfind("piaskownica cannot start: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The first newline must also be the last character. Empty output would pass here, as both
        // sides become npos, but the check of the opening words has already refused it.
        EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
        EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
    }
}
