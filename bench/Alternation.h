// Two ways of doing the same thing, measured in one benchmark loop: each iteration runs a chunk
// of calls of one and then a chunk of the other (which goes first alternates), each chunk timed
// on its own, so that both meet the same state of the machine and a drift in its speed touches
// both alike. The time per call of each becomes a counter of the run (measured_ns, floor_ns);
// the report divides their medians over the repetitions.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

inline constexpr const char *kMeasuredNs = "measured_ns";
inline constexpr const char *kFloorNs = "floor_ns";

// Answers how many calls of each it made.
template <class Measured, class Floor>
double Alternate(benchmark::State &state, Measured &&measured, Floor &&floor, int chunk = 256) {
    using Clock = std::chrono::steady_clock;
    Clock::duration measuredTime{}, floorTime{};
    long chunks = 0;
    auto timed = [chunk](auto &&call) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < chunk; ++i) call();
        return Clock::now() - start;
    };
    for (auto _ : state) {
        if (chunks % 2 == 0) {
            measuredTime += timed(measured);
            floorTime += timed(floor);
        } else {
            floorTime += timed(floor);
            measuredTime += timed(measured);
        }
        ++chunks;
    }
    double calls = static_cast<double>(chunks) * chunk;
    if (calls == 0) return 0;
    state.counters[kMeasuredNs] = std::chrono::duration<double, std::nano>(measuredTime).count() / calls;
    state.counters[kFloorNs] = std::chrono::duration<double, std::nano>(floorTime).count() / calls;
    return calls;
}

}  // namespace bench
