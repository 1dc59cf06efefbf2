// Runs a parsed script on the host's call-by-declaration engine: variables typed by their Dim,
// values converted by the engine's rules, plug-in members called by name with the engine's
// overload choice, host exceptions caught by Try/Catch.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Ast.h"
#include "HostEvents.h"
#include "tkvhost/Host.h"

namespace tkvscript {

// Sub and Function calls nest at most this deep (a handler run by an event counts as a call);
// a call past it ends the script with an error at the call. A call that would leave less than a
// quarter of the host's stack (and at least 2 MiB) free fails the same way, whatever its depth
// (deeply nested blocks in each call), so that a script never overflows the stack.
constexpr int kMaxCallDepth = 1000;

class Interpreter final : private HandlerRunner {
public:
    // Print writes to `out`, flushed after every line so that it interleaves with stderr.
    Interpreter(host::Host &host, std::FILE *out);
    ~Interpreter();

    // Runs the statements of a script that CheckScript accepted (the check fixes where each
    // variable lives and each member's call site). Throws ScriptError for a type or usage error
    // and host::ScriptException for an exception that no Try caught; the variables are released
    // before either leaves.
    // `afterLastStatement`, when given, runs once the last statement has run and before the
    // script's variables go (an application's run loop, which its windows must outlive).
    void Run(const Script &script, const std::function<void()> &afterLastStatement = nullptr);

    // Runs statements in the outermost scope, which keeps its variables after the call for the
    // statements run this way next: an interactive session, a line or a closed block at a time,
    // each checked by one SessionChecker first.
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
    struct Variable;    // a slot of the frame
    struct Site;        // a member's call site
    struct Operand;     // the execution form
    struct ExprCode;
    struct StmtCode;
    struct BlockCode;
    struct BlockScope;  // releases the variables declared inside it on every way out
    // How a block ended: normally, by Exit or Continue of the innermost loop of a kind, or by
    // Return or Exit Sub/Function, which ends every block up to the procedure's body.
    enum class Flow { Normal, ExitFor, ExitWhile, ExitDo, ContinueFor, ContinueWhile, ContinueDo, ExitProcedure };

    // The one execution form: blocks and statements as PrepareBlock made them.
    const BlockCode &PrepareBlock(const Block &block);
    Flow ExecBlock(const BlockCode &block);
    Flow ExecStatement(const StmtCode &code);
    Flow ExecIf(const StmtCode &code);
    Flow ExecFor(const StmtCode &code);
    Flow ExecWhile(const StmtCode &code);
    Flow ExecTry(const StmtCode &code);
    Flow ExecSelect(const StmtCode &code);
    Flow ExecForEach(const StmtCode &code);
    Flow ExecDo(const StmtCode &code);
    Flow LoopJump(const Stmt &s);
    // What a loop of kind `loop` ('f', 'w', 'd') does after its body ended with `flow`: go on
    // with the next round (true), or stop and hand `flow` on (false; Normal when it ends here).
    static bool NextRound(char loop, Flow &flow);
    void ExecDim(const Stmt &s);
    void ExecAssign(const StmtCode &code);
    void AssignVariable(const StmtCode &code);
    void ExecCallStatement(const Stmt &s);
    void ExecPrint(const Stmt &s);
    void ExecRaise(const Stmt &s);

    // Procedures (Procedures.cpp): a call runs the body in a frame of its own, taken from the
    // frames kept for its depth; ByRef arguments are copied in and written back on return.
    struct ProcedureCode;
    struct Arguments;
    host::Value CallProcedure(const Procedure &p, const std::vector<ExprPtr> &args, SourceLocation where);
    // `values`: the first `count` arguments; `byRef`: for each ByRef parameter among them, the
    // caller's variable (nullptr elsewhere), or nullptr when none is ByRef; `argumentExprs`: the
    // expressions they came from (nullptr for an event's), whose declared types the check proved
    // fit the parameters.
    host::Value Invoke(const Procedure &p, host::Value *values, size_t count, Variable *const *byRef,
                       const std::vector<ExprPtr> *argumentExprs, SourceLocation where);
    ProcedureCode &CodeOf(const Procedure &p);
    Flow ExecReturn(const StmtCode &code);
    void ExecHandlerStatement(const Stmt &s);
    bool RunHandler(const void *handler, REALobjectStruct *sender, int row, const EventArguments &args) override;

