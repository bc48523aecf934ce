// The rules of a run's parameters as the runner checks them, and the lines
// the program prints of them.

#include <ParameterRun.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Calls small lambdas as operations under a ParameterRun and compares the value returned, the
// parameters recorded and the refusal with what is expected. The tests of runs go through
// RunMeeting, which puts the run in force, calls the lambda and gathers the outcome into a
// RunResult. Refusals begin with the source line of the offending Parameter call, so some tests
// work that line out from __LINE__ plus an offset, which must follow when lines are added or
// removed in between. The last test makes no run: it hands ready MetParameter values to
// ParameterDeclaration and compares the text.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A run that meets `declarations` in turn, with the values set in `settings`
// and the parameters in force on this thread, as the runner calls the
// operation: what the last call gave, or the refusal, "line: reason".
struct RunResult {
    std::vector<MetParameter> met;
    // Empty when the operation was stopped before it could return.
    std::optional<double> last;
    // Empty when the run was not broken.
    std::string refusal;
};

RunResult RunMeeting(const std::vector<ParameterSetting>& settings, const std::function<double()>& operation)
{
    ParameterRun run(settings);
    RunResult result;
    try {
        // Lives only as long as the try block, so the run is out of force again before its outcome
        // is read, whether the operation returns or is stopped.
        const ParametersInForce inForce(run);
        result.last = operation();
    } catch (const ParameterRun::Stop&) {
    }
    // Asked of the run rather than noted in the catch, because an operation may swallow the
    // exception and return normally: a run can then have both a last value and a refusal.
    if (run.Broken())
        result.refusal = std::to_string(run.Broken()->Line) + ": " + run.Broken()->Reason;
    result.met = run.Met();
    return result;
}

// Doubles are compared exactly, so the expected numbers must be the very ones the run keeps, not
// near ones.
bool operator==(const MetParameter& a, const MetParameter& b)
{
    return a.Name == b.Name && a.Kind == b.Kind && a.Lowest == b.Lowest && a.Highest == b.Highest
           && a.First == b.First && a.Value == b.Value;
}

} // namespace

