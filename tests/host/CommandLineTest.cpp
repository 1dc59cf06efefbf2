// tkvhost's command line as a script author meets it: help and versions, the class browser, the
// order of options, and exit statuses that tell what went wrong.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramOutcome.h"

namespace {

using hosttest::Outcome;

struct RunOptions {
    std::string stdoutPath;  // instead of capturing standard output
    uid_t user = 0;          // run as this user when not 0 (the tests run as root on CI)
};

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Runs a program and collects what it printed. Standard error is read after standard output is
// closed, so a program must not fill the error pipe first (these print little there).
Outcome RunProgram(const std::vector<std::string> &args, const RunOptions &options = {}) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        if (options.stdoutPath.empty()) dup2(out[1], STDOUT_FILENO);
        else dup2(open(options.stdoutPath.c_str(), O_WRONLY), STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]), close(out[1]), close(err[0]), close(err[1]);
        if (options.user && (setgid(options.user) != 0 || setuid(options.user) != 0)) _exit(125);
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        setenv("LSAN_OPTIONS", "print_suppressions=0:suppressions=" TKV_LSAN_SUPPRESSIONS, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]), close(err[1]);
    Outcome outcome;
    outcome.out = ReadAll(out[0]);
    outcome.err = ReadAll(err[0]);
    close(out[0]), close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.Ended(status);
    return outcome;
}

Outcome Host(std::vector<std::string> args, const RunOptions &options = {}) {
    args.insert(args.begin(), TKVHOST);
    return RunProgram(args, options);
}

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A scratch folder with scripts, removed at the end.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tkvhost-command-line-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        chmod(dir_.c_str(), 0755);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Script(const std::string &name, const std::string &text) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    std::string dir_;
};

TEST(CommandLineHelp, HelpAndVersionGoToStandardOutputAndSucceed) {
    const std::vector<std::vector<std::string>> cases = {
        {"--help"}, {"-h"}, {"help"}, {"--version"}, {"classes", "--help"}, {"help", "classes"},
        {"run", "--help"}, {"help", "run"}, {"run", "x.rbs", "--help"},
    };
    for (const auto &args : cases) {
        Outcome o = Host(args);
        std::string shown = args[0] + (args.size() > 1 ? " " + args[1] : "");
        EXPECT_EQ(o.status, 0) << shown;
        EXPECT_EQ(o.err, "") << shown;
        EXPECT_FALSE(o.out.empty()) << shown;
    }
    EXPECT_TRUE(Contains(Host({"--version"}).out, "plug-in interface version 9"));
    std::string help = Host({"--help"}).out;
    EXPECT_TRUE(Contains(help, "classes [NAME] [--json]")) << help;
    EXPECT_TRUE(Contains(help, "Exit status:")) << help;
    EXPECT_TRUE(Contains(Host({"help", "classes"}).out, "Usage: tkvhost classes [OPTIONS] [NAME]"));
    EXPECT_TRUE(Contains(Host({"help", "run"}).out, "usage: tkvhost run"));
}

TEST(CommandLineHelp, BadUsageExitsTwoWithTheReasonOnStandardError) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{}, "Usage: tkvhost"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"--frobnicate"}, "--frobnicate"},
        {{"classes", "--bogus"}, "--bogus"},
        {{"classes", "A", "B"}, "B"},
        {{"help", "nothing"}, "no command \"nothing\""},
        {{"run"}, "which script?"},
        {{"run", "a.rbs", "b.rbs"}, "one script at a time"},
        {{"run", "--plugin"}, "--plugin"},
        {{"run", "a.rbs", "--frobnicate"}, "unknown option \"--frobnicate\""},
    };
    for (const Case &c : cases) {
        Outcome o = Host(c.args);
        std::string shown = c.args.empty() ? "(nothing)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(o.status, 2) << shown;
        EXPECT_EQ(o.out, "") << shown;
        EXPECT_TRUE(Contains(o.err, c.message)) << shown << ":\n" << o.err;
    }
}

TEST(CommandLineClasses, TheListingNamesEveryClassWithItsSuperclassSiblingsIncluded) {
    Outcome o = Host({"classes"});
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char *line : {"NSViewTKV inherits NSResponderTKV", "NSExceptionTKV inherits RuntimeException",
                             "NSRectTKV", "NSWindowTKV", "extension of Window", "Label inherits Control",
                             "libTKVSiblings.so: plug-in version 9", "libTKVCocoa.so: plug-in version 9"})
        EXPECT_TRUE(Contains(o.out, line)) << line << "\n" << o.out;
    EXPECT_EQ(o.out.find("problem:"), std::string::npos) << o.out;
}

