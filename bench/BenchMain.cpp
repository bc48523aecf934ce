#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>>& Ratios()
{
    static std::vector<std::pair<std::string, std::string>> ratios;
    return ratios;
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

void ReportRatio(const std::string& label, const std::string& baseline)
{
    Ratios().emplace_back(label, baseline);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    for (const auto& [label, baseline] : Ratios())
        for (const auto& [name, time] : reporter.medians) {
            if (name.rfind(label + "/", 0) != 0)
                continue;
            const std::string size = name.substr(label.size() + 1);
            const auto base = reporter.medians.find(baseline + "/" + size);
            if (base != reporter.medians.end())
                std::fprintf(stderr, "%s %s %.2f\n", label.c_str(), size.c_str(), time / base->second);
        }
    benchmark::Shutdown();
    return 0;
}
