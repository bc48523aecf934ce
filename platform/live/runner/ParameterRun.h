#pragma once

#include <ParameterText.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The parameters of one run of an operation: the values the program set, by
// name, and the parameters met, in the order met. Each declaration is
// checked as it is met; the first that breaks a rule is the run's refusal,
// which the program shows in a box naming the file, the line, the parameter
// and the reason, and its call throws ParameterRun::Stop.
class ParameterRun {
public:
    // Thrown by the call that breaks a rule, to end the run there; of no
    // standard type, so that an operation's own handlers of std::exception
    // pass it by. A run whose call was refused is refused even where the
    // operation catches it.
    struct Stop {};

    struct RuleBroken {
        std::uint_least32_t Line = 0;
        std::string Reason;
    };

    explicit ParameterRun(const std::vector<ParameterSetting>& settings);

    // A parameter met at `line`: the value it runs with, which is the one
    // set for its name, within its bounds and in whole steps for an
    // integer, or its first value where none is set.
    double Meet(const char* name, ParameterKind kind, double lowest, double highest, double first,
                std::uint_least32_t line);
    // A call of Parameter on another thread than the run's.
    [[noreturn]] void RefuseOffThread(const char* name, std::uint_least32_t line);

    // Taken once the run has ended.
    const std::vector<MetParameter>& Met() const { return met_; }
    const std::optional<RuleBroken>& Broken() const { return broken_; }

private:
    [[noreturn]] void Refuse(std::uint_least32_t line, std::string reason);

    std::map<std::string, double> settings_;
    std::vector<MetParameter> met_;
    // The line each was first met at.
    std::vector<std::uint_least32_t> lines_;
    std::mutex breaking_;
    std::optional<RuleBroken> broken_;
};

// While it lives, the calls of Parameter on the thread that made it go to
// `run`, and those on any other thread are refused; without one, a call
// gives the parameter's first value.
class ParametersInForce {
public:
    explicit ParametersInForce(ParameterRun& run);
    ~ParametersInForce();
    ParametersInForce(const ParametersInForce&) = delete;
    ParametersInForce& operator=(const ParametersInForce&) = delete;
};
