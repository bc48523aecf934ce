#pragma once

#include <string>

// `make bench` ends with one line per measured size, "<label> <size> <ratio>":
// the median time of benchmark "<label>/<size>" over that of
// "<baseline>/<size>", both from the same run.
void ReportRatio(const std::string& label, const std::string& baseline);