// What a declaration gives, by its form and the value set for its name.
TEST(ParameterRun, ADeclarationGivesTheValueSetWithinItsBoundsAndSteps)
{
    struct Case {
        const char* what;
        std::vector<ParameterSetting> settings;
        std::function<double()> operation;
        double value;
        // In the order name, kind, lowest, highest, first value, value in force.
        MetParameter met;
    };
    const Case cases[] = {
        {"floating, nothing set: its first value", {}, [] { return Parameter("gamma", 0.1, 5.0, 1.0); }, 1.0,
         {"gamma", ParameterKind::Floating, 0.1, 5.0, 1.0, 1.0}},
        {"floating, set", {{"gamma", 1.37}}, [] { return Parameter("gamma", 0.1, 5.0, 1.0); }, 1.37,
         {"gamma", ParameterKind::Floating, 0.1, 5.0, 1.0, 1.37}},
        {"floating, set above its highest: its highest", {{"gamma", 9}},
         [] { return Parameter("gamma", 0.1, 5.0, 1.0); }, 5.0, {"gamma", ParameterKind::Floating, 0.1, 5.0, 1.0, 5.0}},
        {"integer, set between steps: the nearest", {{"radius", 6.6}}, [] { return Parameter("radius", 1, 15, 3); }, 7,
         {"radius", ParameterKind::Integer, 1, 15, 3, 7}},
        {"integer, set below its lowest: its lowest", {{"radius", -4}}, [] { return Parameter("radius", 1, 15, 3); },
         1, {"radius", ParameterKind::Integer, 1, 15, 3, 1}},
        {"integer bounds with a floating first value: floating", {{"amount", 0.25}},
         [] { return Parameter("amount", 0, 1, 0.5); }, 0.25, {"amount", ParameterKind::Floating, 0, 1, 0.5, 0.25}},
        {"another name set: its first value", {{"gama", 2}}, [] { return Parameter("gamma", 0.1, 5.0, 1.0); }, 1.0,
         {"gamma", ParameterKind::Floating, 0.1, 5.0, 1.0, 1.0}},
        {"met twice alike: once, the same value", {{"level", 17}},
         [] {
             // The result is dropped on purpose: the second, identical call must give 17 again and
             // add no second entry to the parameters met.
             Parameter("level", 0, 255, 128);
             return Parameter("level", 0, 255, 128);
         },
         17, {"level", ParameterKind::Integer, 0, 255, 128, 17}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const RunResult result = RunMeeting(test.settings, test.operation);
        EXPECT_EQ(result.refusal, "");
        // An empty optional equals no number, so this also fails if the operation was stopped.
        EXPECT_EQ(result.last, test.value);
        ASSERT_EQ(result.met.size(), 1u);
        EXPECT_TRUE(result.met[0] == test.met);
    }
}

TEST(ParameterRun, TheParametersMetComeInTheOrderMet)
{
    const RunResult result = RunMeeting({}, [] {
        // "b" comes before "a" and is met again at the end, so neither sorting by name nor
        // ordering by the last meeting would give the expected b, a.
        Parameter("b", 0, 10, 1);
        Parameter("a", 0.0, 1.0, 0.5);
        return Parameter("b", 0, 10, 1);
    });
    ASSERT_EQ(result.met.size(), 2u);
    EXPECT_EQ(result.met[0].Name, "b");
    EXPECT_EQ(result.met[1].Name, "a");
}

// Each declaration that breaks a rule refuses the run, at its line, naming
// the parameter and why; the line is the call's own.
TEST(ParameterRun, ABadDeclarationRefusesTheRunAtItsLine)
{
    struct Case {
        const char* what;
        std::function<double()> operation;
        std::string refusal;  // after the line and ": "
    };
    // The line of the first call of the first case, below.
    const std::uint_least32_t line = __LINE__ + 4;
    const Case cases[] = {
        {"other bounds",
         [] {
             Parameter("level", 0, 255, 128);
             // The first value, 50, lies within both pairs of bounds, so the changed highest value
             // is the only rule broken.
             return Parameter("level", 0, 100, 50);
         },
         "the parameter \"level\" is declared here from 0 to 100, and at line " + std::to_string(line)
             + " from 0 to 255: a parameter keeps its kind and its bounds"},
        {"another kind",
         [] {
             // Must stay seven lines below the first call of the first case, since the expected
             // text names this line as line + 7.
             Parameter("level", 0, 255, 128);
             // The same numbers as above, but written as doubles, which makes the declaration a
             // floating one.
             return Parameter("level", 0.0, 255.0, 128.0);
         },
         "the parameter \"level\" is declared here as a floating one, and at line " + std::to_string(line + 7)
             + " as an integer: a parameter keeps its kind and its bounds"},
        {"bounds not in order", [] { return Parameter("gamma", 5.0, 0.1, 1.0); },
         "the bounds of the parameter \"gamma\" are not in order: its lowest value, 5.0, must be below its highest, "
         "0.1"},
        {"bounds alike", [] { return Parameter("radius", 3, 3, 3); },
         "the bounds of the parameter \"radius\" are not in order: its lowest value, 3, must be below its highest, 3"},
        {"a first value outside", [] { return Parameter("gamma", 0.1, 5.0, 7.5); },
         "the first value of the parameter \"gamma\", 7.5, lies outside its bounds, 0.1 to 5.0"},
        {"a bound that is not finite", [] { return Parameter("gamma", 0.1, kInfinity, 1.0); },
         "the parameter \"gamma\" has a highest value that is not a finite number, inf"},
        {"a first value that is not a number", [] { return Parameter("gamma", 0.1, 5.0, std::nan("")); },
         "the parameter \"gamma\" has a first value that is not a finite number, nan"},
        {"no name", [] { return Parameter("", 0, 1, 0); },
         "a parameter needs a name, such as Parameter(\"gamma\", 0.1, 5.0, 1.0)"},
        {"a 17th parameter",
         [] {
             // Fills the run to its limit with valid one-letter names, "a" to "p" for 16, so that
             // only the call after the loop is refused.
             for (int i = 0; i < kMostParameters; ++i)
                 Parameter(std::string(1, static_cast<char>('a' + i)).c_str(), 0, 1, 0);
             return Parameter("one more", 0, 1, 0);
         },
         "the parameter \"one more\" is one more than a file may declare, which is 16"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const RunResult result = RunMeeting({}, test.operation);
        // No value means that the refusal ended the operation at the bad call.
        EXPECT_FALSE(result.last.has_value());
        // The first ": " ends the line number; reasons may hold another, as in "are not in order:
        // its lowest value". For "12: a parameter" colon is 2 and the reason starts at 4.
        const std::size_t colon = result.refusal.find(": ");
        ASSERT_NE(colon, std::string::npos) << result.refusal;
        EXPECT_EQ(result.refusal.substr(colon + 2), test.refusal);
    }
}

TEST(ParameterRun, ARefusalNamesTheLineOfTheCall)
{
    // The lambda's call has to stay on the very next line.
    const std::uint_least32_t line = __LINE__ + 1;
    const RunResult result = RunMeeting({}, [] { return Parameter("gamma", 5.0, 0.1, 1.0); });
    // The ": " is part of the prefix, so that an expected 12 does not match a refusal at 123.
    EXPECT_TRUE(result.refusal.starts_with(std::to_string(line) + ": ")) << result.refusal;
}

// A call from another thread than the run's, as from a pixel function split
// across the cores, refuses the run even where the operation lets the
// refusal pass; outside a run a call gives its first value.
TEST(ParameterRun, ACallOnAnotherThreadRefusesTheRun)
{
    // Counts down to the call inside the thread, not to the valid one on the operation's own
    // thread.
    const std::uint_least32_t line = __LINE__ + 5;
    const RunResult result = RunMeeting({{"gamma", 2.0}}, [] {
        const double gamma = Parameter("gamma", 0.1, 5.0, 1.0);
        std::thread pixel([] {
            // An exception leaving a thread's function would end the whole program, so everything
            // is caught here; the run must still know of the refusal.
            try {
                Parameter("gamma", 0.1, 5.0, 1.0);
            } catch (...) {
            }
        });
        // Joined before the operation returns, so the other thread's call is over when RunMeeting
        // looks at the run.
        pixel.join();
        return gamma;
    });
    EXPECT_EQ(result.refusal, std::to_string(line) + ": the parameter \"gamma\" is asked for on another thread than "
                                                    "the operation's, as in a pixel function that runs on every core: "
                                                    "ask for it in the operation's body, before its pixel loops, and "
                                                    "use its value there");
    // The run that set gamma to 2.0 is no longer in force, so the declaration's own first value,
    // 1.0, comes back.
    EXPECT_EQ(Parameter("gamma", 0.1, 5.0, 1.0), 1.0);
}

// The lines the terminal shows to paste into the file keep each kind.
TEST(ParameterText, TheDeclarationLineKeepsItsKind)
{
    struct Case {
        MetParameter parameter;
        const char* line;
    };
    // The third number printed is the value in force, not the first value: 1.37 rather than 1. A
    // floating 5 is written 5.0, since a plain 5 would read as an integer, while 1e-09 is floating
    // already. Quotes and backslashes in a name are escaped so that the line can be pasted as
    // code.
    const Case cases[] = {
        {{"gamma", ParameterKind::Floating, 0.1, 5, 1, 1.37}, "Parameter(\"gamma\", 0.1, 5.0, 1.37)"},
        {{"level", ParameterKind::Integer, 0, 255, 128, 17}, "Parameter(\"level\", 0, 255, 17)"},
        {{"tiny", ParameterKind::Floating, 1e-9, 1e-6, 1e-7, 2.5e-7}, "Parameter(\"tiny\", 1e-09, 1e-06, 2.5e-07)"},
        {{"a \"b\" \\ c", ParameterKind::Integer, -3, 3, 0, -1}, "Parameter(\"a \\\"b\\\" \\\\ c\", -3, 3, -1)"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ParameterDeclaration(test.parameter), test.line);
}
