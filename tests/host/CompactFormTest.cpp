// The compact form the checked script runs in: the benchmark suite's programs compile to typed
// instructions; typed instructions give what the general rules give; calls, ByRef parameters and
// recursion go through the frames; exceptions leave loops and calls letting go of everything.
#include <cmath>
#include <sstream>

#include "ScriptPrograms.h"
#include "ScriptRuns.h"

namespace {

using hosttest::Case;
using hosttest::Outcome;

class CompactForm : public hosttest::ScriptRuns {
protected:
    Outcome Run(const std::string &script, const char *option = nullptr) {
        const std::string path = dir_ + "/" + std::to_string(++scripts_) + ".rbs";
        std::ofstream(path, std::ios::binary) << script;
        return hosttest::RunScript(path, 120, option);
    }
};

std::string WithSize(std::string text, long size) {
    const std::string mark = "{N}";
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), std::to_string(size));
    return text;
}

// The instructions that evaluate a parsed node as a whole, by the host's rules on any kinds.
const char *const kGeneral[] = {"Eval", "Exec", "Combine", "Unary", "CaseTest", "JumpUnlessCondition",
                                "JumpIfCondition", "StoreVariable"};

TEST_F(CompactForm, TheSuitesLanguageProgramsRunAsTypedInstructions) {
    struct Expected {
        const char *program;
        std::vector<const char *> instructions;  // among those they compile to
        const char *printed;                     // at size 10, worked out apart from the host
    };
    const std::vector<Expected> table = {
        {"IntegerLoop", {"MultiplyIntegerK", "AddInteger", "AddIntegerK", "ForNextInteger"}, "41\n"},
        {"IfWithMod", {"ModuloIntegerK", "UnlessEqualIntegerK", "AddIntegerK", "ForNextInteger"}, "3\n"},
        {"DoubleArithmetic", {"MultiplyDoubleK", "AddDoubleK", "ForNextInteger"}, "15.922724565587433\n"},
        {"WhileLoop", {"UnlessLessIntegerK", "UnlessGreaterOrEqualIntegerK", "AddIntegerK"}, "30\n"},
        {"BuiltinCall", {"IntegerDivideIntegerK", "SubtractInteger", "MathOfInteger", "AddDouble"}, "25\n"},
        {"FunctionCall", {"CallProcedure", "AddInteger", "Return"}, "11\n"},
        {"ArrayAppendAndSum", {"Append", "Ubound", "Index", "IntegerToDouble", "AddDouble"}, "55\n"},
        {"StringAppend", {"AppendString", "ForNextInteger"}, "10\n"},
    };
    for (const Expected &row : table) {
        SCOPED_TRACE(row.program);
        const bench::ScriptProgram *program = nullptr;
        for (const bench::ScriptProgram &p : bench::kScriptPrograms)
            if (std::string(p.name) == row.program) program = &p;
        ASSERT_NE(program, nullptr);
        Outcome o = Run(WithSize(program->host, 10), "--disassemble");
        ASSERT_EQ(o.status, 0) << o.err;
        std::istringstream lines(o.out);
        std::vector<std::string> ops;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string pc, op;
            if (fields >> pc >> op && std::isdigit(static_cast<unsigned char>(pc[0]))) ops.push_back(op);
        }
        for (const char *general : kGeneral)
            EXPECT_EQ(std::count(ops.begin(), ops.end(), general), 0) << general << " in\n" << o.out;
        for (const char *op : row.instructions)
            EXPECT_NE(std::find(ops.begin(), ops.end(), op), ops.end()) << op << " missing in\n" << o.out;
        // And it runs, giving the number its work gives at that size.
        Outcome ran = Run(WithSize(program->host, 10));
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.out, row.printed);
    }
}