TEST(CommandLineClasses, OneClassShowsItsMembersWithTheInheritedOnesUnderTheirClass) {
    Outcome o = Host({"classes", "nsviewtkv"});  // names are case-insensitive
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string &text = o.out;
    EXPECT_EQ(text.rfind("class NSViewTKV inherits NSResponderTKV\n", 0), 0u) << text;
    // Sections in order, each member under the level that declares it.
    const char *pieces[] = {"\nConstructors (New NSViewTKV(...)):\n", "\n  Constructor(left as double, top as double",
                            "\nProperties (", "\n  frameTop as double\n", "\n  from NSResponderTKV:\n    Handle as Integer\n",
                            "\nMethods (", "\n  setFrameOrigin(", "\n  from NSResponderTKV:\n",
                            "\nShared methods, called as NSViewTKV.name (", "\nConstants, read as NSViewTKV.name (",
                            "\n  NSViewWidthSizable = 2\n", "\nEvents: none"};
    size_t from = 0;
    for (const char *piece : pieces) {
        size_t at = text.find(piece, from);
        EXPECT_NE(at, std::string::npos) << "missing or out of order: " << piece << "\n" << text;
        if (at != std::string::npos) from = at;
    }
    // A computed property is a property, read and assigned, not a method.
    EXPECT_TRUE(Contains(text, "\n  frame as NSRectTKV  (read and assign)\n")) << text;

    Outcome window = Host({"classes", "Window"});
    ASSERT_EQ(window.status, 0) << window.err;
    EXPECT_TRUE(Contains(window.out, "\n  added to Window by libTKVCocoa.so:\n    NSWindowTKV as NSWindowTKV\n")) << window.out;
    EXPECT_TRUE(Contains(window.out, "\n  Handle as Integer  (read-only)\n")) << window.out;
}

// The listing's line for a class and the class's own view count its members by the same rule:
// for every class, each kind the line names has the count of the view's own entries of it.
TEST(CommandLineClasses, TheListingCountsEachClassesMembersAsItsViewDoes) {
    Outcome listing = Host({"classes"});
    ASSERT_EQ(listing.status, 0) << listing.err;
    struct Kind {
        const char *one, *many;  // as the listing names it
        const char *section;     // the view's heading
    };
    const Kind kinds[] = {{"constructor", "constructors", "\nConstructors (New "},
                          {"property", "properties", "\nProperties ("},
                          {"method", "methods", "\nMethods ("},
                          {"shared method", "shared methods", "\nShared methods, called as "},
                          {"constant", "constants", "\nConstants, read as "}};
    // How many of a kind the listing's summary names ("3 properties, 1 method").
    auto listed = [](const std::string &summary, const Kind &kind) {
        size_t n = 0;
        for (size_t at = 0; at < summary.size();) {
            size_t end = summary.find(", ", at);
            std::string part = summary.substr(at, end == std::string::npos ? std::string::npos : end - at);
            size_t space = part.find(' ');
            std::string word = part.substr(space + 1);
            if (word == kind.one || word == kind.many) n = std::stoul(part.substr(0, space));
            at = end == std::string::npos ? summary.size() : end + 2;
        }
        return n;
    };
    // How many of a kind the view lists as the class's own.
    auto own = [](const std::string &view, const Kind &kind) -> size_t {
        size_t at = view.find(kind.section);
        if (at == std::string::npos) return 0;
        size_t line = view.find('\n', at + 1);
        std::string head = view.substr(at + 1, line - at - 1);
        if (std::string(kind.one) == "constructor") {  // one entry a line below the heading
            if (head.find("none declared") != std::string::npos || head.find(" from ") != std::string::npos) return 0;
            size_t n = 0;
            for (size_t l = line; l + 3 < view.size() && view.compare(l, 3, "\n  ") == 0; l = view.find('\n', l + 1)) ++n;
            return n;
        }
        size_t open = head.rfind(" (");
        if (open == std::string::npos || head.find(" own") == std::string::npos) return 0;
        return std::stoul(head.substr(open + 2));
    };
    size_t classes = 0;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  ", 0) != 0 || line.rfind("  extension of ", 0) == 0) continue;
        size_t nameEnd = line.find(' ', 2);
        std::string name = line.substr(2, nameEnd - 2);
        size_t gap = line.find("  ", nameEnd);
        std::string summary = line.substr(line.find_first_not_of(' ', gap));
        SCOPED_TRACE(name + ": " + summary);
        Outcome view = Host({"classes", name});
        ASSERT_EQ(view.status, 0) << view.err;
        for (const Kind &kind : kinds) EXPECT_EQ(listed(summary, kind), own(view.out, kind)) << kind.many;
        ++classes;
    }
    EXPECT_GT(classes, 20u) << listing.out;
}

