// Runs a parsed script on the host's call-by-declaration engine: variables typed by their Dim,
// values converted by the engine's rules, plug-in members called by name with the engine's
// overload choice, host exceptions caught by Try/Catch. The checked statements run in the compact
// form (Code.h): compiled once, then run by the dispatch loop (Vm.cpp), with the parsed form
// evaluated by the general path below for what has no instruction of its own.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Ast.h"
#include "Code.h"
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

    // The compact form of the script's statements and of each procedure, as the run made them:
    // one line per instruction (the statements' first, then each procedure's under its name).
    std::string Disassembly(const Script &script);

private:
    struct Variable;    // a slot of the frame: a register
    struct Site;        // a member's call site
    struct Frame;       // a call's frame, taken from the frames kept for its depth

    // Runs compiled code from `pc` until it ends: the chunk's end, a Return or Exit Sub/Function
    // (kReturned), the EndTry of a Try's part (kEnded) or a Leave out of it (its target).
    static constexpr int32_t kReturned = -1;
    static constexpr int32_t kEnded = -2;
    int32_t Execute(const Chunk &chunk, int32_t pc);
    int32_t RunTry(const Chunk &chunk, const TryTable &table);
    void ExecLeaf(const Stmt &s);  // a statement with no instructions of its own, from its parsed form
    // A For counter of any kind moved by Step: false where the loop ends instead.
    bool ForAdvance(Variable &counter, const host::Value &step, const Stmt &s);
    // The one place a value is stored in a variable by an assignment: by the variable's type.
    void StoreVariable(Variable &v, host::Value value, const Stmt &s);
    void AppendString(Variable &v, const host::Value *right, const Stmt &s);
    void ReleaseRegisters(size_t from);  // the temporaries from `from` on let go of their values
    void MakeRoom(size_t registers);
    std::unique_ptr<Chunk> CompiledScript(const Script &script, bool session);

    void ExecDim(const Stmt &s);
    void ExecAssign(const Stmt &s);
    void ExecCallStatement(const Stmt &s);
    void Print(const host::Value *value, const Stmt &s);
    void ExecRaise(const Stmt &s);

    // Procedures (Procedures.cpp): a call runs the body in a frame of its own, taken from the
    // frames kept for its depth; ByRef arguments are copied in and written back on return.
    struct ProcedureCode;
    // Where a call's arguments are: the caller's registers, or values (an event's).
    struct Arguments {
        Variable *registers = nullptr;
        const int32_t *sources = nullptr;  // by argument: its register
        const uint8_t *taken = nullptr;    // by argument: whether the callee may take it (else copies)
        host::Value *values = nullptr;     // all taken
        size_t count = 0;
        host::Value &At(size_t i) const { return values ? values[i] : RegisterValue(registers, sources[i]); }
        bool Taken(size_t i) const { return values || taken[i]; }
    };
    static host::Value &RegisterValue(Variable *registers, int32_t r);
    host::Value CallProcedure(const Procedure &p, const std::vector<ExprPtr> &args, SourceLocation where);
    // `byRef`: for each ByRef parameter among the arguments, the caller's variable (nullptr
    // elsewhere), or nullptr when none is ByRef; `argumentExprs`: the expressions they came from
    // (nullptr for an event's), whose declared types the check proved fit the parameters.
    // `result`: takes the Function's result (Nil for a Sub's call) once the call is over.
    // `cached`: the callee's compiled form, when the caller keeps it.
    // (A place is passed by reference on every call path: a copy passed on the stack is written
    // as two words and read back as one, which the processor cannot forward and waits for.)
    void Invoke(const Procedure &p, const Arguments &args, Variable *const *byRef,
                const std::vector<ExprPtr> *argumentExprs, const SourceLocation &where, host::Value &result,
                const ProcedureCode *cached = nullptr);
    // A compiled call of a procedure whose code's `fromRegisters` is the call's count of
    // arguments, all in `registers` (the caller's); `result`: the caller's register (nullptr:
    // none).
    void CallFromRegisters(const ProcedureCall &call, const ProcedureCode &code, Variable *registers,
                           host::Value *result);
    // The callee's result, once its body has run, into `result` in the declared type.
    void TakeResult(const ProcedureCode &code, const SourceLocation &where, host::Value &result);
    ProcedureCode &CodeOf(const Procedure &p);
    void ExecHandlerStatement(const Stmt &s);
    bool RunHandler(const void *handler, REALobjectStruct *sender, int row, const EventArguments &args) override;

    // The general path: a parsed expression evaluated as a whole, by the host's rules.
    host::Value Eval(const Expr &e);
    host::Value EvalName(const Expr &e);
    host::Value EvalMember(const Expr &e);
    host::Value GetMember(const host::Value &self, const Expr &e);
    void SetMember(const host::Value &self, const Expr &target, const host::Value &value, const Expr &valueExpr);
    host::Value EvalCall(const Expr &e);
    host::Value Element(const Variable &array, const host::Value &index, const Expr &e);
    host::Value EvalNewOf(const std::string &className, const std::vector<ExprPtr> &args, SourceLocation where);
    host::Value EvalUnary(const Expr &e);
    host::Value Unary(const Expr &e, const host::Value &v);
    host::Value EvalBinary(const Expr &e);
    host::Value EvalShortCircuit(const Expr &e, const host::Value &left);
    // A binary operation other than a short-circuited And or Or, on its evaluated operands.
    host::Value Combine(const Expr &e, const host::Value &a, const host::Value &b);
    host::Value EvalComparison(const Expr &e, const host::Value &a, const host::Value &b);
    host::Value EvalIsA(const Expr &e);
    // A call of `member` on the base of a Member expression, with argument expressions.
    host::Value CallMember(const Expr &member, const std::vector<ExprPtr> &args, SourceLocation where);
    // `sources`: the registers the compact form evaluated the arguments into (nullptr: evaluated here).
    host::Value CallMemberOn(const host::Value &self, const Expr &member, const std::vector<ExprPtr> &args,
                             SourceLocation where, const int32_t *sources = nullptr);
    host::Value CallFunction(const Expr &name, const std::vector<ExprPtr> &args, SourceLocation where);
    // `argumentsAs`: filled, one per argument, when an object argument is not of the class its
    // declaration gives (the classes they are passed as); left empty otherwise.
    std::vector<host::Value> EvalArguments(const std::vector<ExprPtr> &args, const host::ClassInfo *cls,
                                           const std::string &member, bool shared,
                                           std::vector<Variable *> &byRefTargets, Site *site,
                                           std::vector<const host::ClassInfo *> &argumentsAs,
                                           const int32_t *sources = nullptr);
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
    void AppendValue(const host::Value &array, host::Value element, const Expr &valueExpr, SourceLocation where);

    // The variable a checked name refers to, or nullptr for a name that is none.
    Variable *VariableNamed(const Expr &name);
    int SlotOf(const Stmt &s, size_t i) const;
    // The type a declaring statement gives its slot, made once for that statement.
    const host::TypeRef &TypeFor(int slot, const void *declaredBy, const std::string &typeName, SourceLocation where);
    void SetType(int slot, host::TypeRef type);
    // Brings the slot's variable into force until the block that declares it ends.
    Variable &Declare(int slot, const std::string &name, bool isArray, SourceLocation where);
    void ReleaseDown(size_t count);

    host::Host &host_;
    std::FILE *out_;
    // The registers of the script, or of the procedure running: the variables by the slots the
    // check gave them, then the temporaries. A window on the frame kept for the running call's
    // depth (the script's at depth 0): a call moves the window to its depth's frame and back,
    // and no frame moves, so that a caller's registers stay where ByRef arguments name them.
    struct Window {
        Variable *registers = nullptr;
        size_t count = 0;
        Variable *data() const { return registers; }
        size_t size() const { return count; }
        Variable &operator[](size_t i) const;
    };
    Window frame_;
    // The slots in force, in the order they were declared: a call's above its caller's, each of the
    // frame that declared it.
    std::vector<int> declared_;
    std::vector<std::unique_ptr<Site>> sites_;   // by call site
    size_t sessionSlots_ = 0;                    // the slots a session's groups have declared
    // By call depth: the frame each depth last used, one for each depth the limit allows (made by
    // the constructor, so that a call takes its depth's without a test).
    std::vector<std::vector<Variable>> frames_;
    void ShowFrame(size_t depth, size_t registers);  // the window on the depth's frame, made room in
    std::vector<std::unique_ptr<ProcedureCode>> procedureCodes_;  // by Procedure::index
    std::deque<std::vector<host::Value>> builtinArguments_;  // by nesting of built-in calls
    size_t builtinDepth_ = 0;
    int pendingLeaves_ = 0;  // the Trys a Leave has still to end after the innermost
    int callDepth_ = 0;
    const char *stackBase_ = nullptr;  // the frame the outermost run began in
    size_t stackBudget_ = 0;           // how much of the stack calls may use below it
    const char *stackLimit_ = nullptr; // stackBase_ less the budget: no call begins below it
    host::Value returned_;  // the value a Return gave, until its call takes it
    bool returnedFits_ = false;  // the check proved that value fits the Function's declared result
    void PlaceException(SourceLocation where);
    SourceLocation exceptionWhere_;
    SourceLocation runningWhere_;
    bool exceptionPlaced_ = false;
};

}  // namespace tkvscript
