#include "Report.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

namespace {

bool gSmoke = false;

// The machine's load average (1, 5 and 15 minutes) as /proc/loadavg has it, or "unknown".
std::string LoadAverage() {
    std::FILE *file = std::fopen("/proc/loadavg", "r");
    double one = 0, five = 0, fifteen = 0;
    bool read = file && std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) == 3;
    if (file) std::fclose(file);
    if (!read) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}
std::string gLoadAtStart;

// ---- Google Benchmark's flags, read before it consumes them ----

std::optional<std::string> FlagValue(const std::vector<std::string> &args, std::string_view name) {
    std::optional<std::string> value;
    std::string prefix = "--" + std::string(name);
    for (const std::string &arg : args) {
        if (arg == prefix) value = "true";
        else if (arg.rfind(prefix + "=", 0) == 0) value = arg.substr(prefix.size() + 1);
    }
    return value;  // the last one given wins, as with the library's own parsing
}

bool Truthy(const std::string &value) {
    std::string v;
    for (char c : value) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v.size() == 1) return std::strchr("0fn", v[0]) == nullptr;
    return v != "false" && v != "no" && v != "off" && !v.empty();
}

bool ColorWanted(const std::vector<std::string> &args) {
    std::string color = FlagValue(args, "benchmark_color").value_or("auto");
    if (color != "auto") return Truthy(color);
    const char *term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) && term && *term && std::strcmp(term, "dumb") != 0;
}

// The reporter the library itself would have made for these flags.
std::unique_ptr<benchmark::BenchmarkReporter> DisplayReporterFor(const std::vector<std::string> &args,
                                                                   std::string &format) {
    format = FlagValue(args, "benchmark_format").value_or("console");
    if (format == "json") return std::make_unique<benchmark::JSONReporter>();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // still the library's own for csv
    if (format == "csv") return std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
    int options = benchmark::ConsoleReporter::OO_None;
    if (ColorWanted(args)) options |= benchmark::ConsoleReporter::OO_Color;
    if (Truthy(FlagValue(args, "benchmark_counters_tabular").value_or("false")))
        options |= benchmark::ConsoleReporter::OO_Tabular;
    format = "console";
    return std::make_unique<benchmark::ConsoleReporter>(
        static_cast<benchmark::ConsoleReporter::OutputOptions>(options));
}

// ---- Medians ----

double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What one benchmark run reported: its repetitions, or the library's median of them when only
// aggregates reach the display.
struct Measurements {
    std::vector<double> seconds;  // real time per iteration, one per repetition
    std::map<std::string, std::vector<double>> counters;
    std::optional<double> medianSeconds;
    std::map<std::string, double> medianCounters;
    std::string error;
    int64_t repetitions = 0;

    std::optional<double> Seconds() const {
        if (medianSeconds) return medianSeconds;
        if (seconds.empty()) return std::nullopt;
        return MedianOf(seconds);
    }
    std::optional<double> Counter(const std::string &name) const {
        if (auto it = medianCounters.find(name); it != medianCounters.end()) return it->second;
        if (auto it = counters.find(name); it != counters.end() && !it->second.empty()) return MedianOf(it->second);
        return std::nullopt;
    }
    // The time per iteration, per unit when the run counts units.
    std::optional<double> SecondsPerUnit() const {
        std::optional<double> s = Seconds();
        std::optional<double> units = Counter(kUnits);
        if (s && units && *units > 0) return *s / *units;
        return s;
    }
};

