#pragma once

#include <concepts>
#include <cstdint>
#include <source_location>
#include <type_traits>

// A number of one's own operation that the program shows as a slider in the
// operation's parameters window, "4: parameters", and that a run reads as it
// is set there:
//     const double gamma = Parameter("gamma", 0.1, 5.0, 1.0);
//     const int radius = Parameter("radius", 1, 15, 3);
// (name, lowest, highest, first value). With three whole numbers of type int
// it is an integer, which moves in whole steps and is given as an int;
// otherwise a floating one, given as a double. It is called in the
// operation's body, before its pixel loops, once a run or more often with
// the same bounds; a value moved on the slider runs the operation again.

// How a parameter moves: in whole steps, or through the whole range.
enum class ParameterKind : std::uint8_t { Floating, Integer };

// The most parameters a file may declare.
inline constexpr int kMostParameters = 16;

// The value set now of a parameter met in the run under way, checked
// against the rules a parameter follows; defined by the operation runner,
// which loads the module. `line` is the call's, for a box that names it.
double ParameterValue(const char* name, ParameterKind kind, double lowest, double highest, double first,
                      std::uint_least32_t line);

template <class Lowest, class Highest, class First>
    requires std::is_arithmetic_v<Lowest> && std::is_arithmetic_v<Highest> && std::is_arithmetic_v<First>
auto Parameter(const char* name, Lowest lowest, Highest highest, First first,
               std::source_location call = std::source_location::current())
{
    if constexpr (std::same_as<Lowest, int> && std::same_as<Highest, int> && std::same_as<First, int>)
        return static_cast<int>(ParameterValue(name, ParameterKind::Integer, lowest, highest, first, call.line()));
    else
        return ParameterValue(name, ParameterKind::Floating, static_cast<double>(lowest), static_cast<double>(highest),
                              static_cast<double>(first), call.line());
}
