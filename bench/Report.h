// The benchmarks' report: Google Benchmark's own output, in the format its flags ask for, then
// the ratios each binary declares, each taken from the medians of the repetitions of its two
// quantities (never from one repetition, never from the deviations).
#pragma once

#include <span>

namespace bench {

// One measured quantity of a benchmark run, by the run's full name ("StringToHost/65536"):
// a counter the benchmark reports, or (counter nullptr) its real time per iteration, divided by
// the run's "units" counter when it has one, so that a cost per byte, pixel or window compares
// across sizes.
struct Quantity {
    const char *benchmark;
    const char *counter = nullptr;
};

// measured / floor. A goal of 0 means none: the ratio is only shown.
struct Ratio {
    const char *label;
    Quantity measured;
    Quantity floor;
    double goal = 0;
};

// The geometric mean of measured / floor over several benchmarks, each its two counters (or, with
// counter nullptr, times) of the same names.
struct GeometricMean {
    const char *label;
    std::span<const char *const> benchmarks;
    const char *measuredCounter;
    const char *floorCounter;
    double goal = 0;
};

// The counter a benchmark sets to the number of units (bytes, pixels, windows, lookups) that one
// iteration handles.
inline constexpr const char *kUnits = "units";

// True when the binary runs as a smoke test (--smoke): each benchmark once, on small work, so
// that the benchmarks are known to run; nothing it measures means anything.
bool Smoke();
// `full` normally; a small share of it (at least 1) in a smoke run.
long Scaled(long full);

// Runs the benchmarks that the command line selects and prints the report. Google Benchmark's
// flags pass through; without them each benchmark runs five repetitions and the table shows
// their aggregates. With --benchmark_format=json or csv the ratios go to standard error, so that
// standard output holds only the document.
int Main(int argc, char **argv, std::span<const Ratio> ratios, std::span<const GeometricMean> means = {});

}  // namespace bench
