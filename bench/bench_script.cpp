// What the script front end costs: a simple loop and a loop of Function calls run by tkvhost's
// interpreter against the same loops in CPython (timed by Python itself, in a process of its
// own), posted clicks dispatched to a script handler, the cost of each variable a script declares
// as their number grows, and a plug-in member read from a script loop.
#include "Allocations.h"
#include "CpuSplit.h"
#include "Product.h"
#include "Report.h"

#include "Checker.h"
#include "HostClasses.h"
#include "Interpreter.h"
#include "Parser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr long kLoopCount = 3000000;

host::Host &ScriptHost() {
    static host::Host &h = [] () -> host::Host & {
        tkvscript::RegisterHostClasses(host::Host::Instance());  // before the bundles, as tkvhost does
        return bench::HostWithBundles();
    }();
    return h;
}

// Parses, checks and runs a script as tkvhost run does; false (and the benchmark skipped) on an error.
bool RunScript(benchmark::State &state, const std::string &source) {
    try {
        tkvscript::Script script = tkvscript::ParseScript(source);
        tkvscript::CheckScript(script, ScriptHost());
        tkvscript::Interpreter interpreter(ScriptHost(), stdout);
        interpreter.Run(script);
        return true;
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return false;
    }
}

std::string LoopScript(long count) {
    return "Dim x As Integer\n"
           "Dim y As Integer = 1\n"
           "For i As Integer = 1 To " + std::to_string(count) + "\n"
           "  x = y + i\n"
           "Next\n";
}

// With the heap allocations of a whole run, per round of the loop (the few that parsing,
// checking and preparing make are shared out among the three million rounds).
void ScriptLoop(benchmark::State &state) {
    long rounds = bench::Scaled(kLoopCount);
    std::string source = LoopScript(rounds);
    long before = bench::Allocations();
    for (auto _ : state)
        if (!RunScript(state, source)) break;
    if (bench::Counting() && state.iterations() > 0)
        state.counters["allocs_per_round"] =
            static_cast<double>(bench::Allocations() - before) / (static_cast<double>(rounds) * state.iterations());
}
BENCHMARK(ScriptLoop)->Unit(benchmark::kMillisecond);

