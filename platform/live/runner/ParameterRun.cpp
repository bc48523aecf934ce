/*
 * Hands an operation its parameter values and records what it declared. ParametersInForce
 * publishes a run through two atomics; ParameterValue finds it there, turns calls from other
 * threads away and passes the rest to Meet, which checks the declaration, picks the value and
 * remembers it. A broken rule goes through Refuse, which stores the reason before it throws, so
 * that the reason outlasts an operation that swallows the exception. The met parameters and their
 * lines have no lock, as calls from other threads do not reach them.
 */
#include "ParameterRun.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <utility>

namespace {

std::string Quoted(const char* name)
{
    return std::string("\"") + name + "\"";
}

const char* KindText(ParameterKind kind)
{
    return kind == ParameterKind::Integer ? "an integer" : "a floating one";
}

std::string RangeText(ParameterKind kind, double lowest, double highest)
{
    return ParameterNumberText(lowest, kind) + " to " + ParameterNumberText(highest, kind);
}

// The run whose parameters the calls go to, and its thread.
std::atomic<ParameterRun*> runInForce = nullptr;
std::atomic<std::thread::id> threadOfRun;

} // namespace

ParameterRun::ParameterRun(const std::vector<ParameterSetting>& settings)
{
    for (const ParameterSetting& setting : settings)
        settings_[setting.Name] = setting.Value;
}

double ParameterRun::Meet(const char* name, ParameterKind kind, double lowest, double highest, double first,
                          std::uint_least32_t line)
{
    if (!name || !*name)
        Refuse(line, "a parameter needs a name, such as Parameter(\"gamma\", 0.1, 5.0, 1.0)");
    // Looked up before the checks of the numbers, so that a call repeated in a loop gets the value
    // of the first one and is not counted again towards kMostParameters. A first value that
    // differs from the earlier one is not compared.
    const auto before = std::find_if(met_.begin(), met_.end(), [&](const MetParameter& met) { return met.Name == name; });
    if (before != met_.end()) {
        const std::string where = "line " + std::to_string(lines_[static_cast<std::size_t>(before - met_.begin())]);
        if (before->Kind != kind)
            Refuse(line, "the parameter " + Quoted(name) + " is declared here as " + KindText(kind) + ", and at "
                             + where + " as " + KindText(before->Kind)
                             + ": a parameter keeps its kind and its bounds");
        if (before->Lowest != lowest || before->Highest != highest)
            Refuse(line, "the parameter " + Quoted(name) + " is declared here from " + RangeText(kind, lowest, highest)
                             + ", and at " + where + " from " + RangeText(kind, before->Lowest, before->Highest)
                             + ": a parameter keeps its kind and its bounds");
        return before->Value;
    }
    // Finiteness is checked ahead of the bounds, because a first value that is NaN would pass both
    // comparisons with them.
    for (const auto& [what, number] : {std::pair("lowest value", lowest), std::pair("highest value", highest),
                                       std::pair("first value", first)})
        if (!std::isfinite(number))
            Refuse(line, "the parameter " + Quoted(name) + " has a " + what + " that is not a finite number, "
                             + ParameterNumberText(number, kind));
    if (!(lowest < highest))
        Refuse(line, "the bounds of the parameter " + Quoted(name) + " are not in order: its lowest value, "
                         + ParameterNumberText(lowest, kind) + ", must be below its highest, "
                         + ParameterNumberText(highest, kind));
    if (first < lowest || first > highest)
        Refuse(line, "the first value of the parameter " + Quoted(name) + ", " + ParameterNumberText(first, kind)
                         + ", lies outside its bounds, " + RangeText(kind, lowest, highest));
    if (met_.size() == kMostParameters)
        Refuse(line, "the parameter " + Quoted(name) + " is one more than a file may declare, which is "
                         + std::to_string(kMostParameters));
    const auto set = settings_.find(name);
    // With bounds 1 to 9, a set value of 12 gives 9 and, for an integer, 2.6 gives 3. A set value
    // that is not finite counts as none, so the first value is used.
    double value = set == settings_.end() || !std::isfinite(set->second) ? first
                                                                         : std::clamp(set->second, lowest, highest);
    if (kind == ParameterKind::Integer)
        value = std::round(value);
    // Both lists grow together: entry i of lines_ belongs to entry i of met_, which the lookup
    // above relies on.
    met_.push_back({name, kind, lowest, highest, first, value});
    lines_.push_back(line);
    return value;
}

// Changes nothing but broken_, which has a lock, since the run's own thread may be inside Meet at
// the same time.
void ParameterRun::RefuseOffThread(const char* name, std::uint_least32_t line)
{
    Refuse(line, "the parameter " + Quoted(name ? name : "")
                     + " is asked for on another thread than the operation's, as in a pixel function that runs on "
                       "every core: ask for it in the operation's body, before its pixel loops, and use its value "
                       "there");
}

void ParameterRun::Refuse(std::uint_least32_t line, std::string reason)
{
    {
        const std::lock_guard held(breaking_);
        // Later refusals still throw, but the first reason stays.
        if (!broken_)
            broken_ = RuleBroken{line, std::move(reason)};
    }
    throw Stop{};
}

ParametersInForce::ParametersInForce(ParameterRun& run)
{
    // The thread is stored before the run, so that a thread which sees the run compares itself
    // with the right id.
    threadOfRun = std::this_thread::get_id();
    runInForce = &run;
}

ParametersInForce::~ParametersInForce()
{
    runInForce = nullptr;
}

double ParameterValue(const char* name, ParameterKind kind, double lowest, double highest, double first,
                      std::uint_least32_t line)
{
    ParameterRun* const run = runInForce;
    // The declaration goes unchecked here: without a run there is nowhere to keep a refusal.
    if (!run)
        return first;
    if (std::this_thread::get_id() != threadOfRun.load())
        run->RefuseOffThread(name, line);
    return run->Meet(name, kind, lowest, highest, first, line);
}
