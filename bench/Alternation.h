// Ways of doing the same thing, measured in one benchmark loop: each iteration runs a chunk of
// calls of each in turn (which goes first rotates from one iteration to the next), each chunk
// timed on its own, so that all meet the same state of the machine and a drift in its speed
// touches all alike. The time per call of each becomes a counter of the run (measured_ns,
// floor_ns, and any others named); the report divides their medians over the repetitions.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <tuple>
#include <utility>

namespace bench {

inline constexpr const char *kMeasuredNs = "measured_ns";
inline constexpr const char *kFloorNs = "floor_ns";

// A call to time, under the counter it reports as.
template <class Call> struct Timed {
    const char *counter;
    Call call;
};
template <class Call> Timed<Call> Named(const char *counter, Call call) { return {counter, std::move(call)}; }

// Answers how many calls of each it made.
template <class... Calls> double Interleave(benchmark::State &state, int chunk, Timed<Calls>... calls) {
    using Clock = std::chrono::steady_clock;
    constexpr size_t kCount = sizeof...(Calls);
    std::array<Clock::duration, kCount> time{};
    std::tuple<Timed<Calls>...> all{std::move(calls)...};
    long rounds = 0;
    auto runChunk = [&](size_t which) {
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((I == which ? (void)(time[I] += [&] {
                 auto &call = std::get<I>(all).call;
                 Clock::time_point start = Clock::now();
                 for (int i = 0; i < chunk; ++i) call();
                 return Clock::now() - start;
             }())
                         : (void)0),
             ...);
        }(std::make_index_sequence<kCount>());
    };
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) runChunk((static_cast<size_t>(rounds) + k) % kCount);
        ++rounds;
    }
    double made = static_cast<double>(rounds) * chunk;
    if (made == 0) return 0;
    [&]<size_t... I>(std::index_sequence<I...>) {
        ((state.counters[std::get<I>(all).counter] =
              std::chrono::duration<double, std::nano>(time[I]).count() / made),
         ...);
    }(std::make_index_sequence<kCount>());
    return made;
}

// The common pair: the thing measured and its floor.
template <class Measured, class Floor>
double Alternate(benchmark::State &state, Measured &&measured, Floor &&floor, int chunk = 256) {
    return Interleave(state, chunk, Named(kMeasuredNs, std::forward<Measured>(measured)),
                      Named(kFloorNs, std::forward<Floor>(floor)));
}

}  // namespace bench