TEST(CommandLineClasses, AnUnknownClassExitsOneAndNamesTheNearest) {
    Outcome o = Host({"classes", "NSViewTK"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "tkvhost classes: no class \"NSViewTK\" is registered; did you mean NSViewTKV?\n");
    Outcome far = Host({"classes", "Potato"});
    EXPECT_EQ(far.status, 1);
    EXPECT_TRUE(Contains(far.err, "no class \"Potato\" is registered (tkvhost classes lists them)")) << far.err;
}

TEST(CommandLineClasses, JsonIsValidAndKeepsTheRecordsInRegistrationOrder) {
    Outcome o = Host({"classes", "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(o.out);
    EXPECT_EQ(doc["pluginVersion"], 9);
    std::vector<std::string> names;
    for (const auto &record : doc["records"]) names.push_back(record["name"]);
    ASSERT_GE(names.size(), 7u);
    EXPECT_EQ(names[0], "NSUndoManagerTKV");
    EXPECT_EQ(names[1], "NSResponderTKV");
    EXPECT_EQ(names[2], "NSViewTKV");
    std::vector<std::string> keys;
    for (const auto &[key, value] : doc["records"][0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "name", "superclass", "dataSize", "flags", "hasConstructor",
                                              "hasDestructor", "properties", "methods", "constants", "sharedMethods"}));

    Outcome one = Host({"classes", "--json", "window"});
    ASSERT_EQ(one.status, 0) << one.err;
    nlohmann::json window = nlohmann::json::parse(one.out);
    EXPECT_EQ(window["name"], "Window");
    ASSERT_EQ(window["records"].size(), 2u);  // the host's class and the plug-in's extension of it
    EXPECT_EQ(window["records"][0]["kind"], "class");
    EXPECT_EQ(window["records"][1]["kind"], "extension");
}

TEST_F(CommandLine, OptionsComeInAnyOrder) {
    std::string script = Script("order.rbs", "Dim v As New NSViewTKV(0, 0, 10, 10)\nPrint v.frameWidth\n");
    Outcome before = Host({"run", "--trace", script});
    Outcome after = Host({"run", script, "--trace"});
    EXPECT_EQ(before.status, 0) << before.err;
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(before.out, "10\n");
    EXPECT_TRUE(Contains(before.err, "trace: ")) << before.err;
    EXPECT_EQ(before.out, after.out);
    EXPECT_EQ(before.err, after.err);
    Outcome marked = Host({"run", "--trace", "--", script});  // after "--" only the script
    EXPECT_EQ(marked.status, 0) << marked.err;
    EXPECT_EQ(marked.out, before.out);
    Outcome classes = Host({"classes", "--json", "--no-sibling"});
    Outcome reordered = Host({"classes", "--no-sibling", "--json"});
    EXPECT_EQ(classes.status, 0);
    EXPECT_EQ(classes.out, reordered.out);
}

TEST_F(CommandLine, AScriptThatCannotBeReadExitsTwoWithTheReason) {
    std::string script = Script("fine.rbs", "Print 1\n");
    struct Case {
        std::string path;
        const char *reason;
    };
    const Case cases[] = {
        {dir_, "it is a folder, not a script file"},
        {dir_ + "/missing.rbs", "No such file or directory"},
        {script + "/inside.rbs", "Not a directory"},
    };
    for (const Case &c : cases) {
        Outcome o = Host({"run", "--no-plugin", "--no-sibling", c.path});
        EXPECT_EQ(o.status, 2) << c.path;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "tkvhost run: cannot read " + c.path + ": " + c.reason + "\n");
    }
}

TEST_F(CommandLine, AnUnreadableScriptExitsTwo) {
    std::string script = Script("secret.rbs", "Print 1\n");
    chmod(script.c_str(), 0);
    RunOptions options;
    if (geteuid() == 0) options.user = 65534;  // root reads anything: run as nobody instead
    Outcome o = Host({"run", "--no-plugin", "--no-sibling", script}, options);
    if (o.status == 125 || o.status == 127) GTEST_SKIP() << "cannot run tkvhost as another user here";
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.err, "tkvhost run: cannot read " + script + ": Permission denied\n");
}

TEST_F(CommandLine, OutputThatCannotBeWrittenExitsOne) {
    std::string script = Script("prints.rbs", "Print \"a line nobody will read\"\n");
    RunOptions full;
    full.stdoutPath = "/dev/full";
    const std::vector<std::vector<std::string>> cases = {
        {"run", "--no-plugin", "--no-sibling", script}, {"classes"}, {"classes", "NSViewTKV"}, {"--help"}};
    for (const auto &args : cases) {
        Outcome o = Host(args, full);
        EXPECT_EQ(o.status, 1) << args[0];
        EXPECT_EQ(o.err, "tkvhost: cannot write the output: No space left on device\n") << args[0];
    }
}