// Each case computed twice: in a Dim or an If, which compile to typed instructions, and in a
// Const, whose value is evaluated from its parsed form by the general rules. The two halves of
// every printed line must agree.
TEST_F(CompactForm, TypedInstructionsGiveWhatTheGeneralRulesGive) {
    const std::vector<std::string> integers = {"7", "-7", "3", "-3", "1", "-1", "2147483647", "-2147483647 - 1", "46341"};
    const std::vector<std::string> doubles = {"2.5", "-0.5", "1e308", "0.0 / 0.0", "1.0 / 0.0"};
    const std::vector<std::string> arithmetic = {"+", "-", "*", "\\", "Mod", "/"};
    const std::vector<std::string> comparisons = {"=", "<>", "<", ">", "<=", ">="};
    std::string script;
    int n = 0;
    auto pair = [&](const std::string &ta, const std::string &a, const std::string &tb, const std::string &b) {
        for (const std::string &op : arithmetic) {
            bool real = ta == "Double" || tb == "Double";
            if (real && (op == "\\" || op == "Mod")) continue;  // an Int64 for large Doubles: no typed rule
            if (!real && (op == "\\" || op == "Mod") && b == "0") continue;
            std::string result = real || op == "/" ? "Double" : "Integer";
            std::string k = std::to_string(++n);
            script += "Dim a" + k + " As " + ta + " = " + a + "\nDim b" + k + " As " + tb + " = " + b + "\n";
            script += "Dim t" + k + " As " + result + " = a" + k + " " + op + " b" + k + "\n";
            script += "Const g" + k + " = a" + k + " " + op + " b" + k + "\n";
            script += "Print \"" + ta + " " + a + " " + op + " " + tb + " " + b + ": \" + Str(t" + k + ") + \" | \" + Str(g" + k + ")\n";
        }
        for (const std::string &op : comparisons) {
            std::string k = std::to_string(++n);
            script += "Dim a" + k + " As " + ta + " = " + a + "\nDim b" + k + " As " + tb + " = " + b + "\n";
            script += "Dim t" + k + " As String = \"False\"\nIf a" + k + " " + op + " b" + k + " Then t" + k + " = \"True\"\n";
            script += "Const g" + k + " = a" + k + " " + op + " b" + k + "\n";
            script += "Print \"" + ta + " " + a + " " + op + " " + tb + " " + b + ": \" + t" + k + " + \" | \" + Str(g" + k + ")\n";
        }
    };
    for (const std::string &a : integers)
        for (const std::string &b : integers) pair("Integer", a, "Integer", b);
    for (const std::string &a : doubles) {
        for (const std::string &b : doubles) pair("Double", a, "Double", b);
        pair("Double", a, "Integer", "-3");
        pair("Integer", "2147483647", "Double", a);
    }
    for (const std::string &a : integers) {  // the unary operators
        std::string k = std::to_string(++n);
        script += "Dim a" + k + " As Integer = " + a + "\nDim t" + k + " As Integer = -a" + k + "\nConst g" + k + " = -a" + k + "\n";
        script += "Print \"-" + a + ": \" + Str(t" + k + ") + \" | \" + Str(g" + k + ")\n";
        script += "Dim u" + k + " As Integer = Not a" + k + "\nConst h" + k + " = Not a" + k + "\n";
        script += "Print \"Not " + a + ": \" + Str(u" + k + ") + \" | \" + Str(h" + k + ")\n";
    }
    Outcome o = Run(script);
    ASSERT_EQ(o.status, 0) << o.err.substr(0, 2000);
    std::istringstream lines(o.out);
    int checked = 0;
    for (std::string line; std::getline(lines, line); ++checked) {
        size_t colon = line.rfind(": "), bar = line.find(" | ", colon);
        ASSERT_NE(bar, std::string::npos) << line;
        EXPECT_EQ(line.substr(colon + 2, bar - colon - 2), line.substr(bar + 3)) << line;
    }
    EXPECT_EQ(checked, n + static_cast<int>(integers.size()));
    // Both halves follow the host's rules, not merely each other.
    for (const char *known : {"Integer 2147483647 + Integer 1: -2147483648 | -2147483648\n",
                              "Integer -2147483647 - 1 \\ Integer -1: -2147483648 | -2147483648\n",
                              "Integer -7 Mod Integer 3: -1 | -1\n", "Integer 46341 * Integer 46341: -2147479015 | -2147479015\n",
                              "Double 0.0 / 0.0 = Double 0.0 / 0.0: True | True\n",
                              "Double 0.0 / 0.0 < Double 2.5: False | False\n",
                              "Double 0.0 / 0.0 <= Double 2.5: True | True\n", "Not 7: -8 | -8\n"})
        EXPECT_NE(o.out.find(known), std::string::npos) << known;
}