    host::Value Eval(const Expr &e);
    host::Value EvalName(const Expr &e);
    host::Value EvalMember(const Expr &e);
    host::Value EvalCall(const Expr &e);
    host::Value EvalNewOf(const std::string &className, const std::vector<ExprPtr> &args, SourceLocation where);
    host::Value EvalUnary(const Expr &e);
    host::Value EvalBinary(const Expr &e);
    host::Value EvalShortCircuit(const Expr &e, const host::Value &left);
    // A binary operation other than a short-circuited And or Or, on its evaluated operands.
    host::Value Combine(const Expr &e, const host::Value &a, const host::Value &b);
    const ExprCode &Prepare(const Expr &e);
    Operand OperandFor(const Expr &e);
    host::Value Run(const ExprCode &code);
    // The Integer a pure operation gives when every leaf is an Integer; false otherwise.
    bool IntegerOf(const ExprCode &code, uint32_t &out);
    bool IntegerOf(const Operand &operand, uint32_t &out);
    host::Value Fetch(const Operand &operand);
    host::Value EvalComparison(const Expr &e, const host::Value &a, const host::Value &b);
    host::Value EvalIsA(const Expr &e);
    // A call of `member` on the base of a Member expression, with argument expressions.
    host::Value CallMember(const Expr &member, const std::vector<ExprPtr> &args, SourceLocation where);
    host::Value CallFunction(const Expr &name, const std::vector<ExprPtr> &args, SourceLocation where);
    // `argumentsAs`: filled, one per argument, when an object argument is not of the class its
    // declaration gives (the classes they are passed as); left empty otherwise.
    std::vector<host::Value> EvalArguments(const std::vector<ExprPtr> &args, const host::ClassInfo *cls,
                                           const std::string &member, bool shared,
                                           std::vector<Variable *> &byRefTargets, Site *site,
                                           std::vector<const host::ClassInfo *> &argumentsAs);
    // The class a value is passed as: the one its expression's declaration gives when the object
    // is not of it (nor of a subclass), else nullptr (its own).
    const host::ClassInfo *PassedAs(const Expr &e, const host::Value &value);
    Site *SiteOf(const Expr &member);
    void AfterByRef(std::vector<Variable *> &byRefTargets, SourceLocation where);

    // A Name that is no variable but names a registered class, or nullptr.
    const host::ClassInfo *ClassNamed(const Expr &e);
    const host::ClassInfo *RequireClass(const std::string &name, SourceLocation where);
    host::TypeRef RequireType(const std::string &typeName, SourceLocation where);
    host::Value DefaultValue(const host::TypeRef &type, bool isArray, SourceLocation where);
    // The value as a variable of the type keeps it, by the host's conversion rules; `name`: the
    // variable's, for the message when the value cannot be stored.
    // `declaredFit`: the check proved from declared types that the value fits, so that an object is
    // stored as it is, whatever class it is of.
    host::Value Stored(const host::Value &value, const host::TypeRef &type, bool isArray, const std::string &name,
                       SourceLocation where, bool declaredFit = false);
    // The class a member of `self` is used through: its own, unless the check knew the base by a
    // declared class that the object is not of (nor of a subclass), which is then used.
    const host::ClassInfo *UsedClass(const host::Value &self, const Expr &member);
    host::Value EvalCast(const Expr &e);
    // a.Append value: the value as the array's elements keep it.
    void AppendTo(const host::Value &array, const Expr &value, SourceLocation where);
    // s = s + t (or s & t) on a String variable that alone holds its text: t appended in place.
    bool AppendedInPlace(const StmtCode &code);
    bool Condition(const Expr &e, const char *construct);

    // The variable a checked name refers to, or nullptr for a name that is none.
    Variable *VariableNamed(const Expr &name);
    int SlotOf(const Stmt &s, size_t i) const;
    // The type a declaring statement gives its slot, made once for that statement.
    const host::TypeRef &TypeFor(int slot, const void *declaredBy, const std::string &typeName, SourceLocation where);
    void SetType(int slot, host::TypeRef type);
    // Brings the slot's variable into force until the block that declares it ends.
    Variable &Declare(int slot, const std::string &name, bool isArray, SourceLocation where);
    void ReleaseDown(size_t count);
    void MakeRoomFor(const Block &statements);

    host::Host &host_;
    std::FILE *out_;
    // The variables of the script, or of the procedure running, by the slots the check gave
    // them; a call swaps in the frame kept for its depth and gives the caller's back.
    std::vector<Variable> frame_;
    std::vector<int> declared_;                  // the slots in force, in the order they were declared
    std::vector<std::unique_ptr<Site>> sites_;   // by call site
    std::vector<std::unique_ptr<BlockCode>> blockCodes_;  // the run's blocks as PrepareBlock made them
    std::vector<std::unique_ptr<ExprCode>> exprCodes_;
    // 'f' For and For Each, 'w' While, 'd' Do: the loops the running procedure (or the script)
    // is in, innermost last; a call starts with none and gives the caller's back when it returns.
    std::vector<char> loops_;
    std::vector<std::vector<Variable>> frames_;  // by call depth: the frame each depth last used
    std::vector<std::vector<int>> declaredAt_;   // and its declarations
    std::vector<std::vector<char>> loopsAt_;     // and its loops
    std::vector<std::unique_ptr<ProcedureCode>> procedureCodes_;  // by Procedure::index
    int callDepth_ = 0;
    const char *stackBase_ = nullptr;  // the frame the outermost run began in
    size_t stackBudget_ = 0;           // how much of the stack calls may use below it
    host::Value returned_;  // the value a Return gave, until its call takes it
    bool returnedFits_ = false;  // the check proved that value fits the Function's declared result
    bool returnsInteger_ = false;  // the Function running is As Integer
    void PlaceException(SourceLocation where);
    SourceLocation exceptionWhere_;
    SourceLocation runningWhere_;
    bool exceptionPlaced_ = false;
};

}  // namespace tkvscript