TEST_F(CommandLine, AScriptErrorExitsOneWithItsPlace) {
    std::string script = Script("broken.rbs", "Print \"never\"\nDim n As Integer\nn = \"text\"\n");
    Outcome o = Host({"run", "--no-plugin", "--no-sibling", script});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "") << "the script is checked before it runs";
    EXPECT_EQ(o.err, script + ":3:5: error: type mismatch: \"n\" is Integer, cannot take String \"text\"\n");
}

TEST_F(CommandLine, AToolkitAbortNamesTheStatementThatWasRunning) {
    // A made-up view address: the toolkit stops the program at the first message to it.
    std::string script = Script("abort.rbs", "Print \"before\"\n  Dim v As New NSViewTKV(12345)\nPrint \"after\"\n");
    Outcome o = Host({"run", script});
    EXPECT_EQ(o.signal, SIGABRT) << o.err;
    EXPECT_EQ(o.out, "before\n");
    EXPECT_TRUE(Contains(o.err, "TKVPlatform: ")) << o.err;
    EXPECT_TRUE(Contains(o.err, script + ":2:3: error: the program was aborted while this statement ran\n")) << o.err;
}

// A recursion the toolkit does not stop (a view that is its own next responder passes an event
// it does not handle to itself) overflows the stack: the handler, on a stack of its own, still
// names the statement and what happened, and the run does not end as if it had succeeded. The
// statement is the one running in a Sub, or in a handler run by a posted click, as well.
TEST_F(CommandLine, AStackOverflowNamesTheStatementThatWasRunning) {
    struct Case {
        const char *name;
        const char *text;
        const char *place;
    };
    const Case cases[] = {
        {"overflow.rbs",
         "Dim v As New NSViewTKV(0, 0, 10, 10)\n"
         "v.nextResponder = v\n"
         "Print \"handing it an event\"\n"
         "  v.mouseDown(Nil)\n"
         "Print \"not reached\"\n",
         ":4:3: "},
        {"overflow_sub.rbs",
         "Sub Hand(v As NSViewTKV)\n"
         "  v.nextResponder = v\n"
         "    v.mouseDown(Nil)\n"
         "End Sub\n"
         "Print \"handing it an event\"\n"
         "Hand New NSViewTKV(0, 0, 10, 10)\n"
         "Print \"not reached\"\n",
         ":3:5: "},
        {"overflow_handler.rbs",
         "Function Down(w As Window, x As Integer, y As Integer) As Boolean\n"
         "  Dim v As New NSViewTKV(0, 0, 10, 10)\n"
         "  v.nextResponder = v\n"
         "      v.mouseDown(w.NSWindowTKV.currentEvent)\n"
         "End Function\n"
         "Dim w As New Window(0, 0, 100, 100)\n"
         "AddHandler w.MouseDown, AddressOf Down\n"
         "Print \"handing it an event\"\n"
         "Input.Click(w, 5, 5)\n"
         "DoEvents\n"
         "Print \"not reached\"\n",
         ":4:7: "},
    };
    for (const Case &c : cases) {
        std::string script = Script(c.name, c.text);
        Outcome o = Host({"run", script});
        EXPECT_EQ(o.signal, SIGSEGV) << c.name << ": " << o.err;
        EXPECT_EQ(o.out, "handing it an event\n") << c.name;
        EXPECT_TRUE(Contains(o.err, script + c.place + "error: the program crashed (SIGSEGV: a bad memory access, or a "
                                                     "stack overflow from a recursion) while this statement ran\n"))
            << c.name << ": " << o.err;
    }
}

TEST(CommandLineEntryScript, HelpAndUnknownCommands) {
    Outcome help = RunProgram({"/bin/bash", TKV_ENTRY_SCRIPT, "help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: ./tkv COMMAND", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(RunProgram({"/bin/bash", TKV_ENTRY_SCRIPT, "--help"}).out, help.out);
    Outcome unknown = RunProgram({"/bin/bash", TKV_ENTRY_SCRIPT, "frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_TRUE(Contains(unknown.err, "unknown command \"frobnicate\"\nusage: ./tkv COMMAND")) << unknown.err;
    Outcome nothing = RunProgram({"/bin/bash", TKV_ENTRY_SCRIPT});
    EXPECT_EQ(nothing.status, 2);
    EXPECT_TRUE(Contains(nothing.err, "usage: ./tkv COMMAND")) << nothing.err;
}

}  // namespace