TEST_F(CompactForm, TypedAndGeneralLoopsAndDivisionsEndAlike) {
    std::vector<Case> cases = {
        {"an Integer counter stops at the end of the range rather than wrap, with a constant Step and without",
         "Dim s As Integer = 1\n" "Dim count As Integer\n"
         "For i As Integer = 2147483645 To 2147483647\n" "  count = count + 1\n" "Next\n"
         "For i As Integer = 2147483645 To 2147483647 Step s\n" "  count = count + 1\n" "Next\n"
         "For i As Integer = -2147483646 To -2147483647 - 1 Step -1\n" "  count = count + 1\n" "Next\n"
         "Dim down As Integer = -1\n"
         "For i As Integer = -2147483646 To -2147483647 - 1 Step down\n" "  count = count + 1\n" "Next\n"
         "Print count\n",
         0, "12\n"},
        {"a loop whose end is behind its start runs no round, both ways",
         "Dim s As Integer = 2\n" "Dim count As Integer\n"
         "For i As Integer = 5 To 4\n" "  count = count + 1\n" "Next\n"
         "For i As Integer = 5 To 4 Step s\n" "  count = count + 1\n" "Next\n"
         "For i As Integer = 4 To 5 Step -2\n" "  count = count + 1\n" "Next\n"
         "Print count\n",
         0, "0\n"},
        {"the body may change the counter and the end it was given",
         "Dim last As Integer = 10\n" "Dim rounds As Integer\n"
         "For i As Integer = 1 To last\n" "  last = 2\n" "  i = i + 1\n" "  rounds = rounds + 1\n" "Next\n"
         "Print rounds\n",
         0, "5\n"},
        {"Mod by a zero variable fails at the operation",
         "Dim a As Integer = 5\n" "Dim b As Integer\n" "Dim c As Integer = a Mod b\n",
         1, "", 3, 22, "division by zero"},
        {"\\ by zero fails at the operation in a loop",
         "Dim a As Integer = 5\n" "For i As Integer = 2 To 0 Step -1\n" "  a = a \\ i\n" "Next\n",
         1, "", 3, 9, "division by zero"},
    };
    Expect(cases);
}

// An array's name holds an array, never one of its elements: where its elements are numbers,
// every use of the name itself still goes by the general rules and gets their answer.
TEST_F(CompactForm, AnArrayOfNumbersIsNoNumberItself) {
    const std::string dim = "Dim a() As Integer\n" "a.Append 1\n" "Dim b() As Integer\n";
    std::vector<Case> cases = {
        {"printed in arithmetic", dim + "Print a + 1\n", 1, "", 4, 9, "\"+\" cannot combine Array(1) and Integer 1"},
        {"stored from arithmetic", dim + "Dim x As Integer\n" "x = a + 1\n", 1, "", 5, 7,
         "\"+\" cannot combine Array(1) and Integer 1"},
        {"into a Double", dim + "Dim d As Double = a * 2\n", 1, "", 4, 21, "\"*\" cannot combine Array(1) and Integer 2"},
        {"a built-in function's number", dim + "Print Abs(a)\n", 1, "", 4, 10, "Abs needs a number, found Array(1)"},
        {"a For's end", dim + "For i As Integer = 1 To a\n" "Next\n", 1, "", 4, 25,
         "For needs a number after To, found Array(1)"},
        {"compared with an array", dim + "If a = b Then Print \"same\"\n", 1, "", 4, 6,
         "\"=\" cannot combine Array(1) and Array(0)"},
        {"compared with a number", dim + "If a < 2.5 Then Print \"less\"\n", 1, "", 4, 6,
         "\"<\" cannot combine Array(1) and Double 2.5"},
        {"Not", dim + "If Not a Then Print \"not\"\n", 1, "", 4, 4, "Not needs a Boolean or an integer, found Array(1)"},
        {"a Select Case subject", dim + "Select Case a\n" "Case 1\n" "End Select\n", 1, "", 5, 6,
         "Case Integer 1 cannot be compared with the Select Case subject, an array"},
        {"its elements still are numbers", dim + "a.Append 2\n" "Print a(0) + a(1) * 2\n", 0, "5\n"},
    };
    Expect(cases);
}

