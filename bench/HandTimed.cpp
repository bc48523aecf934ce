/*
 * Condenses timed rounds into a median and reads the system load to print beside it.
 */
#include "HandTimed.h"

#include <algorithm>
#include <fstream>

// Needs at least one value; an even count averages the middle two: {4, 1, 3, 2} gives 2.5.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}
