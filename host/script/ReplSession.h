// An interactive session of the script language: lines go in as they are typed; each finished
// statement, or block once it is closed, is checked and run at once in the session's own scope,
// so that its variables stay for the lines after it. Errors are reported and the session goes on.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Checker.h"
#include "Interpreter.h"

namespace tkvscript {

class ReplSession {
public:
    // Print writes to `out`; errors go to `err` as "NAME:LINE:COLUMN: error: ...", the lines
    // numbered from the session's first.
    ReplSession(host::Host &host, std::FILE *out, std::FILE *err, std::string name);
    ~ReplSession();
    ReplSession(const ReplSession &) = delete;
    ReplSession &operator=(const ReplSession &) = delete;

    enum class Outcome {
        Ran,      // the statements ran to their end (or there were none)
        Waiting,  // a block is open or the line goes on (" _"): the next line belongs to it
        Failed,   // an error or an uncaught exception, reported
    };
    // Takes one line, without its line break.
    Outcome Feed(std::string_view line);
    // Whether the lines so far leave a block open or a line continued.
    bool Waiting() const { return !pending_.empty(); }
    // The end of the input: reports a block left open and returns false; true when none was.
    bool Finish();

    const std::string &Name() const { return name_; }
    const Interpreter &Runner() const { return interpreter_; }
    std::vector<Interpreter::SessionVariable> Variables() const { return interpreter_.SessionVariables(); }
    host::Host &Engine() { return host_; }

private:
    void Report(SourceLocation where, const std::string &message);
    Outcome Run(Script group);

    host::Host &host_;
    std::FILE *out_;
    std::FILE *err_;
    std::string name_;
    // Every group run so far, declared before the checker and the interpreter so that it outlives
    // them: they may keep what they learnt about a statement for as long as they live.
    std::vector<std::unique_ptr<Script>> groups_;
    std::string pending_;   // the lines of the statement or block not yet closed
    int pendingLine_ = 1;   // the number of its first line
    int nextLine_ = 1;
    SessionChecker checker_;
    Interpreter interpreter_;
};

// Whether `line` ends in " _", which joins the next line to it.
bool ContinuesOnNextLine(std::string_view line);

}  // namespace tkvscript