// An array variable's elements are of its declared kind: an array of other elements is refused,
// so that reading an element never meets a kind it was not declared with.
TEST_F(CompactForm, AnArrayVariableTakesOnlyArraysOfItsElements) {
    std::vector<Case> cases = {
        {"Double() into Integer()",
         "Dim a() As Integer\n" "Dim b() As Double\n" "b.Append 1.5\n" "a = b\n" "Print a(0) + 1\n",
         1, "", 4, 5, "type mismatch: \"a\" is Integer(), cannot take an array of Double"},
        {"String() into Integer() in a Dim",
         "Dim b() As String\n" "b.Append \"hello\"\n" "Dim a() As Integer = b\n" "Print a(0) * 2\n",
         1, "", 3, 22, "type mismatch: \"a\" is Integer(), cannot take an array of String"},
        {"an array of its own elements is taken",
         "Dim a() As Integer\n" "Dim b() As Integer\n" "b.Append 4\n" "a = b\n" "Print a(0) + 1\n", 0, "5\n"},
    };
    Expect(cases);
}

// What a test or a loop's bounds needed only to be computed is let go of before the body runs
// and before a jump skips it, whichever way the test goes; the value kept (a Select's subject,
// a For Each's array) is let go of once the statement ends.
TEST_F(CompactForm, TemporariesOfATestGoBeforeItsBodyOrItsJump) {
    const std::string mk = "Function Mk(m As String) As RuntimeException\n" "  Dim e As New RuntimeException\n"
                           "  e.Message = m\n" "  Return e\n" "End Function\n";
    std::vector<Case> cases = {
        {"an If whose numeric comparison is false, and one that is true",
         mk + "If Len(Mk(\"w\").Message) > 5 Then Print \"long\"\n" "Print HostObjectCount\n"
              "If Len(Mk(\"w\").Message) < 5 Then Print HostObjectCount\n",
         0, "0\n0\n"},
        {"a While whose Double comparison holds twice, then ends the loop",
         mk + "Dim n As Integer\n" "While Len(Mk(\"abc\").Message) / 2 > n\n" "  Print HostObjectCount\n" "  n = n + 1\n"
              "Wend\n" "Print HostObjectCount\n",
         0, "0\n0\n0\n"},
        {"an object compared in an If that is false",
         mk + "Dim x As RuntimeException\n" "If Mk(\"w\") Is x Then Print \"same\"\n" "Print HostObjectCount\n", 0, "0\n"},
        {"a Case on an Integer that fails, and one that holds",
         mk + "Select Case 2\n" "Case Len(Mk(\"abc\").Message)\n" "  Print \"three\"\n"
              "Case Len(Mk(\"ab\").Message)\n" "  Print HostObjectCount\n" "End Select\n" "Print HostObjectCount\n",
         0, "0\n0\n"},
        {"a Case on a String that fails lets go of its value and what made it; the subject stays",
         mk + "Dim before As Integer = HostStringCount\n" "Select Case \"zz\"\n" "Case Mk(\"a\").Message + \"b\"\n"
              "  Print \"ab\"\n" "Case Else\n" "  Dim k As Integer = HostStringCount - before\n" "  Print Str(HostObjectCount) + \" \" + Str(k)\n" "End Select\n"
              "Dim k As Integer = HostStringCount - before\n" "Print Str(HostObjectCount) + \" \" + Str(k)\n",
         0, "0 1\n0 0\n"},
        {"a Case on an object that fails",
         mk + "Dim x As RuntimeException\n" "Select Case True\n" "Case Mk(\"q\") Is x\n" "  Print \"same\"\n"
              "Case Else\n" "  Print HostObjectCount\n" "End Select\n",
         0, "0\n"},
        {"a Select's subject: what made it goes before the Cases, the subject at the end",
         mk + "Dim before As Integer = HostStringCount\n" "Select Case Mk(\"ab\").Message\n" "Case \"ab\"\n"
              "  Dim k As Integer = HostStringCount - before\n" "  Print Str(HostObjectCount) + \" \" + Str(k)\n" "End Select\n"
              "Dim k As Integer = HostStringCount - before\n" "Print Str(HostObjectCount) + \" \" + Str(k)\n",
         0, "0 1\n0 0\n"},
        {"a For's end and Step, typed and general",
         mk + "For i As Integer = 1 To Len(Mk(\"ab\").Message)\n" "  Print HostObjectCount\n" "Next\n"
              "For d As Double = 1 To Len(Mk(\"ab\").Message) Step Len(Mk(\"x\").Message)\n"
              "  Print HostObjectCount\n" "Next\n",
         0, "0\n0\n0\n0\n"},
        {"a For Each's array: what made it goes before the rounds",
         mk + "For Each p As String In Split(Mk(\"a b\").Message)\n" "  Print p + Str(HostObjectCount)\n" "Next\n"
              "Dim k As Integer = HostStringCount\n" "Print Str(HostObjectCount) + \" \" + Str(k)\n",
         0, "a0\nb0\n0 0\n"},
    };
    Expect(cases);
}

