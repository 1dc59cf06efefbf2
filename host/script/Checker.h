// Checks a parsed script before it runs, as the host's compiler would: every name is declared
// before use, every class exists, built-in functions get their number of arguments, and a member
// used on a value whose class is known from its declaration exists in that class. Where a type is
// not known before running, the check is left to the run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Ast.h"

namespace host {
class Host;
struct ClassInfo;
}

namespace tkvscript {

// Every problem the check found, in the order found: the first is the ScriptError itself.
class CheckErrors : public ScriptError {
public:
    explicit CheckErrors(std::vector<ScriptError> errors, bool stoppedEarly);
    const std::vector<ScriptError> &All() const { return all_; }
    // The check stopped at kMaxCheckErrors; more may follow.
    bool StoppedEarly() const { return stoppedEarly_; }

private:
    std::vector<ScriptError> all_;
    bool stoppedEarly_;
};
// How many problems one check reports at most: past a few, most are echoes of the first.
constexpr size_t kMaxCheckErrors = 20;

// Checks the whole script, going on past a statement with a problem to find the next; throws
// CheckErrors when there were any.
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
    // Throws CheckErrors for the group's problems; a group that fails declares nothing.
    void Check(const Script &group);
    // Forgets what the last group declared, when it failed to run.
    void ForgetLastGroup();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tkvscript
