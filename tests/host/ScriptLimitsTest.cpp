// Scripts that a mistake or a generator makes too long, too deep or endless must not take the
// host down: tkvhost runs each one in a process of its own, which must end in time with the
// script's output or with one "FILE:LINE:COLUMN: error:" line.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramOutcome.h"

namespace {

using hosttest::Outcome;

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs tkvhost on the script with neither bundle; a run that has not ended after `seconds` is
// killed (and reads as ended by SIGALRM).
Outcome RunScript(const std::string &path, unsigned seconds = 60) {
    const std::string out = path + ".out", err = path + ".err";
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(125);
        setenv("LSAN_OPTIONS", "print_suppressions=0:suppressions=" TKV_LSAN_SUPPRESSIONS, 1);
        alarm(seconds);
        execl(TKVHOST, TKVHOST, "run", "--no-plugin", "--no-sibling", path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome outcome;
    outcome.Ended(status);
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    return outcome;
}

std::string Repeated(const std::string &text, size_t times) {
    std::string all;
    all.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) all += text;
    return all;
}

// "1+1+...+1" with `terms` terms.
std::string Sum(size_t terms) { return "1" + Repeated("+1", terms - 1); }

const std::string kTooDeep =
    "expression nested too deeply: more than 1000 operations, members and calls one inside another (split it "
    "with variables)";
const std::string kNestedTooDeeply =
    "nested too deeply: more than 200 blocks, parentheses, argument lists and prefix operators one inside another";

struct Case {
    const char *what;
    std::string script;
    int status;
    std::string out;    // expected standard output
    int line = 0;       // expected error place, when status is 1
    size_t column = 0;
    std::string error{};  // expected error text
};

class ScriptLimits : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tkv-limits-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void Expect(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            const std::string path = dir_ + "/" + std::to_string(++scripts_) + ".rbs";
            std::ofstream(path, std::ios::binary) << c.script;
            Outcome o = RunScript(path);
            EXPECT_EQ(o.signal, 0) << (o.signal == SIGALRM ? "did not end in time" : "ended by a signal");
            EXPECT_EQ(o.status, c.status) << o.err.substr(0, 400);
            EXPECT_EQ(o.out, c.out);
            const std::string error = c.status == 1 ? path + ":" + std::to_string(c.line) + ":" +
                                                          std::to_string(c.column) + ": error: " + c.error + "\n"
                                                    : "";
            EXPECT_EQ(o.err.substr(0, 2000), error);
        }
    }

    std::string dir_;
    int scripts_ = 0;
};

constexpr size_t kDimColumn = 20;  // where the value of "Dim x As Integer = " begins

TEST_F(ScriptLimits, LongExpressionsAndChainsRunUpToTheLimitAndFailPastItAtTheirPlace) {
    const std::string dim = "Dim x As Integer = ";
    std::vector<Case> cases = {
        {"1000 additions", dim + Sum(1001) + "\nPrint x\n", 0, "1001\n"},
        {"1001 additions: the last + is one too deep", dim + Sum(1002) + "\nPrint x\n", 1, "", 1,
         kDimColumn + 2 * 1001 - 1, kTooDeep},
        {"a hundred thousand additions", dim + Sum(100000) + "\nPrint x\n", 1, "", 1, kDimColumn + 2 * 1001 - 1,
         kTooDeep},
        {"1000 members and calls in a chain",
         "Dim f As FolderItem = GetFolderItem(\"/tmp\")\nPrint f" + Repeated(".Child(\"a\")", 499) + ".Name\n", 0,
         "a\n"},
        {"a hundred thousand members: the one past the limit is named", "Dim x As Integer\nx = x" +
                                                                            Repeated(".foo", 100000) + "\n",
         1, "", 2, 6 + 4 * 1000 + 1, kTooDeep},
        {"an expression continued over a hundred thousand lines",
         dim + "1" + Repeated(" + _\n1", 100000) + "\nPrint x\n", 1, "", 1001, 3, kTooDeep},
        {"1000 additions continued over 1000 lines", dim + "1" + Repeated(" + _\n1", 1000) + "\nPrint x\n", 0,
         "1001\n"},
    };
    Expect(cases);
}