TEST_F(CompactForm, CallsRecursionAndByRefGoThroughTheFrames) {
    std::vector<Case> cases = {
        {"recursion with locals of its own at each depth",
         "Function Fib(n As Integer) As Integer\n" "  If n < 2 Then Return n\n" "  Dim a As Integer = Fib(n - 1)\n"
         "  Dim b As Integer = Fib(n - 2)\n" "  Return a + b\n" "End Function\n" "Print Fib(20)\n",
         0, "6765\n"},
        {"ByRef through two calls, and the caller's variable read after",
         "Sub Bump(ByRef x As Integer, by As Integer)\n" "  x = x + by\n" "End Sub\n"
         "Sub Twice(ByRef y As Integer)\n" "  Bump y, 1\n" "  Bump y, y\n" "End Sub\n"
         "Dim v As Integer = 3\n" "Twice v\n" "Print v\n",
         0, "8\n"},
        {"a ByRef argument written by a later argument's call is read at its turn",
         "Function SetTo(ByRef x As Integer, v As Integer) As Integer\n" "  x = v\n" "  Return v\n" "End Function\n"
         "Function Pair(a As Integer, b As Integer) As String\n" "  Return Str(a) + \",\" + Str(b)\n" "End Function\n"
         "Dim k As Integer = 1\n" "Print Pair(k, SetTo(k, 5))\n" "Print k + SetTo(k, 9)\n",
         0, "1,5\n14\n"},
        {"ByRef Strings and Doubles keep their kinds, recursion counting down",
         "Sub Grow(ByRef s As String, ByRef d As Double, n As Integer)\n" "  If n = 0 Then Exit Sub\n"
         "  s = s + Str(n)\n" "  d = d / 2\n" "  Grow s, d, n - 1\n" "End Sub\n"
         "Dim s As String\n" "Dim d As Double = 1\n" "Grow s, d, 4\n" "Print s + \" \" + Str(d)\n",
         0, "4321 0.0625\n"},
        {"a deep recursion gives back every string it made",
         "Function Down(n As Integer, s As String) As Integer\n" "  If n = 0 Then Return Len(s)\n"
         "  Return Down(n - 1, s + \"x\")\n" "End Function\n"
         "Dim before As Integer = HostStringCount\n" "Print Down(500, \"\")\n" "Print HostStringCount - before\n",
         0, "500\n0\n"},
    };
    Expect(cases);
}

