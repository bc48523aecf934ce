#pragma once

// The figures of the programs run by hand that time rounds of their own.

#include <string>
#include <vector>

double Median(std::vector<double> values);

// The system's load over the last 1, 5 and 15 minutes, as /proc/loadavg
// gives it: other work on the machine slows the rounds.
std::string LoadAverage();
