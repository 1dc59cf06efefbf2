// The prompt's session: lines in, statements run as they close, variables kept between them,
// errors reported with the session's line numbers, and what fails leaves nothing declared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Checker.h"
#include "Interpreter.h"
#include "Parser.h"
#include "ReplSession.h"
#include "ReplTestSupport.h"
#include "tkvhost/Host.h"

namespace {

using tkvscript::ReplSession;
using Outcome = tkvscript::ReplSession::Outcome;

class ReplSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tkvtest::LoadBundlesOnce(); }

    host::Host &host = host::Host::Instance();
    tkvtest::CapturedStream out, err;
    ReplSession session{host, out.File(), err.File(), "repl"};

    // Feeds the lines in turn, expecting each outcome.
    void Type(const std::vector<std::pair<std::string, Outcome>> &lines) {
        for (const auto &[line, outcome] : lines) EXPECT_EQ(session.Feed(line), outcome) << line;
    }
};

TEST_F(ReplSessionTest, VariablesStayAndABlockRunsWhenItCloses) {
    Type({{"Dim n As Integer = 2", Outcome::Ran},
          {"For i As Integer = 1 To 3", Outcome::Waiting},
          {"  n = n * 2", Outcome::Waiting},
          {"  If i = 2 Then", Outcome::Waiting},
          {"    Print \"second\"", Outcome::Waiting},
          {"  End If", Outcome::Waiting}});
    EXPECT_TRUE(session.Waiting());
    EXPECT_EQ(out.Take(), "");  // nothing of the loop has run yet
    Type({{"Next", Outcome::Ran}, {"Print n", Outcome::Ran}});
    EXPECT_FALSE(session.Waiting());
    EXPECT_EQ(out.Take(), "second\n16\n");
    EXPECT_EQ(err.Take(), "");
}

TEST_F(ReplSessionTest, EmptyLinesAndCommentsRunNothing) {
    Type({{"", Outcome::Ran}, {"   ", Outcome::Ran}, {"' a remark", Outcome::Ran}, {"Print 1 ' shown", Outcome::Ran}});
    EXPECT_EQ(out.Take(), "1\n");
}