// A call with no ByRef parameter binds its arguments straight from the caller's registers and
// writes the result straight into the caller's: each still converts by the declared types, and a
// result nobody takes, or a string passed along, is given back.
TEST_F(CompactForm, ACallFromRegistersConvertsAndGivesBackAsEveryCallDoes) {
    const std::string procedures =
        "Function Half(x As Double) As Double\n" "  Return x / 2\n" "End Function\n"
        "Function Whole(x As Integer) As Double\n" "  Return x\n" "End Function\n"
        "Function Make(n As Integer) As String\n" "  Return \"item \" + Str(n)\n" "End Function\n"
        "Function Count(s As String, n As Integer) As Integer\n" "  Return Len(s) + n\n" "End Function\n"
        "Function NoReturn(n As Integer) As Integer\n" "  If n > 0 Then Return n\n" "End Function\n";
    std::vector<Case> cases = {
        {"an Integer argument to a Double parameter, an Integer result of a Double Function",
         procedures + "Print Half(3)\n" "Print Whole(2) / 4\n", 0, "1.5\n0.5\n"},
        {"a String result dropped and one passed along give back their strings",
         procedures + "Dim before As Integer = HostStringCount\n" "For i As Integer = 1 To 3\n" "  Make(i)\n"
                      "  Print Count(Make(i), i)\n" "Next\n" "Print HostStringCount - before\n",
         0, "7\n8\n9\n0\n"},
        {"a Return's value outlives the calls its Finally makes, by registers or ByRef; the Finally's own Return wins",
         "Function Two() As Integer\n" "  Return 2\n" "End Function\n"
         "Function Set(ByRef v As Integer) As Integer\n" "  v = 4\n" "  Return v\n" "End Function\n"
         "Function One() As Integer\n" "  Dim k As Integer\n" "  Try\n" "    Return 1\n" "  Finally\n"
         "    k = Two() + Set(k)\n" "  End Try\n" "End Function\n"
         "Function Three() As Integer\n" "  Try\n" "    Return 1\n" "  Finally\n" "    Return Two() + 1\n"
         "  End Try\n" "End Function\n"
         "Print One()\n" "Print Three()\n",
         0, "1\n3\n"},
        {"a Function that ends without Return gives its type's default, into a register that held a number",
         procedures + "Dim r As Integer = 7\n" "r = NoReturn(0)\n" "Print r\n" "Print NoReturn(4)\n", 0, "0\n4\n"},
    };
    Expect(cases);
}

// A Return leaves through the Finally with its value, whatever the Finally calls on the way.
TEST_F(CompactForm, AReturnsValueOutlivesTheCallsOfItsFinally) {
    const std::string g = "Function G() As Integer\n" "  Return 7\n" "End Function\n"
                          "Function Name() As String\n" "  Return \"named\"\n" "End Function\n"
                          "Function Made() As RuntimeException\n" "  Return New RuntimeException\n" "End Function\n";
    std::vector<Case> cases = {
        {"an Integer, the Finally storing a Function's result",
         g + "Function F() As Integer\n" "  Try\n" "    Return 1\n" "  Finally\n" "    Dim t As Integer = G()\n"
             "  End Try\n" "End Function\n" "Print F()\n",
         0, "1\n"},
        {"a String, the Finally printing a Function's result",
         g + "Function H() As String\n" "  Try\n" "    Return \"body\"\n" "  Finally\n" "    Print Name() + Str(G())\n"
             "  End Try\n" "End Function\n" "Print H()\n" "Print HostStringCount\n",
         0, "named7\nbody\n0\n"},
        {"an object returned from a Catch, the Finally making and dropping another",
         g + "Function M() As RuntimeException\n" "  Dim kept As New RuntimeException\n" "  kept.Message = \"kept\"\n"
             "  Try\n" "    Raise New RuntimeException\n" "  Catch\n" "    Return kept\n" "  Finally\n"
             "    Dim other As RuntimeException = Made()\n" "  End Try\n" "End Function\n"
             "Print M().Message\n" "Print HostObjectCount\n",
         0, "kept\n0\n"},
        {"through two Trys, each Finally calling",
         g + "Function T() As Integer\n" "  Try\n" "    Try\n" "      Return 5\n" "    Finally\n" "      G\n"
             "    End Try\n" "  Finally\n" "    G\n" "  End Try\n" "End Function\n" "Print T()\n",
         0, "5\n"},
    };
    Expect(cases);
}

