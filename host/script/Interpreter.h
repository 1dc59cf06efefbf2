// Runs a parsed script on the host's call-by-declaration engine: variables typed by their Dim,
// values converted by the engine's rules, plug-in members called by name with the engine's
// overload choice, host exceptions caught by Try/Catch.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Ast.h"
#include "tkvhost/Host.h"

namespace tkvscript {

class Interpreter {
public:
    // Print writes to `out`, flushed after every line so that it interleaves with stderr.
    Interpreter(host::Host &host, std::FILE *out);
    ~Interpreter();

    // Runs the statements. Throws ScriptError for a type or usage error and host::ScriptException
    // for an exception that no Try caught; the variables are released before either leaves.
    void Run(const Script &script);

    // Runs statements in the outermost scope, which keeps its variables after the call for the
    // statements run this way next: an interactive session, a line or a closed block at a time.
    // Throws as Run does; the variables that failing statements declared there are released then,
    // the earlier ones stay.
    void RunInSession(const Script &group);

    // The variables of the outermost scope, in the order they were declared.
    struct SessionVariable {
        std::string name;
        host::TypeRef type;
        bool isArray = false;
    };
    std::vector<SessionVariable> SessionVariables() const;

    // Where the exception that left Run was raised (or last passed through a statement).
    SourceLocation ExceptionWhere() const { return exceptionWhere_; }
    // The statement being run, or the last one begun: what a run that ends abruptly names.
    SourceLocation RunningWhere() const { return runningWhere_; }

    // The engine's services, for the built-in functions.
    host::Host &Engine() { return host_; }
    // Text for Print and Str: numbers in the shortest form that reads back exactly, True/False.
    std::string ToText(const host::Value &value, SourceLocation where);
    [[noreturn]] void RaiseHostException(const char *className, const std::string &message);

private:
    struct Variable;
    struct Scope;
    struct BlockScope;  // pushes a scope, pops it on every way out
    enum class Flow { Normal, ExitFor, ExitWhile };

    Flow ExecBlock(const Block &block);
    Flow ExecStatement(const Stmt &s);
    Flow ExecIf(const Stmt &s);
    Flow ExecFor(const Stmt &s);
    Flow ExecWhile(const Stmt &s);
    Flow ExecTry(const Stmt &s);
    void ExecDim(const Stmt &s);
    void ExecAssign(const Stmt &s);
    void ExecCallStatement(const Stmt &s);
    void ExecPrint(const Stmt &s);
    void ExecRaise(const Stmt &s);

    host::Value Eval(const Expr &e);
    host::Value EvalName(const Expr &e);
    host::Value EvalMember(const Expr &e);
    host::Value EvalCall(const Expr &e);
    host::Value EvalNewOf(const std::string &className, const std::vector<ExprPtr> &args, SourceLocation where);
    host::Value EvalUnary(const Expr &e);
    host::Value EvalBinary(const Expr &e);
    host::Value EvalShortCircuit(const Expr &e, const host::Value &left);
    host::Value EvalComparison(const Expr &e, const host::Value &a, const host::Value &b);
    host::Value EvalIsA(const Expr &e);
    // A call of `member` on the base of a Member expression, with argument expressions.
    host::Value CallMember(const Expr &member, const std::vector<ExprPtr> &args, SourceLocation where);
    host::Value CallFunction(const Expr &name, const std::vector<ExprPtr> &args, SourceLocation where);
    std::vector<host::Value> EvalArguments(const std::vector<ExprPtr> &args, const host::ClassInfo *cls,
                                           const std::string &member, bool shared,
                                           std::vector<Variable *> &byRefTargets);
    void AfterByRef(std::vector<Variable *> &byRefTargets, SourceLocation where);

    // A Name that is no variable but names a registered class, or nullptr.
    const host::ClassInfo *ClassNamed(const Expr &e);
    const host::ClassInfo *RequireClass(const std::string &name, SourceLocation where);
    host::TypeRef RequireType(const std::string &typeName, SourceLocation where);
    host::Value DefaultValue(const host::TypeRef &type, bool isArray, SourceLocation where);
    host::Value ConvertForStore(const host::Value &value, const host::TypeRef &type, bool isArray,
                                const std::string &what, SourceLocation where);
    bool Condition(const Expr &e, const char *construct);

    Variable *Find(const std::string &name);
    Variable &Declare(const std::string &name, const host::TypeRef &type, bool isArray, SourceLocation where);
    void PushScope();
    void PopScope();

    host::Host &host_;
    std::FILE *out_;
    std::vector<std::unique_ptr<Scope>> scopes_;
    std::vector<char> loops_;  // 'f' For, 'w' While: the loops being run, innermost last
    SourceLocation exceptionWhere_;
    SourceLocation runningWhere_;
    bool exceptionPlaced_ = false;
};

}  // namespace tkvscript
