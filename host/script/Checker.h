// Checks a parsed script before it runs, as the host's compiler would: every name is declared
// before use, every class exists, built-in functions get their number of arguments, and a member
// used on a value whose class is known from its declaration exists in that class. Where a type is
// not known before running, the check is left to the run.
#pragma once

#include <memory>
#include <string>

#include "Ast.h"

namespace host {
class Host;
struct ClassInfo;
}

namespace tkvscript {

// Throws ScriptError at the first problem.
void CheckScript(const Script &script, host::Host &host);

// What keeps `handler` from handling the host event `row` (HostEvents.h) of objects of `cls`: the
// check before the run says it where the object's class is known, the run where it is not.
std::string HandlerShapeProblem(const Procedure &handler, int row, const host::ClassInfo &cls);

// Checks the statements of an interactive session a group at a time (a line, or a block once it
// is closed): the names a group declares outside its blocks stay declared for the groups after it,
// as the interpreter's variables stay (Interpreter::RunInSession).
class SessionChecker {
public:
    explicit SessionChecker(host::Host &host);
    ~SessionChecker();
    // Throws ScriptError at the first problem; a group that fails declares nothing.
    void Check(const Script &group);
    // Forgets what the last group declared, when it failed to run.
    void ForgetLastGroup();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tkvscript