double SecondsPerIteration(const benchmark::BenchmarkReporter::Run &run) {
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

std::string FormatSeconds(double s) {
    char text[32];
    const char *unit = "s";
    double v = s;
    if (s < 1e-6) v = s * 1e9, unit = "ns";
    else if (s < 1e-3) v = s * 1e6, unit = "us";
    else if (s < 1) v = s * 1e3, unit = "ms";
    std::snprintf(text, sizeof text, v < 10 ? "%.2f %s" : v < 100 ? "%.1f %s" : "%.0f %s", v, unit);
    return text;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Counters named *_ns hold nanoseconds; other counters are plain numbers.
std::string FormatQuantity(const Quantity &q, double value) {
    if (!q.counter) return FormatSeconds(value);
    if (EndsWith(q.counter, "_ns")) return FormatSeconds(value * 1e-9);
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

class MedianReporter : public benchmark::BenchmarkReporter {
  public:
    MedianReporter(std::unique_ptr<benchmark::BenchmarkReporter> inner, bool console, std::span<const Ratio> ratios,
                   std::span<const GeometricMean> means)
        : inner_(std::move(inner)), console_(console), ratios_(ratios), means_(means) {}

    bool ReportContext(const Context &context) override { return inner_->ReportContext(context); }

    void ReportRuns(const std::vector<Run> &runs) override {
        inner_->ReportRuns(runs);
        for (const Run &run : runs) {
            std::string name = run.run_name.str();
            if (!measured_.count(name)) order_.push_back(name);
            Measurements &m = measured_[name];
            m.repetitions = std::max(m.repetitions, run.repetitions);
            if (run.error_occurred) {
                m.error = run.error_message;
                continue;
            }
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name != "median") continue;
                m.medianSeconds = SecondsPerIteration(run);
                for (const auto &[counter, value] : run.counters) m.medianCounters[counter] = value.value;
                continue;
            }
            m.seconds.push_back(SecondsPerIteration(run));
            for (const auto &[counter, value] : run.counters) m.counters[counter].push_back(value.value);
        }
    }

    void Finalize() override {
        inner_->Finalize();
        if (gSmoke) return;  // small work: its figures mean nothing
        std::ostream &out = console_ ? GetOutputStream() : GetErrorStream();
        PrintCostsPerUnit(out);
        PrintRatios(out);
        out.flush();
    }

  private:
    std::optional<double> Value(const Quantity &q, std::string *error) const {
        auto it = measured_.find(q.benchmark);
        if (it == measured_.end()) return std::nullopt;
        if (!it->second.error.empty()) {
            *error = it->second.error;
            return std::nullopt;
        }
        return q.counter ? it->second.Counter(q.counter) : it->second.SecondsPerUnit();
    }

    void PrintCostsPerUnit(std::ostream &out) const {
        std::vector<std::pair<std::string, double>> rows;
        for (const std::string &name : order_) {
            const Measurements &m = measured_.at(name);
            std::optional<double> units = m.Counter(kUnits);
            std::optional<double> perUnit = m.SecondsPerUnit();
            if (m.error.empty() && units && perUnit) rows.emplace_back(name, *perUnit);
        }
        if (rows.empty()) return;
        size_t width = 0;
        for (const auto &row : rows) width = std::max(width, row.first.size());
        out << "\nCost per unit (median of the repetitions):\n";
        for (const auto &[name, perUnit] : rows) {
            out << "  " << name << std::string(width - name.size() + 2, ' ') << FormatSeconds(perUnit) << '\n';
        }
    }

    void PrintRatios(std::ostream &out) const {
        struct Row {
            std::string label, measured, floor, ratio, goal, verdict;
        };
        std::vector<Row> rows;
        int64_t repetitions = 0;
        for (const Ratio &ratio : ratios_) {
            std::string error;
            std::optional<double> measured = Value(ratio.measured, &error);
            std::optional<double> floor = Value(ratio.floor, &error);
            char goal[32] = "";
            if (ratio.goal > 0) std::snprintf(goal, sizeof goal, "<= %.3gx", ratio.goal);
            if (!error.empty()) {
                rows.push_back({ratio.label, "", "", "", goal, "not run: " + error});
                continue;
            }
            if (!measured || !floor) continue;  // filtered out
            for (const Quantity *q : {&ratio.measured, &ratio.floor})
                repetitions = std::max(repetitions, measured_.at(q->benchmark).repetitions);
            char text[32];
            double value = *floor > 0 ? *measured / *floor : NAN;
            std::snprintf(text, sizeof text, "%.2fx", value);
            std::string verdict = ratio.goal <= 0 ? "" : value <= ratio.goal ? "met" : "not met";
            rows.push_back({ratio.label, FormatQuantity(ratio.measured, *measured), FormatQuantity(ratio.floor, *floor),
                            text, goal, verdict});
        }
        for (const GeometricMean &mean : means_) {
            double logSum = 0;
            int count = 0;
            std::string error;
            for (const char *name : mean.benchmarks) {
                std::optional<double> measured = Value({name, mean.measuredCounter}, &error);
                std::optional<double> floor = Value({name, mean.floorCounter}, &error);
                if (!measured || !floor || *floor <= 0 || *measured <= 0) continue;
                logSum += std::log(*measured / *floor);
                ++count;
            }
            if (count == 0) continue;
            char goal[32] = "", text[64], over[32];
            if (mean.goal > 0) std::snprintf(goal, sizeof goal, "<= %.3gx", mean.goal);
            double value = std::exp(logSum / count);
            std::snprintf(text, sizeof text, "%.2fx", value);
            std::snprintf(over, sizeof over, "%d of %zu", count, mean.benchmarks.size());
            std::string verdict = mean.goal <= 0 ? "" : value <= mean.goal ? "met" : "not met";
            rows.push_back({mean.label, over, "", text, goal, verdict});
        }
        if (rows.empty()) return;
        rows.insert(rows.begin(), Row{"ratio (measured / floor)", "measured", "floor", "ratio", "goal", ""});
        size_t w[5] = {};
        for (const Row &r : rows) {
            w[0] = std::max(w[0], r.label.size());
            w[1] = std::max(w[1], r.measured.size());
            w[2] = std::max(w[2], r.floor.size());
            w[3] = std::max(w[3], r.ratio.size());
            w[4] = std::max(w[4], r.goal.size());
        }
        auto line = [&](const Row &r) {
            auto pad = [](const std::string &s, size_t width, bool right) {
                std::string fill(width - s.size(), ' ');
                return right ? fill + s : s + fill;
            };
            std::string text = "  " + pad(r.label, w[0], false) + "  " + pad(r.measured, w[1], true) + "  " +
                               pad(r.floor, w[2], true) + "  " + pad(r.ratio, w[3], true) + "  " +
                               pad(r.goal, w[4], false) + "  " + r.verdict;
            while (!text.empty() && text.back() == ' ') text.pop_back();
            out << text << '\n';
        };
        out << "\nRatios from the medians of " << (repetitions > 0 ? repetitions : 1) << " repetition"
            << (repetitions > 1 ? "s" : "") << " (load average " << gLoadAtStart << " at the start, " << LoadAverage()
            << " at the end; " << sysconf(_SC_NPROCESSORS_ONLN) << " processors):\n";
        for (const Row &r : rows) line(r);
    }

    std::unique_ptr<benchmark::BenchmarkReporter> inner_;
    bool console_;
    std::span<const Ratio> ratios_;
    std::span<const GeometricMean> means_;
    std::map<std::string, Measurements> measured_;
    std::vector<std::string> order_;  // run names in the order they ran
};

}  // namespace

