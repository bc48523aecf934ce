#pragma once

#include <string>

// `make bench` ends with one line per measured size, "<label> <size> <ratio>":
// the median time of benchmark "<label>/<size>" over that of
// "<baseline>/<size>", both from the same run; `shownAs` names the line
// where it is not the label itself.
void ReportRatio(const std::string& label, const std::string& baseline, const std::string& shownAs = {});

// The loops split across the cores use all of them, unless the environment
// variable PIASKOWNICA_BENCH_THREADS gives how many threads they may use
// (1: the caller's thread alone). The benchmarks' bounds split theirs alike.
