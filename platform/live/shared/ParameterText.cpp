/*
 * Writes a parameter's numbers and its whole declaration back as C++ source text.
 */
#include "ParameterText.h"

#include <charconv>
#include <cmath>

std::string ParameterNumberText(double number, ParameterKind kind)
{
    char digits[64];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, number);
    std::string text(digits, written.ptr);
    // A floating 5 is written as "5" and becomes "5.0"; "1e+30" already has its e, and "inf" and
    // "nan" stay bare.
    if (kind == ParameterKind::Floating && std::isfinite(number)
        && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string ParameterDeclaration(const MetParameter& parameter)
{
    std::string name;
    for (const char c : parameter.Name) {
        // Escaped so that the name stays one string literal.
        if (c == '"' || c == '\\')
            name += '\\';
        name += c;
    }
    return "Parameter(\"" + name + "\", " + ParameterNumberText(parameter.Lowest, parameter.Kind) + ", "
           + ParameterNumberText(parameter.Highest, parameter.Kind) + ", "
           + ParameterNumberText(parameter.Value, parameter.Kind) + ")";
}
