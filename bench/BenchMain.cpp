/*
 * Runs the registered benchmarks and then prints how their median times compare. ReportRatio calls
 * collect pairs of names before main starts, MedianReporter keeps the medians during the run, and
 * main joins the two by name and size afterwards. The console tables go to standard output and the
 * ratio lines to standard error.
 */
#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

struct Ratio {
    std::string label, baseline, shownAs;
};

std::vector<Ratio>& Ratios()
{
    // A static inside the function is made at the first call, so other files can register ratios
    // from their own static initializers, whatever order those run in.
    static std::vector<Ratio> ratios;
    return ratios;
}

// The thread count PIASKOWNICA_BENCH_THREADS sets while the benchmarks run;
// none where it is not set.
std::unique_ptr<tbb::global_control> ThreadLimit()
{
    const char* threads = std::getenv("PIASKOWNICA_BENCH_THREADS");
    // atoi gives 0 for text that is not a number, so such a value sets no limit, just like 0 or a
    // negative one.
    if (!threads || std::atoi(threads) < 1)
        return nullptr;
    return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                 static_cast<std::size_t>(std::atoi(threads)));
}

// Keeps the median time of every benchmark while the console shows them all.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> medians;
};

} // namespace

void ReportRatio(const std::string& label, const std::string& baseline, const std::string& shownAs)
{
    Ratios().push_back({label, baseline, shownAs.empty() ? label : shownAs});
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The limit holds only while this object lives, so it is kept until main ends.
    const auto threadLimit = ThreadLimit();
    const auto threads =
        static_cast<int>(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
    // A limit above the core count is reported as the core count: 64 on 8 cores shows 8.
    benchmark::AddCustomContext("threads", std::to_string(std::min(threads, tbb::info::default_concurrency())));
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Pushes the tables out before the first ratio line.
    std::fflush(stdout);
    for (const auto& [label, baseline, shownAs] : Ratios())
        for (const auto& [name, time] : reporter.medians) {
            // The slash keeps a label from matching a longer name that merely starts with it.
            if (name.rfind(label + "/", 0) != 0)
                continue;
            const std::string size = name.substr(label.size() + 1);
            // "LoadFromFile/1024" leaves "1024" and looks for "ReadFile/1024"; medians of 6 and 4
            // print 1.50. A baseline that did not run, as under a filter, prints no line.
            const auto base = reporter.medians.find(baseline + "/" + size);
            if (base != reporter.medians.end())
                std::fprintf(stderr, "%s %s %.2f\n", shownAs.c_str(), size.c_str(), time / base->second);
        }
    benchmark::Shutdown();
    return 0;
}
