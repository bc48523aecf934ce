// The line a fault in an operation's module is told at: the faulting line
// itself, in modules built as a save's quick and optimised builds are, run
// in the real runner.

#include <Exception.h>
#include <OperationRunner.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr int kRunWaitMs = 60000;

const String kFile = "fault_lines/Faults.cpp";

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's handler of the fault reports it.
const std::string kNullWrite = "a report of the sanitizer, on the terminal";
#else
const std::string kNullWrite = "a segmentation fault";
#endif

// What a run of the operation `function` of `module` raised, in a runner of
// its own; empty when it raised nothing.
std::string RunRaises(const char* module, const char* function)
{
    std::uint8_t bytes[3] = {};
    std::uint8_t* rows[3] = {&bytes[0], &bytes[1], &bytes[2]};
    const ChannelPlane picture[3] = {&rows[0], &rows[1], &rows[2]};
    TOperationRunner runner(PIASKOWNICA_RUNNER);
    runner.TakePicture(picture, 1, 1);
    runner.Load(4, {kFile, function, "4", module, "faulty"}, TOperationRunner::Into::RunnerAsItIs,
                [](const TOperationRunner::Answer<TOperationRunner::Found>&) {});
    std::optional<std::string> raised;
    runner.Run(4, {}, TOperationRunner::Asked::ByPress, [&](const TOperationRunner::Answer<TOperationRunner::Rows>& answer) {
        try {
            answer.Get();
            raised = "";
        } catch (const Exception& E) {
            raised = E.Message().str();
        }
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return raised.has_value(); }, kRunWaitMs));
    return raised.value_or("no answer");
}

} // namespace

// The faulting instruction is looked up as it is, and each call above it by
// its return address less one: neither a write that is its function's first
// instruction nor one right after a call is told at a line before it.
TEST(FaultLine, AFaultIsToldAtItsOwnLine)
{
    int argc = 1;
    char name[] = "fault_line_test";
    char* argv[] = {name, nullptr};
    const QApplication application(argc, argv);
    struct Case {
        const char* function;
        int line;
    };
    const Case cases[] = {
        {"NullWriteAsTheFirstStatement", 11},
        {"NullWriteAfterACall", 17},
    };
    for (const char* module : {FAULTS_QUICK_MODULE, FAULTS_OPTIMISED_MODULE})
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.function) + " in " + module);
            EXPECT_EQ(RunRaises(module, test.function), kFile.str() + ": the operation stopped with " + kNullWrite
                                                            + " at " + kFile.str() + ":" + std::to_string(test.line) + ".");
        }
}
