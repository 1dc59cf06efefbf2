// What the script front end costs: a suite of programs (ScriptPrograms.h), each run by tkvhost's
// interpreter, by CPython and by Lua 5.4 on the same work, interleaved in one benchmark loop;
// posted clicks dispatched to a script handler; and the cost of each variable a script declares
// as their number grows.
//
// Each language times its own program with its own processor-time clock (the host's thread
// CPU clock around the interpreter's run, Python's time.process_time, Lua's os.clock), so that
// neither start-up, parsing nor compiling is counted, and a busy machine's preemption touches
// none of them. Each iteration runs the three in turn, which goes first rotating; the counters
// host_ns, python_ns and lua_ns are the program's time in each.
#include "Allocations.h"
#include "CpuSplit.h"
#include "Product.h"
#include "Report.h"
#include "ScriptPrograms.h"

#include "Checker.h"
#include "HostClasses.h"
#include "Interpreter.h"
#include "Parser.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>
#include <algorithm>

namespace {

constexpr const char *kHostNs = "host_ns";
constexpr const char *kPythonNs = "python_ns";
constexpr const char *kLuaNs = "lua_ns";

host::Host &ScriptHost() {
    static host::Host &h = [] () -> host::Host & {
        tkvscript::RegisterHostClasses(host::Host::Instance());  // before the bundles, as tkvhost does
        return bench::HostWithBundles();
    }();
    return h;
}

std::string WithSize(std::string text, long size) {
    const std::string mark = "{N}", value = std::to_string(size);
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// What one run of a program answered, and the processor time it took.
struct Outcome {
    double answer = NAN;
    double seconds = -1;
    std::string error;
    bool missing = false;  // the language's interpreter is not installed
};

// Parses and checks as tkvhost run does, then times the run alone; the program's Print goes to
// a file of its own, read back as the answer.
Outcome RunHost(const std::string &source) {
    Outcome outcome;
    std::FILE *out = std::tmpfile();
    if (!out) {
        outcome.error = "no temporary file for the script's output";
        return outcome;
    }
    try {
        tkvscript::Script script = tkvscript::ParseScript(source);
        tkvscript::CheckScript(script, ScriptHost());
        tkvscript::Interpreter interpreter(ScriptHost(), out);
        double start = ThreadSeconds();
        interpreter.Run(script);
        outcome.seconds = ThreadSeconds() - start;
    } catch (const std::exception &e) {
        outcome.error = std::string("the host's program failed: ") + e.what();
    }
    std::fflush(out);
    std::rewind(out);
    if (outcome.error.empty() && std::fscanf(out, "%lf", &outcome.answer) != 1)
        outcome.error = "the host's program printed no number";
    std::fclose(out);
    return outcome;
}

// A program for another language in a file of its own, run by that language's interpreter,
// which prints the answer and then the seconds.
class External {
  public:
    External(const char *command, const std::string &program) : command_(command) {
        char name[] = "/tmp/tkv-bench-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) return;
        path_ = name;
        std::FILE *file = fdopen(fd, "w");
        std::fputs(program.c_str(), file);
        std::fclose(file);
    }
    ~External() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    External(const External &) = delete;
    External &operator=(const External &) = delete;

    Outcome Run() const {
        Outcome outcome;
        std::string probe = std::string("command -v ") + command_ + " >/dev/null 2>&1";
        if (path_.empty() || std::system(probe.c_str()) != 0) {
            outcome.error = std::string(command_) + " is not on PATH";
            outcome.missing = true;
            return outcome;
        }
        std::string line = std::string(command_) + " " + path_ + " 2>/dev/null";
        std::FILE *pipe = popen(line.c_str(), "r");
        if (pipe && std::fscanf(pipe, "%lf %lf", &outcome.answer, &outcome.seconds) != 2) outcome.seconds = -1;
        if (pipe) pclose(pipe);
        if (outcome.seconds < 0) outcome.error = std::string(command_) + " did not report its time";
        return outcome;
    }

  private:
    const char *command_;
    std::string path_;
};

std::string PythonProgram(const bench::ScriptProgram &p, long size) {
    return "import time\n"
           "class View:\n"
           "    def __init__(self, width):\n"
           "        self.frameWidth = width\n"
           "        self.alphaValue = 1.0\n"
           "        self.subviews = []\n"
           "def program():\n" +
           WithSize(p.python, size) +
           "start = time.process_time()\n"
           "answer = program()\n"
           "seconds = time.process_time() - start\n"
           "print(repr(float(answer)), seconds)\n";
}

std::string LuaProgram(const bench::ScriptProgram &p, long size) {
    return "local function View(width) return {frameWidth = width, alphaValue = 1.0, subviews = {}} end\n"
           "local function program()\n" +
           WithSize(p.lua, size) +
           "end\n"
           "local start = os.clock()\n"
           "local answer = program()\n"
           "local seconds = os.clock() - start\n"
           "print(string.format('%.17g %.9f', answer, seconds))\n";
}

bool Agree(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); }

void ScriptProgramRun(benchmark::State &state, const bench::ScriptProgram *program) {
    long size = bench::Scaled(program->size);
    std::string host = WithSize(program->host, size);
    External python("python3", PythonProgram(*program, size));
    External lua("lua5.4", LuaProgram(*program, size));
    static unsigned rotation = 0;
    double seconds[3] = {}, answers[3] = {};
    bool ran[3] = {};
    long before = bench::Allocations();
    for (auto _ : state) {
        unsigned first = rotation++ % 3;
        double hostSeconds = 0;
        for (unsigned k = 0; k < 3; ++k) {
            unsigned which = (first + k) % 3;
            Outcome o = which == 0 ? RunHost(host) : which == 1 ? python.Run() : lua.Run();
            if (o.missing && bench::Smoke()) continue;  // the host's own program is what a smoke run checks
            if (!o.error.empty()) {
                state.SkipWithError(o.error.c_str());
                return;
            }
            seconds[which] += o.seconds;
            answers[which] = o.answer;
            ran[which] = true;
            if (which == 0) hostSeconds = o.seconds;
        }
        state.SetIterationTime(hostSeconds);
    }
    if ((ran[1] && !Agree(answers[0], answers[1])) || (ran[2] && !Agree(answers[0], answers[2]))) {
        std::string error = "the programs disagree: host " + std::to_string(answers[0]) + ", Python " +
                            std::to_string(answers[1]) + ", Lua " + std::to_string(answers[2]);
        state.SkipWithError(error.c_str());
        return;
    }
    double runs = static_cast<double>(state.iterations());
    state.counters[kHostNs] = seconds[0] / runs * 1e9;
    state.counters[kPythonNs] = seconds[1] / runs * 1e9;
    state.counters[kLuaNs] = seconds[2] / runs * 1e9;
    if (bench::Counting())
        state.counters["host_allocs_per_round"] =
            static_cast<double>(bench::Allocations() - before) / (static_cast<double>(size) * runs);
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

// The suite's ratios, two per program, made once from its table.
struct SuiteRatios {
    std::string labels[std::size(bench::kScriptPrograms)][2];
    std::string names[std::size(bench::kScriptPrograms)];
    const char *nameTexts[std::size(bench::kScriptPrograms)];
    std::vector<bench::Ratio> ratios;
    std::vector<bench::GeometricMean> means;

    SuiteRatios() {
        for (size_t i = 0; i < std::size(bench::kScriptPrograms); ++i) {
            const bench::ScriptProgram &p = bench::kScriptPrograms[i];
            names[i] = std::string("Script/") + p.name + "/iterations:1/manual_time";
            nameTexts[i] = names[i].c_str();
            labels[i][0] = std::string(p.name) + ": host / CPython";
            labels[i][1] = std::string(p.name) + ": host / Lua 5.4";
            ratios.push_back({labels[i][0].c_str(), {nameTexts[i], kHostNs}, {nameTexts[i], kPythonNs}, 0.5});
            ratios.push_back({labels[i][1].c_str(), {nameTexts[i], kHostNs}, {nameTexts[i], kLuaNs}});
        }
        ratios.push_back({"cost per Dim, 20,000 / 1,000 declared", {"DeclareVariables/20000"}, {"DeclareVariables/1000"}, 1.2});
        ratios.push_back({"  the same, user time only", {"DeclareVariables/20000", "user_per_unit_ns"},
                          {"DeclareVariables/1000", "user_per_unit_ns"}});
        ratios.push_back({"cost per append s = s + t, 80,000 / 10,000 appends", {"AppendToString/80000"},
                          {"AppendToString/10000"}, 1.2});
        ratios.push_back({"  the same, user time only", {"AppendToString/80000", "user_per_unit_ns"},
                          {"AppendToString/10000", "user_per_unit_ns"}});
        std::span<const char *const> all(nameTexts, std::size(nameTexts));
        means.push_back({"geometric mean over the suite: host / CPython", all, kHostNs, kPythonNs});
        means.push_back({"geometric mean over the suite: host / Lua 5.4", all, kHostNs, kLuaNs, 1.5});
    }
};

}  // namespace

int main(int argc, char **argv) {
    for (const bench::ScriptProgram &p : bench::kScriptPrograms)
        benchmark::RegisterBenchmark((std::string("Script/") + p.name).c_str(), ScriptProgramRun, &p)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    static SuiteRatios suite;
    return bench::Main(argc, argv, suite.ratios, suite.means);
}