// A Return, Exit or Continue in a Finally leaves the Try by its own way, as one in the body does;
// an exception on its way out of the Try is dropped, and everything it held let go of.
TEST_F(CompactForm, AJumpOutOfAFinallyLeavesTheTryItsOwnWay) {
    std::vector<Case> cases = {
        {"a Return in the Finally ends the Function with its value",
         "Function F() As Integer\n" "  Try\n" "    Print \"body\"\n" "  Finally\n" "    Return 5\n" "  End Try\n"
         "  Print \"never\"\n" "  Return 3\n" "End Function\n" "Print F()\n",
         0, "body\n5\n"},
        {"the Finally's Return replaces the body's",
         "Function F() As String\n" "  Try\n" "    Return \"body\"\n" "  Finally\n" "    Return \"finally\"\n"
         "  End Try\n" "End Function\n" "Print F()\n",
         0, "finally\n"},
        {"a Return in the Finally drops an exception no Catch took",
         "Function F() As Integer\n" "  Dim held As New RuntimeException\n" "  Try\n" "    Raise New RuntimeException\n"
         "  Finally\n" "    Return 4\n" "  End Try\n" "End Function\n" "Print F()\n" "Print HostObjectCount\n",
         0, "4\n0\n"},
        {"Exit Sub in the Finally drops an exception a Catch raised",
         "Sub S()\n" "  Try\n" "    Raise New RuntimeException\n" "  Catch e As RuntimeException\n"
         "    Raise New OutOfBoundsException\n" "  Finally\n" "    Exit Sub\n" "  End Try\n" "  Print \"never\"\n"
         "End Sub\n" "S\n" "Print \"after \" + Str(HostObjectCount)\n",
         0, "after 0\n"},
        {"Exit For and Continue For in a Finally, through a Try around it",
         "Dim rounds As String\n" "For i As Integer = 1 To 5\n" "  Try\n" "    Try\n" "      Dim kept As New RuntimeException\n"
         "      rounds = rounds + Str(i)\n" "    Finally\n" "      If i = 2 Then Continue For\n" "      If i = 3 Then Exit For\n"
         "    End Try\n" "    rounds = rounds + \".\"\n" "  Finally\n" "    rounds = rounds + \"f\"\n" "  End Try\n" "Next\n"
         "Print rounds + \" \" + Str(HostObjectCount)\n",
         0, "1.f2f3f 0\n"},
    };
    Expect(cases);
}

TEST_F(CompactForm, ExceptionsLeaveLoopsAndCallsLettingGoOfEverything) {
    std::vector<Case> cases = {
        {"raised deep inside loops and calls, caught outside them",
         "Function Deep(n As Integer) As Integer\n" "  Dim held As New RuntimeException\n" "  Dim text As String = \"level \" + Str(n)\n"
         "  For i As Integer = 1 To 3\n" "    Dim inner As New RuntimeException\n" "    While i > 0\n"
         "      If n = 0 Then\n" "        Dim e As New RuntimeException\n" "        e.Message = text\n" "        Raise e\n"
         "      End If\n" "      Return Deep(n - 1) + 1\n" "    Wend\n" "  Next\n" "End Function\n"
         "For round As Integer = 1 To 3\n" "  Try\n" "    Print Deep(50)\n" "  Catch err As RuntimeException\n"
         "    Print err.Message + \", objects \" + Str(HostObjectCount)\n" "  End Try\n" "Next\n"
         "Dim objects As Integer = HostObjectCount\n" "Dim strings As Integer = HostStringCount\n"
         "Print \"after: objects \" + Str(objects) + \", strings \" + Str(strings)\n",
         0, "level 0, objects 1\n" "level 0, objects 1\n" "level 0, objects 1\n" "after: objects 0, strings 0\n"},
        {"Exit and Continue out of a Try run its Finally and let go of its variables",
         "Dim runs As Integer\n" "For i As Integer = 1 To 5\n" "  Try\n" "    Dim kept As New RuntimeException\n"
         "    If i = 2 Then Continue For\n" "    If i = 4 Then Exit For\n" "    Print \"body \" + Str(i)\n"
         "  Finally\n" "    runs = runs + 1\n" "  End Try\n" "Next\n"
         "Print \"finally \" + Str(runs) + \" times, objects \" + Str(HostObjectCount)\n",
         0, "body 1\n" "body 3\n" "finally 4 times, objects 0\n"},
        {"an uncaught exception from a loop inside a call names the statement that raised it",
         "Function Sum(n As Integer) As Integer\n" "  Dim a() As Integer\n" "  a.Append 1\n" "  Dim total As Integer\n"
         "  For i As Integer = 0 To n\n" "    total = total + a(i)\n" "  Next\n" "  Return total\n" "End Function\n"
         "Print Sum(3)\n",
         1, "", 6, 5, "uncaught exception OutOfBoundsException: index 1 is outside a(0 to 0)"},
    };
    Expect(cases);
}

}  // namespace
