// The process's user and system processor time over a benchmark loop, per unit of work, as two
// counters of the run (user_per_unit_ns, system_per_unit_ns): where the cost of large work goes
// to the kernel (fresh memory is faulted in page by page), the split shows it apart from the
// work itself.
#pragma once

#include "Report.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace bench {

class CpuSplit {
  public:
    CpuSplit() { getrusage(RUSAGE_SELF, &start_); }
    // Call after the loop with the units each iteration handles.
    void Report(benchmark::State &state, double unitsPerIteration) const {
        rusage end;
        getrusage(RUSAGE_SELF, &end);
        double units = unitsPerIteration * static_cast<double>(state.iterations());
        if (units <= 0) return;
        state.counters["user_per_unit_ns"] = Nanoseconds(start_.ru_utime, end.ru_utime) / units;
        state.counters["system_per_unit_ns"] = Nanoseconds(start_.ru_stime, end.ru_stime) / units;
    }

  private:
    static double Nanoseconds(const timeval &from, const timeval &to) {
        return (static_cast<double>(to.tv_sec - from.tv_sec) * 1e6 + static_cast<double>(to.tv_usec - from.tv_usec)) * 1e3;
    }
    rusage start_{};
};

}  // namespace bench
