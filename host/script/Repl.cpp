// `tkvhost repl`: the interactive prompt. On a terminal, lines are read with libedit (line
// editing, a history kept in a file, Tab completion of class and member names); from a pipe or
// a file they are read as they come, without prompts.
#include <unistd.h>

#include <editline/readline.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "ReplCompletion.h"
#include "ReplSession.h"
#include "ScriptCommand.h"
#include "tkvhost/Host.h"
#include "tkvhost/Script.h"

namespace tkvscript {

namespace {

const char kReplHelp[] =
    "usage: tkvhost repl [--trace] [--check-leaks] [--history FILE] [--plugin PATH] [--sibling PATH]\n"
    "                    [--no-sibling] [--no-plugin]\n"
    "\n"
    "Loads the bundles as tkvhost run does and runs statements of the script language as they\n"
    "are typed (tkvhost run --help describes the language). A statement runs when its line\n"
    "ends; a block (If, For, For Each, While, Do, Select Case, Try) runs once it is closed, and a\n"
    "Sub or Function, once closed, is kept for the lines after it; the prompt shows \"... \" until\n"
    "then. A line ending in \" _\" goes on on the next. Variables stay from one statement\n"
    "to the next. An error, or an exception that no Try catches, is printed as\n"
    "repl:LINE:COLUMN: error: ... (lines counted from the first one typed), and what it was\n"
    "part of is forgotten: a line or block that fails declares nothing. The prompt goes on.\n"
    "\n"
    "On a terminal: the line can be edited (arrows, Home, End, Ctrl-A, Ctrl-E...), Up and Down\n"
    "go through the lines typed before, in this session and earlier ones, and Tab completes the\n"
    "name before the cursor: after \"Name.\" with the members of the class Name, or of the class\n"
    "the variable Name was declared with; elsewhere with variables, classes, built-in functions\n"
    "and keywords. Ctrl-D on an empty line ends the session; Ctrl-C ends it at once, even in\n"
    "the middle of a statement that runs too long. Read from a pipe or a file, the lines are\n"
    "run as they come, without prompts, until the input ends.\n"
    "\n"
    "Options:\n"
    "  --history FILE   where the lines typed are kept (default: ~/.tkvhost_history; \"\" keeps\n"
    "                   none)\n"
    "  --check-leaks    when the session ends and its variables are gone, fail when host\n"
    "                   objects, strings or arrays are still alive\n"
    "  --trace, --plugin PATH, --sibling PATH, --no-sibling, --no-plugin: as for tkvhost run\n"
    "\n"
    "Exit status: 0 when the input ends, whatever failed before; 1 when it ends inside a block\n"
    "(which does not run), when a bundle cannot be loaded, with --check-leaks when something is\n"
    "left alive, or when the plug-in ends the application; 2 for bad usage.\n";

// The session completion reads its variables from, and the names found for the word being
// completed with the next to hand out: readline's callbacks carry no context.
ReplSession *gCompletingSession = nullptr;
std::vector<std::string> gMatches;
size_t gNextMatch = 0;

char *NextMatch(const char *, int state) {
    if (state == 0) gNextMatch = 0;
    if (gNextMatch >= gMatches.size()) return nullptr;
    return strdup(gMatches[gNextMatch++].c_str());  // readline frees it
}

char **CompleteWord(const char *word, int start, int) {
    rl_attempted_completion_over = 1;  // never file names
    std::string before(rl_line_buffer, static_cast<size_t>(start));
    gMatches = CompletionsFor(gCompletingSession->Engine(), gCompletingSession->Variables(), before, word);
    return rl_completion_matches(word, &NextMatch);
}

std::string DefaultHistoryFile() {
    const char *home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.tkvhost_history" : std::string();
}

// Lines from the terminal, through libedit.
int ReadFromTerminal(ReplSession &session, const std::string &historyFile) {
    gCompletingSession = &session;
    rl_readline_name = "tkvhost";
    rl_attempted_completion_function = &CompleteWord;
    rl_basic_word_break_characters = " \t\n\"'`@$><=;|&{(,+-*/\\^.";
    rl_completion_append_character = '\0';
    using_history();
    stifle_history(1000);
    if (!historyFile.empty()) read_history(historyFile.c_str());
    std::printf("tkvhost repl: Tab completes names, Ctrl-D ends; tkvhost repl --help tells more\n");
    std::fflush(stdout);
    bool finished = true;
    for (;;) {
        char *line = readline(session.Waiting() ? "... " : "> ");
        if (!line) {
            std::printf("\n");
            finished = session.Finish();
            break;
        }
        if (line[0] != '\0') {
            add_history(line);
            // Saved line by line, so that a session that ends abruptly keeps what was typed (the
            // whole list: libedit's append_history writes the line before the last one again).
            if (!historyFile.empty()) write_history(historyFile.c_str());
        }
        session.Feed(line);
        std::free(line);
    }
    gCompletingSession = nullptr;
    return finished ? 0 : 1;
}

// Lines from a pipe or a file, without prompts.
int ReadFromStream(ReplSession &session) {
    std::string line;
    while (std::getline(std::cin, line)) session.Feed(line);
    return session.Finish() ? 0 : 1;
}

}  // namespace

}  // namespace tkvscript

int RunReplCommand(int argc, char **argv) {
    using namespace tkvscript;
    HostOptions options = DefaultHostOptions();
    bool checkLeaks = false;
    bool help = false;
    std::string historyFile = DefaultHistoryFile();
    CLI::App app{"", "tkvhost repl"};
    app.set_help_flag();  // the help is kReplHelp
    app.add_flag("-h,--help", help);
    app.add_flag("--check-leaks", checkLeaks);
    app.add_option("--history", historyFile);
    AddHostOptions(app, options);
    app.allow_extras();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        std::fprintf(stderr, "tkvhost repl: %s (see tkvhost repl --help)\n", e.what());
        return 2;
    }
    if (help) {
        std::fputs(kReplHelp, stdout);
        return 0;
    }
    for (const std::string &extra : app.remaining()) {
        if (!extra.empty() && extra[0] == '-')
            std::fprintf(stderr, "tkvhost repl: unknown option \"%s\" (see tkvhost repl --help)\n", extra.c_str());
        else
            std::fprintf(stderr, "tkvhost repl: takes no script; \"%s\" is one (tkvhost run runs a script)\n",
                         extra.c_str());
        return 2;
    }

    if (!PrepareHost(options, "tkvhost repl")) return 1;
    host::Host &host = host::Host::Instance();
    int status;
    {
        ReplSession session(host, stdout, stderr, "repl");
        WatchRun(session.Name(), &session.Runner());
        status = isatty(STDIN_FILENO) ? ReadFromTerminal(session, historyFile) : ReadFromStream(session);
        WatchRun("", nullptr);
    }
    if (checkLeaks && !ReportLeftovers(host) && status == 0) status = 1;
    FinishHost(options);
    return status;
}