// The same loop in a Python function (its variables are slots, as the script's are), timed by
// perf_counter around the loop alone.
void CPythonLoop(benchmark::State &state) {
    std::string command = "python3 -c '\n"
                          "import time\n"
                          "def loop():\n"
                          "    x = 0\n"
                          "    y = 1\n"
                          "    for i in range(1, " + std::to_string(bench::Scaled(kLoopCount)) + " + 1):\n"
                          "        x = y + i\n"
                          "    return x\n"
                          "start = time.perf_counter()\n"
                          "loop()\n"
                          "print(time.perf_counter() - start)\n"
                          "' 2>/dev/null";
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
        state.SkipWithError("python3 is not on PATH");
        return;
    }
    for (auto _ : state) {
        std::FILE *python = popen(command.c_str(), "r");
        double seconds = -1;
        if (python && std::fscanf(python, "%lf", &seconds) != 1) seconds = -1;
        if (python) pclose(python);
        if (seconds < 0) {
            state.SkipWithError("python3 did not report its time");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(CPythonLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr long kCallCount = 1000000;

// A Function called in the script loop: each round a call with two arguments, a frame of its own
// and a Return.
void FunctionCallLoop(benchmark::State &state) {
    std::string source = "Function Add(a As Integer, b As Integer) As Integer\n"
                         "  Return a + b\n"
                         "End Function\n"
                         "Dim x As Integer\n"
                         "For i As Integer = 1 To " + std::to_string(bench::Scaled(kCallCount)) + "\n"
                         "  x = Add(i, 1)\n"
                         "Next\n";
    for (auto _ : state)
        if (!RunScript(state, source)) break;
}
BENCHMARK(FunctionCallLoop)->Unit(benchmark::kMillisecond);

// The same calls in CPython, timed by perf_counter around the loop alone.
void CPythonFunctionCall(benchmark::State &state) {
    std::string command = "python3 -c '\n"
                          "import time\n"
                          "def add(a, b):\n"
                          "    return a + b\n"
                          "def loop():\n"
                          "    x = 0\n"
                          "    for i in range(1, " + std::to_string(bench::Scaled(kCallCount)) + " + 1):\n"
                          "        x = add(i, 1)\n"
                          "    return x\n"
                          "start = time.perf_counter()\n"
                          "loop()\n"
                          "print(time.perf_counter() - start)\n"
                          "' 2>/dev/null";
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
        state.SkipWithError("python3 is not on PATH");
        return;
    }
    for (auto _ : state) {
        std::FILE *python = popen(command.c_str(), "r");
        double seconds = -1;
        if (python && std::fscanf(python, "%lf", &seconds) != 1) seconds = -1;
        if (python) pclose(python);
        if (seconds < 0) {
            state.SkipWithError("python3 did not report its time");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(CPythonFunctionCall)->UseManualTime()->Unit(benchmark::kMillisecond);

// Posted clicks dispatched to a script handler: each click is a mouse-down the control's handler
// takes (reading the live event) and a mouse-up; per event, posting and the whole dispatch
// included, a hundred clicks queued between DoEvents.
void PostedClickToHandler(benchmark::State &state) {
    long clicks = bench::Scaled(20000);
    std::string source = "Function Down(r As Rectangle, x As Integer, y As Integer) As Boolean\n"
                         "  Return r.Window.NSWindowTKV.currentEvent.clickCount = 1\n"
                         "End Function\n"
                         "Dim w As New Window(0, 0, 200, 100)\n"
                         "Dim box As New Rectangle(w, 10, 10, 50, 50)\n"
                         "AddHandler box.MouseDown, AddressOf Down\n"
                         "For i As Integer = 1 To " + std::to_string(clicks) + "\n"
                         "  Input.Click(w, 20, 20)\n"
                         "  If i Mod 100 = 0 Then DoEvents\n"
                         "Next\n";
    for (auto _ : state)
        if (!RunScript(state, source)) break;
    // Seconds per event, shown beside the time of the whole run.
    state.counters["s_per_event"] = benchmark::Counter(static_cast<double>(2 * clicks),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(PostedClickToHandler)->Unit(benchmark::kMillisecond);

// Declaring N variables, per variable.
void DeclareVariables(benchmark::State &state) {
    long count = bench::Scaled(state.range(0));
    std::string source;
    for (long i = 0; i < count; ++i) source += "Dim v" + std::to_string(i) + " As Integer\n";
    bench::CpuSplit split;
    for (auto _ : state)
        if (!RunScript(state, source)) break;
    split.Report(state, static_cast<double>(count));
    state.counters[bench::kUnits] = static_cast<double>(count);
}
BENCHMARK(DeclareVariables)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A string built by N appends, s = s + t, per append: its cost must not grow with the length the
// string has reached.
void AppendToString(benchmark::State &state) {
    long count = bench::Scaled(state.range(0));
    std::string source = "Dim s As String\n"
                         "For i As Integer = 1 To " + std::to_string(count) + "\n"
                         "  s = s + \"text \"\n"
                         "Next\n";
    bench::CpuSplit split;
    for (auto _ : state)
        if (!RunScript(state, source)) break;
    split.Report(state, static_cast<double>(count));
    state.counters[bench::kUnits] = static_cast<double>(count);
}
BENCHMARK(AppendToString)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

// A plug-in getter read in a script loop, per read (the loop's own cost included).
void ScriptMemberLoop(benchmark::State &state) {
    long count = bench::Scaled(100000);
    std::string source = "Dim w As New NSWindowTKV(100, 100, 400, 300, 1, 2, False)\n"
                         "Dim x As Double\n"
                         "For i As Integer = 1 To " + std::to_string(count) + "\n"
                         "  x = w.Width\n"
                         "Next\n";
    for (auto _ : state)
        if (!RunScript(state, source)) break;
    state.counters[bench::kUnits] = static_cast<double>(count);
}
BENCHMARK(ScriptMemberLoop)->Unit(benchmark::kMillisecond);

const bench::Ratio kRatios[] = {
    {"script loop x = y + i, 3 million times / CPython, the same loop", {"ScriptLoop"}, {"CPythonLoop/manual_time"}, 0.5},
    {"Function call in the script loop, a million times / CPython, the same calls", {"FunctionCallLoop"},
     {"CPythonFunctionCall/manual_time"}, 0.5},
    {"cost per Dim, 20,000 / 1,000 declared", {"DeclareVariables/20000"}, {"DeclareVariables/1000"}, 1.2},
    {"  the same, user time only", {"DeclareVariables/20000", "user_per_unit_ns"},
     {"DeclareVariables/1000", "user_per_unit_ns"}},
    {"cost per append s = s + t, 80,000 / 10,000 appends", {"AppendToString/80000"}, {"AppendToString/10000"}, 1.2},
    {"  the same, user time only", {"AppendToString/80000", "user_per_unit_ns"},
     {"AppendToString/10000", "user_per_unit_ns"}},
};

}  // namespace

int main(int argc, char **argv) { return bench::Main(argc, argv, kRatios); }