TEST_F(ScriptLimits, DeepNestingRunsUpToTheLimitAndFailsPastItAtItsPlace) {
    const std::string dim = "Dim x As Integer = ";
    auto ifs = [](size_t n) { return Repeated("If True Then\n", n) + "Print 1\n" + Repeated("End If\n", n); };
    std::vector<Case> cases = {
        // The script's block and the initial value are two of the 200 levels; "Print Str(" takes
        // three with its argument.
        {"198 parentheses", dim + Repeated("(", 198) + "1" + Repeated(")", 198) + "\nPrint x\n", 0, "1\n"},
        {"199 parentheses", dim + Repeated("(", 199) + "1" + Repeated(")", 199) + "\nPrint x\n", 1, "", 1,
         kDimColumn + 199, kNestedTooDeeply},
        {"a hundred thousand parentheses", dim + Repeated("(", 100000) + "1" + Repeated(")", 100000) + "\n", 1, "", 1,
         kDimColumn + 199, kNestedTooDeeply},
        {"a hundred thousand minus signs", dim + Repeated("-", 100000) + "1\n", 1, "", 1, kDimColumn + 199,
         kNestedTooDeeply},
        {"a hundred thousand Nots", "Dim b As Boolean = " + Repeated("Not ", 100000) + "True\n", 1, "", 1,
         kDimColumn + 4 * 199, kNestedTooDeeply},
        {"a hundred thousand powers", "Dim d As Double = " + Repeated("1^", 100000) + "1\n", 1, "", 1,
         kDimColumn - 1 + 2 * 199, kNestedTooDeeply},
        {"a hundred thousand nested calls", "Print Str(" + Repeated("Abs(", 100000) + "1" + Repeated(")", 100001) + "\n",
         1, "", 1, 11 + 4 * 198, kNestedTooDeeply},
        {"198 nested Ifs", ifs(198), 0, "1\n"},
        {"a thousand nested Ifs", ifs(1000), 1, "", 200, 4, kNestedTooDeeply},
    };
    Expect(cases);
}

TEST_F(ScriptLimits, ForLoopsThatCouldNeverEndEndOrFailAtTheirPlace) {
    const std::string nan = "Dim zero As Double = 0\nDim nan As Double = zero / zero\nDim inf As Double = 1 / zero\n";
    std::vector<Case> cases = {
        {"a NaN end runs no round", nan + "For d As Double = 0 To nan\nPrint d\nNext\nPrint \"done\"\n", 0, "done\n"},
        {"a NaN start runs no round", nan + "For d As Double = nan To 10\nPrint d\nNext\nPrint \"done\"\n", 0, "done\n"},
        {"a NaN end counting down runs no round",
         nan + "For d As Double = 10 To nan Step -1\nPrint d\nNext\nPrint \"done\"\n", 0, "done\n"},
        {"an integer loop to a NaN end runs no round",
         nan + "For i As Integer = 0 To nan\nPrint i\nNext\nPrint \"done\"\n", 0, "done\n"},
        {"a NaN step", nan + "For d As Double = 0 To 10 Step nan\nNext\n", 1, "", 4, 32,
         "Step NaN would never reach the end of the loop"},
        {"a step too small for the counter", "For d As Double = 1e16 To 2e16\nNext\n", 1, "", 1, 1,
         "the loop variable \"d\" stays at 1e+16: adding Step 1 does not change it, so the loop would never end"},
        {"a counter that starts at minus infinity", nan + "For d As Double = -inf To 0 Step 2\nNext\n", 1, "", 4, 34,
         "the loop variable \"d\" stays at -INF: adding Step 2 does not change it, so the loop would never end"},
        {"a Single counter that rounds still moves",
         "Dim n As Integer\nFor s As Single = 16777200 To 16777300 Step 3\nn = n + 1\nNext\nPrint n\n", 0, "28\n"},
        {"a Single counter that rounds back to itself",
         "For s As Single = 16777210 To 16777300\nNext\n", 1, "", 1, 1,
         "the loop variable \"s\" stays at 16777216: adding Step 1 does not change it, so the loop would never end"},
    };
    Expect(cases);
}

}  // namespace
