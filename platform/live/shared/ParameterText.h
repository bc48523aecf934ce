#pragma once

#include <OperationParameter.h>

#include <string>

// A parameter of one's own operation as a run met it: its declaration, and
// the value the run was given.
struct MetParameter {
    std::string Name;
    ParameterKind Kind = ParameterKind::Floating;
    double Lowest = 0;
    double Highest = 0;
    double First = 0;
    double Value = 0;
};

// A value set for a parameter, by its name.
struct ParameterSetting {
    std::string Name;
    double Value = 0;
};

// A number as the person would write it in the file, in the fewest digits
// that give it back: "0.1", "255"; a floating parameter's whole numbers
// with ".0", so that a pasted line keeps its kind.
std::string ParameterNumberText(double number, ParameterKind kind);

// The parameter as the line to paste into its file, with its value as the
// first: Parameter("gamma", 0.1, 5.0, 1.37).
std::string ParameterDeclaration(const MetParameter& parameter);
