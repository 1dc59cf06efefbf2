#include "ReplSession.h"

#include "Parser.h"
#include "tkvhost/Host.h"

namespace tkvscript {

bool ContinuesOnNextLine(std::string_view line) {
    size_t end = line.find_last_not_of(" \t\r");
    return end != std::string_view::npos && end > 0 && line[end] == '_' && (line[end - 1] == ' ' || line[end - 1] == '\t');
}

ReplSession::ReplSession(host::Host &host, std::FILE *out, std::FILE *err, std::string name)
    : host_(host), out_(out), err_(err), name_(std::move(name)), checker_(host), interpreter_(host, out) {}

ReplSession::~ReplSession() = default;

void ReplSession::Report(SourceLocation where, const std::string &message) {
    std::fflush(out_);  // what the statements printed comes first
    std::fprintf(err_, "%s:%d:%d: error: %s\n", name_.c_str(), where.line, where.column, message.c_str());
    std::fflush(err_);
}

ReplSession::Outcome ReplSession::Feed(std::string_view line) {
    if (pending_.empty()) pendingLine_ = nextLine_;
    pending_.append(line);
    pending_ += '\n';
    ++nextLine_;
    if (ContinuesOnNextLine(line)) return Outcome::Waiting;
    Script group;
    try {
        group = ParseScript(pending_, pendingLine_);
    } catch (const UnclosedBlockError &) {
        return Outcome::Waiting;
    } catch (const ScriptError &e) {
        pending_.clear();
        Report(e.where(), e.what());
        return Outcome::Failed;
    }
    pending_.clear();
    return Run(std::move(group));
}

ReplSession::Outcome ReplSession::Run(Script parsed) {
    if (parsed.statements.empty() && parsed.procedures.empty()) return Outcome::Ran;
    groups_.push_back(std::make_unique<Script>(std::move(parsed)));
    const Script &group = *groups_.back();
    try {
        checker_.Check(group);  // nothing of the group runs when it cannot
    } catch (const CheckErrors &errors) {
        for (const ScriptError &e : errors.All()) Report(e.where(), e.what());
        return Outcome::Failed;
    }
    try {
        interpreter_.RunInSession(group);
        std::fflush(out_);
        return Outcome::Ran;
    } catch (const ScriptError &e) {
        Report(e.where(), e.what());
    } catch (const host::ScriptException &e) {
        std::string message = e.Message();
        Report(interpreter_.ExceptionWhere(),
               "uncaught exception " + e.ClassName() + (message.empty() ? std::string() : ": " + message));
    } catch (const host::CallError &e) {  // from the engine outside any call of the script's
        std::fflush(out_);
        std::fprintf(err_, "%s: error: %s\n", name_.c_str(), e.what());
        std::fflush(err_);
    }
    checker_.ForgetLastGroup();  // as the interpreter has released the group's variables
    return Outcome::Failed;
}

bool ReplSession::Finish() {
    if (pending_.empty()) return true;
    std::string lines;
    lines.swap(pending_);
    Script group;
    try {
        group = ParseScript(lines, pendingLine_);
    } catch (const ScriptError &e) {
        Report(e.where(), std::string(e.what()) + " at the end of the input; the block did not run");
        return false;
    }
    // A line continued with " _" and then nothing: it is complete as it stands.
    return Run(std::move(group)) != Outcome::Failed;
}

}  // namespace tkvscript
