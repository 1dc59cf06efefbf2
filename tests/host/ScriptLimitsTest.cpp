// Scripts that a mistake or a generator makes too long, too deep or endless must not take the
// host down: tkvhost runs each one in a process of its own, which must end in time with the
// script's output or with one "FILE:LINE:COLUMN: error:" line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScriptRuns.h"

namespace {

using hosttest::Outcome;
using hosttest::Case;
using hosttest::Repeated;
using hosttest::RunScript;

class ScriptLimits : public hosttest::ScriptRuns {};

// "1+1+...+1" with `terms` terms.
std::string Sum(size_t terms) { return "1" + Repeated("+1", terms - 1); }

const std::string kTooDeep =
    "expression nested too deeply: more than 1000 operations, members and calls one inside another (split it "
    "with variables)";
const std::string kNestedTooDeeply =
    "nested too deeply: more than 200 blocks, parentheses, argument lists and prefix operators one inside another";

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

// "Function F(n As Integer) As Integer" that calls itself until n is 0, each call inside `blocks`
// nested Ifs, and a line that prints F(n).
std::string Recursion(size_t blocks, int n) {
    return "Function F(n As Integer) As Integer\n"
           "  If n = 0 Then Return 0\n" +
           Repeated("If True Then\n", blocks) + "  Return 1 + F(n - 1)\n" + Repeated("End If\n", blocks) +
           "End Function\n"
           "Print F(" + std::to_string(n) + ")\n";
}

const std::string kCallsTooDeep =
    "calls nested too deeply: more than 1000 Sub and Function calls one inside another (a recursion that does "
    "not end?)";

TEST_F(ScriptLimits, CallsNestUpToTheLimitAndFailPastItAtTheCall) {
    const std::string endless = "Sub Again(n As Integer)\n  Again n + 1\nEnd Sub\nAgain 0\nPrint \"not reached\"\n";
    const std::string handler = "Dim w As New Window(0, 0, 100, 100)\n"
                                "Function Down(sender As Window, x As Integer, y As Integer) As Boolean\n"
                                "  Return Down(sender, x, y)\n"
                                "End Function\n"
                                "AddHandler w.MouseDown, AddressOf Down\n"
                                "Input.Click(w, 5, 5)\n"
                                "DoEvents\n"
                                "Print \"not reached\"\n";
    std::vector<Case> cases = {
        {"a thousand calls", Recursion(0, 999), 0, "999\n"},
        // The stack kept free below the calls holds the deepest expression the parser lets through.
        {"a thousand calls, the last adding up a thousand terms",
         "Function F(n As Integer) As Integer\n"
         "  If n = 0 Then Return " + Sum(999) + "\n"
         "  Return F(n - 1)\n"
         "End Function\n"
         "Print F(999)\n",
         0, "999\n"},
        {"a thousand and one calls", Recursion(0, 1000), 1, "", 3, 14, kCallsTooDeep},
        {"a Sub that calls itself without end, without parentheses", endless, 1, "", 2, 3, kCallsTooDeep},
        // The handler the event runs is the first call; the limit falls on the 1000th call in it.
        {"a handler that calls itself without end", handler, 1, "", 3, 10, kCallsTooDeep},
    };
    Expect(cases);
}

// Each call nested in many blocks takes more of the host's stack than a plain one (more still in
// a sanitized build): a deep recursion then fails at a call, never overflowing the stack.
TEST_F(ScriptLimits, DeepCallsInsideDeepBlocksFailAtACallBeforeTheStackRunsOut) {
    const std::string path = dir_ + "/blocks.rbs";
    std::ofstream(path, std::ios::binary) << Recursion(190, 999);
    Outcome o = RunScript(path);
    EXPECT_EQ(o.signal, 0) << "ended by a signal";
    if (o.status == 0) {
        EXPECT_EQ(o.out, "999\n");
    } else {
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err.rfind(path + ":", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(": error: calls nested too deeply: "), std::string::npos) << o.err;
    }
}
