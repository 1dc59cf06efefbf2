// The names the prompt completes, from the registry of the loaded bundles and the session's
// variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ReplCompletion.h"
#include "ReplSession.h"
#include "ReplTestSupport.h"
#include "tkvhost/Host.h"

namespace {

using Names = std::vector<std::string>;

class ReplCompletionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tkvtest::LoadBundlesOnce(); }

    void SetUp() override {
        for (const char *line : {"Dim view As New NSViewTKV(0, 0, 100, 50)", "Dim counts() As Integer",
                                 "Dim countDown As Integer", "Dim plain As Variant"})
            ASSERT_EQ(session.Feed(line), tkvscript::ReplSession::Outcome::Ran) << line << ": " << err.Take();
    }

    Names Complete(const std::string &before, const std::string &word) {
        return tkvscript::CompletionsFor(host, session.Variables(), before, word);
    }
    static bool Has(const Names &names, const std::string &name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    host::Host &host = host::Host::Instance();
    tkvtest::CapturedStream out, err;
    tkvscript::ReplSession session{host, out.File(), err.File(), "repl"};
};

TEST_F(ReplCompletionTest, NarrowPrefixesGiveExactlyTheirNames) {
    struct Case {
        const char *before;
        const char *word;
        Names expected;
    };
    const Case cases[] = {
        // Classes, without regard to case, spelled as registered.
        {"Dim v As New ", "NSVi", {"NSViewTKV"}},
        {"Dim v As New ", "nsvi", {"NSViewTKV"}},
        // After As the value types join the classes; after New only classes.
        {"Dim x As ", "Int", {"Int64", "Integer"}},
        {"Dim x As New ", "Int", {}},
        // A variable of a known class: its members and its superclasses'.
        {"Print view.", "isFl", {"isFlipped"}},
        {"Print view.", "nextRes", {"nextResponder"}},
        {"x = VIEW.", "isFl", {"isFlipped"}},
        // A class: its shared methods and constants, not its instances' members.
        {"Print NSEventTKV.", "NSRightMouseU", {"NSRightMouseUp", "NSRightMouseUpMask"}},
        {"Print NSEventTKV.", "doubleCl", {"doubleClickInterval"}},
        {"Print NSViewTKV.", "isFl", {}},
        // An array's own member.
        {"counts.", "", {"Append"}},
        // What the completion cannot know: a Variant, of no declared class, a chain of members,
        // a name that is nothing.
        {"plain.", "", {}},
        {"Print view.window.", "", {}},
        {"Print nothing.", "", {}},
        // Elsewhere: variables, functions and words of the language.
        {"Print ", "countD", {"countDown"}},
        {"", "LenB", {"LenB"}},
        {"  ", "Wen", {"Wend"}},
        {"", "AddH", {"AddHandler"}},
        {"  ", "Retu", {"Return"}},
        {"", "Functio", {"Function"}},
        {"", "zzz", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Complete(c.before, c.word), c.expected) << "\"" << c.before << "\" + \"" << c.word << "\"";
}

TEST_F(ReplCompletionTest, AnEmptyWordOffersEverythingOfItsPlaceOnce) {
    Names anywhere = Complete("Print ", "");
    for (const char *name : {"view", "counts", "NSWindowTKV", "NSRectTKV", "Window", "FolderItem", "Len", "Chr", "Dim", "End"})
        EXPECT_TRUE(Has(anywhere, name)) << name;
    EXPECT_TRUE(std::is_sorted(anywhere.begin(), anywhere.end()));
    EXPECT_EQ(std::adjacent_find(anywhere.begin(), anywhere.end()), anywhere.end());

    // Every member of a view, the inherited responder members and the extensions included, and
    // nothing that belongs to the class.
    Names members = Complete("view.", "");
    for (const char *name : {"frame", "addSubview", "nextResponder", "Handle"})
        EXPECT_TRUE(Has(members, name)) << name;
    for (const char *name : {"Constructor", "NSViewFrameDidChangeNotification"}) EXPECT_FALSE(Has(members, name)) << name;
}

}  // namespace