bool Smoke() { return gSmoke; }

long Scaled(long full) { return gSmoke ? std::max(1L, full / 1000) : full; }

int Main(int argc, char **argv, std::span<const Ratio> ratios, std::span<const GeometricMean> means) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) gSmoke = true;
        else args.emplace_back(argv[i]);
    }
    // Medians need repetitions; the table then shows their aggregates unless asked otherwise.
    auto absent = [&](std::string_view name) { return !FlagValue(args, name); };
    if (gSmoke) {
        if (absent("benchmark_repetitions")) args.emplace_back("--benchmark_repetitions=1");
        if (absent("benchmark_min_time")) args.emplace_back("--benchmark_min_time=0.000001");
    } else {
        if (absent("benchmark_repetitions")) args.emplace_back("--benchmark_repetitions=5");
        if (absent("benchmark_display_aggregates_only") && absent("benchmark_report_aggregates_only"))
            args.emplace_back("--benchmark_display_aggregates_only=true");
    }
    std::vector<char *> pointers{argv[0]};
    for (std::string &arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    int count = static_cast<int>(pointers.size()) - 1;
    benchmark::Initialize(&count, pointers.data());
    if (benchmark::ReportUnrecognizedArguments(count, pointers.data())) return 2;

    gLoadAtStart = LoadAverage();
    std::string format;
    std::unique_ptr<benchmark::BenchmarkReporter> inner = DisplayReporterFor(args, format);
    MedianReporter reporter(std::move(inner), format == "console", ratios, means);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