TEST_F(ReplSessionTest, ErrorsNameTheLineOfTheSessionAndThePromptGoesOn) {
    Type({{"Dim kept As Integer = 7", Outcome::Ran},
          {"If kept > 1 Then", Outcome::Waiting},
          {"  Print kept", Outcome::Waiting},
          {"End If", Outcome::Ran},
          {"Print kep", Outcome::Failed},
          {"Print kept + \"a\"", Outcome::Failed},
          {"Raise New NilObjectException", Outcome::Failed},
          {"Print (", Outcome::Failed},
          {"Print kept * 2", Outcome::Ran}});
    EXPECT_EQ(out.Take(), "7\n14\n");
    std::string errors = err.Take();
    EXPECT_NE(errors.find("repl:5:7: error: unknown name \"kep\"; did you mean \"kept\"?\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("repl:6:"), std::string::npos) << errors;
    EXPECT_NE(errors.find("repl:7:1: error: uncaught exception NilObjectException\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("repl:8:"), std::string::npos) << errors;
}

TEST_F(ReplSessionTest, ALineThatFailsDeclaresNothing) {
    // Refused by the check before running, and failing while it runs: either way the name is free.
    Type({{"Dim s As String = 5", Outcome::Failed},
          {"Dim s As Integer = 5", Outcome::Ran},
          {"Dim f As FolderItem = CreateFolder(\"/proc/no/such/folder\")", Outcome::Failed},
          {"Dim f As Integer = s + 1", Outcome::Ran},
          {"Print f", Outcome::Ran}});
    EXPECT_EQ(out.Take(), "6\n");
    std::vector<std::string> names;
    for (const auto &v : session.Variables()) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"s", "f"}));
}

TEST_F(ReplSessionTest, ContinuedLinesWaitForTheRest) {
    Type({{"Dim total As Integer = 1 + _", Outcome::Waiting}, {"  2 + _  ", Outcome::Waiting}, {"  3", Outcome::Ran},
          {"Print total", Outcome::Ran}});
    EXPECT_EQ(out.Take(), "6\n");
}

TEST(ContinuesOnNextLine, OnlyASpaceAndAnUnderscoreAtTheEnd) {
    struct Case {
        const char *line;
        bool continues;
    };
    for (Case c : {Case{"x = 1 + _", true}, {"x = 1 +\t_", true}, {"x = 1 + _   ", true}, {"x = 1 + _\r", true},
                   {"x = my_", false}, {"_", false}, {"x = 1", false}, {"", false}, {"Print \"_\"", false}})
        EXPECT_EQ(tkvscript::ContinuesOnNextLine(c.line), c.continues) << c.line;
}

TEST_F(ReplSessionTest, TheEndOfTheInputInsideABlockIsAnError) {
    Type({{"While True", Outcome::Waiting}, {"  Print \"never\"", Outcome::Waiting}});
    EXPECT_FALSE(session.Finish());
    EXPECT_EQ(out.Take(), "");
    EXPECT_EQ(err.Take(), "repl:1:1: error: While without Wend at the end of the input; the block did not run\n");
    EXPECT_FALSE(session.Waiting());
}

TEST_F(ReplSessionTest, ALineContinuedIntoTheEndOfTheInputRuns) {
    Type({{"Print 4 _", Outcome::Waiting}});
    EXPECT_TRUE(session.Finish());
    EXPECT_EQ(out.Take(), "4\n");
}

TEST_F(ReplSessionTest, TheSessionGivesBackItsObjectsWhenItEnds) {
    int32_t views = host.LiveObjects("NSViewTKV"), strings = host.LiveStrings();
    {
        tkvtest::CapturedStream localOut, localErr;
        ReplSession local(host, localOut.File(), localErr.File(), "repl");
        EXPECT_EQ(local.Feed("Dim v As New NSViewTKV(0, 0, 100, 50)"), Outcome::Ran);
        EXPECT_EQ(local.Feed("Dim title As String = \"kept\""), Outcome::Ran);
        EXPECT_EQ(local.Feed("Print v.frame.width"), Outcome::Ran);
        EXPECT_EQ(localOut.Take(), "100\n");
        EXPECT_EQ(host.LiveObjects("NSViewTKV"), views + 1);
    }
    EXPECT_EQ(host.LiveObjects("NSViewTKV"), views);
    EXPECT_EQ(host.LiveStrings(), strings);
}

// The interpreter's and the checker's session scopes, below the prompt: statements that fail
// give back the variables they declared, and keep the earlier ones.
TEST(InterpreterSession, FailingStatementsReleaseTheirVariablesAndKeepTheEarlierOnes) {
    tkvtest::LoadBundlesOnce();
    host::Host &host = host::Host::Instance();
    tkvtest::CapturedStream out;
    tkvscript::Interpreter interpreter(host, out.File());
    tkvscript::SessionChecker checker(host);
    int32_t views = host.LiveObjects("NSViewTKV");

    tkvscript::Script first = tkvscript::ParseScript("Dim a As Integer = 1\n");
    checker.Check(first);
    interpreter.RunInSession(first);

    tkvscript::Script failing =
        tkvscript::ParseScript("Dim v As New NSViewTKV(0, 0, 10, 10)\nDim b As Integer = a\nRaise New RuntimeException\n", 2);
    checker.Check(failing);
    EXPECT_THROW(interpreter.RunInSession(failing), host::ScriptException);
    checker.ForgetLastGroup();
    EXPECT_EQ(host.LiveObjects("NSViewTKV"), views);
    ASSERT_EQ(interpreter.SessionVariables().size(), 1u);
    EXPECT_EQ(interpreter.SessionVariables()[0].name, "a");

    tkvscript::Script again = tkvscript::ParseScript("Dim v As Integer = a + 1\nDim b As Integer = v\nPrint b\n", 5);
    EXPECT_NO_THROW(checker.Check(again));
    EXPECT_NO_THROW(interpreter.RunInSession(again));
    EXPECT_EQ(out.Take(), "2\n");

    // A group the check refuses declares nothing either: "c" stays free after it.
    tkvscript::Script refused = tkvscript::ParseScript("Dim c As Integer = 1\nPrint nosuch\n", 8);
    EXPECT_THROW(checker.Check(refused), tkvscript::ScriptError);
    EXPECT_NO_THROW(checker.Check(tkvscript::ParseScript("Dim c As Integer = 2\n", 10)));
}

TEST(ParseScript, LinesCountFromTheFirstLineGivenAndAnOpenBlockIsUnclosed) {
    try {
        tkvscript::ParseScript("Print 1\nPrint )\n", 40);
        FAIL() << "no error";
    } catch (const tkvscript::UnclosedBlockError &) {
        FAIL() << "a syntax error is no open block";
    } catch (const tkvscript::ScriptError &e) {
        EXPECT_EQ(e.where().line, 41);
        EXPECT_EQ(e.where().column, 7);
    }
    for (const char *open : {"If True Then\n", "For i As Integer = 1 To 2\n", "While False\n", "Try\n",
                             "Try\nCatch\n", "If True Then\nElse\n", "For i As Integer = 1 To 2\nIf True Then\nEnd If\n"}) {
        EXPECT_THROW(tkvscript::ParseScript(open, 3), tkvscript::UnclosedBlockError) << open;
    }
    // A closer that skips an open block cannot be mended by more lines.
    try {
        tkvscript::ParseScript("For i As Integer = 1 To 2\nIf True Then\nNext\n");
        FAIL() << "no error";
    } catch (const tkvscript::UnclosedBlockError &) {
        FAIL() << "Next closed the For: the If can no longer be closed";
    } catch (const tkvscript::ScriptError &e) {
        EXPECT_STREQ(e.what(), "If without End If");
    }
}

}  // namespace

// A procedure typed at the prompt stays for the lines after it, as variables do; a handler bound
// there runs when the line that posted the input ends, that line being one event of the loop.
TEST_F(ReplSessionTest, ProceduresStayAndPostedInputIsDispatchedAtTheEndOfItsLine) {
    Type({{"Function Twice(n As Integer) As Integer", Outcome::Waiting},
          {"  Return 2 * n", Outcome::Waiting},
          {"End Function", Outcome::Ran},
          {"Print Twice(21)", Outcome::Ran},
          {"Dim w As New Window(0, 0, 100, 100)", Outcome::Ran},
          {"Sub Up(w As Window, x As Integer, y As Integer)", Outcome::Waiting},
          {"  Print \"MouseUp at \" + Str(x) + \",\" + Str(y)", Outcome::Waiting},
          {"End Sub", Outcome::Ran},
          {"AddHandler w.MouseUp, AddressOf Up", Outcome::Ran},
          {"Input.Click(w, 7, 9)", Outcome::Ran},
          {"Print \"next line\"", Outcome::Ran}});
    EXPECT_EQ(out.Take(), "42\nMouseUp at 7,9\nnext line\n");
    Type({{"Sub Twice()", Outcome::Waiting}, {"End Sub", Outcome::Failed}});
    EXPECT_NE(err.Take().find("\"Twice\" is already declared"), std::string::npos);
}
