#include "Interpreter.h"

#include <sys/resource.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

#include "Builtins.h"
#include "Checker.h"
#include "HostEvent.h"
#include "Operators.h"
#include "tkvhost/Conversions.h"
#include "tkvhost/Lookup.h"

namespace tkvscript {


// One slot of the run's frame: the variable the check placed there, while its declaration is in
// force. Its name and type stay with the slot; a declaration run again (a Dim in a loop) finds
// its type already made.
struct Interpreter::Variable {
    const std::string *name = nullptr;  // as declared, in the script
    host::TypeRef type;
    bool isArray = false;
    bool isConstant = false;
    SourceLocation where;
    const void *declaredBy = nullptr;  // the declaration that made `type`
    Value value;
};

// The one form a checked script runs in, made from the parsed statements once before they first
// run and kept while the interpreter runs the script: a block is a list of statement codes, each
// with the codes of the blocks it holds. An assignment to a variable keeps its slot and its
// value's prepared expression; every other statement runs from its parsed form. In a prepared
// expression an operand is read from its variable's slot, is a literal made once, or is an
// expression of its own; a binary operation other than And and Or evaluates its two operands and
// combines them as the parsed expression would; anything else is evaluated from the parsed
// expression.
struct Interpreter::Operand {
    enum class From : uint8_t { Slot, Literal, Code };
    From from = From::Code;
    int slot = kNoSlot;
    Value literal;                    // a number or a Boolean
    const ExprCode *code = nullptr;
};

struct Interpreter::ExprCode {
    const Expr *expr = nullptr;
    // A call of a Sub or Function whose parameters are all by value: its arguments as operands.
    const Procedure *procedure = nullptr;
    std::vector<Operand> arguments;
    bool binary = false;  // else: evaluated from the parsed expression
    // +, - or * over variables, literals and other such operations: no side effect, so it may
    // first be tried in Integer arithmetic and, when a leaf is no Integer, evaluated as usual.
    bool pure = false;
    Operand left, right;
};

struct Interpreter::StmtCode {
    const Stmt *stmt = nullptr;
    int slot = kNoSlot;               // an assignment to a variable: its slot (else kNoSlot)
    const ExprCode *value = nullptr;  // and its value
    std::vector<const BlockCode *> blocks;  // the statement's blocks, as Stmt::blocks
    const BlockCode *elseBlock = nullptr;   // Else, or Finally of a Try
    std::vector<const BlockCode *> catches;  // the body of each Catch
};

struct Interpreter::BlockCode {
    std::vector<StmtCode> statements;
};

// A call's argument values: on the stack for the common few, on the heap past them.
struct Interpreter::Arguments {
    static constexpr size_t kInline = 8;
    alignas(Value) unsigned char storage[kInline * sizeof(Value)];
    std::vector<Value> more;
    Value *data;
    size_t count = 0;
    explicit Arguments(size_t n) : data(reinterpret_cast<Value *>(storage)) {
        if (n > kInline) {
            more.resize(n);
            data = more.data();
        }
    }
    void Add(Value value) {
        if (more.empty())
            new (&data[count]) Value(std::move(value));
        else
            data[count] = std::move(value);
        ++count;
    }
    ~Arguments() {
        if (more.empty())
            for (size_t i = 0; i < count; ++i) data[i].~Value();
    }
    Arguments(const Arguments &) = delete;
    Arguments &operator=(const Arguments &) = delete;
};

// A member's call site, with what the last receiver's class says of byref parameters.
struct Interpreter::Site {
    Site(const Expr &member) : call(member.name), owner(&member) {}
    host::CallSite call;
    const Expr *owner;
    const host::ClassInfo *byRefClass = nullptr;  // the class `anyByRef` was found for
    bool anyByRef = true;
};

namespace {

// Runs an engine call; the engine's call errors (no such member, no matching overload, wrong
// types) become errors at the script's place. Raised host exceptions pass through unchanged.
// A handler's failure during the call goes on from here.
template <class F> auto AtPlace(SourceLocation where, F &&call) -> decltype(call()) {
    try {
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            RethrowHandlerFailure();
        } else {
            auto result = call();
            RethrowHandlerFailure();
            return result;
        }
    } catch (const host::CallError &e) {
        throw ScriptError(where, e.what());
    }
}

bool IsSignedWord(Kind k) { return k == Kind::Integer || k == Kind::Int64; }

// An Integer or Int64 For counter with an Integer or Int64 step: the rounds in 64-bit arithmetic.
// The counter ends where the next value leaves the range of the sum's kind or of the counter's.
struct WordCounter {
    Value &counter;
    int64_t increment, end;
    bool counterWide, sumWide;

    int64_t Now() const { return counterWide ? counter.AsInt64() : int64_t{counter.AsInteger()}; }
    bool Within() const { return increment < 0 ? Now() >= end : Now() <= end; }
    bool Advance() {
        int64_t next;
        if (__builtin_add_overflow(Now(), increment, &next)) return false;
        bool fitsWord = next >= INT32_MIN && next <= INT32_MAX;
        if ((!sumWide || !counterWide) && !fitsWord) return false;
        if (counterWide)
            counter.SetInt64(next);
        else
            counter.SetInteger(static_cast<int32_t>(next));
        return true;
    }
};

// The types of the byref parameters at `index` among the declarations of `member` that could take
// `count` arguments; empty when none of them is byref there.
std::vector<host::TypeRef> ByRefTypesAt(const host::ClassInfo *cls, const std::string &member, bool shared,
                                        size_t index, size_t count, bool &anyByValue) {
    std::vector<host::TypeRef> types;
    anyByValue = false;
    auto scan = [&](const std::vector<host::MethodInfo> &methods) {
        for (const host::MethodInfo &m : methods) {
            const host::Declaration &d = m.declaration;
            if (!host::SameName(d.name, member) || d.params.size() < count || index >= d.params.size()) continue;
            if (d.params[index].byRef)
                types.push_back(d.params[index].type);
            else
                anyByValue = true;
        }
    };
    host::ForEachLevel(*cls, [&](const host::ClassInfo &level) { scan(shared ? level.sharedMethods : level.methods); });
    return types;
}

// Whether any declaration of `member` on the class chain has a byref parameter.
bool AnyByRef(const host::ClassInfo *cls, const std::string &member, bool shared) {
    bool found = false;
    auto scan = [&](const std::vector<host::MethodInfo> &methods) {
        for (const host::MethodInfo &m : methods) {
            if (!host::SameName(m.declaration.name, member)) continue;
            for (const host::Parameter &p : m.declaration.params) found = found || p.byRef;
        }
    };
    host::ForEachLevel(*cls, [&](const host::ClassInfo &level) { scan(shared ? level.sharedMethods : level.methods); });
    return found;
}

}  // namespace

Interpreter::Interpreter(host::Host &host, std::FILE *out) : host_(host), out_(out) {
    // The stack the process may grow to (8 MiB when that is unlimited or unknown), less a quarter
    // of it, and at least 2 MiB, for what runs inside the last call: the deepest blocks and
    // expressions the parser lets through, the toolkit's dispatch of an event.
    rlimit limit{};
    size_t stack = 8u << 20;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
        stack = static_cast<size_t>(std::min<rlim_t>(limit.rlim_cur, rlim_t{1} << 30));
    size_t reserve = std::max<size_t>(stack / 4, 2u << 20);
    stackBudget_ = stack > reserve ? stack - reserve : 0;
}

Interpreter::~Interpreter() {
    ReleaseDown(0);
    ForgetAllHandlers();  // the handlers are this interpreter's procedures
}

// ---------- slots and variables ----------

namespace {

int HighestSlot(const Block &block);

int HighestSlot(const Stmt &s) {
    int highest = kNoSlot;
    for (int slot : s.slots) highest = std::max(highest, slot);
    for (const Block &b : s.blocks) highest = std::max(highest, HighestSlot(b));
    highest = std::max(highest, HighestSlot(s.elseBlock));
    for (const CatchClause &c : s.catches) highest = std::max({highest, c.slot, HighestSlot(c.body)});
    return highest;
}

int HighestSlot(const Block &block) {
    int highest = kNoSlot;
    for (const StmtPtr &s : block) highest = std::max(highest, HighestSlot(*s));
    return highest;
}

}  // namespace

void Interpreter::MakeRoomFor(const Block &statements) {
    // Sized before the run, so that a variable's place never moves while byref arguments and
    // loops hold it.
    size_t needed = static_cast<size_t>(HighestSlot(statements) + 1);
    if (frame_.size() < needed) frame_.resize(needed);
}

void Interpreter::ReleaseDown(size_t count) {
    // Variables go in reverse order of declaration, so objects die as they would in the host.
    while (declared_.size() > count) {
        Variable &v = frame_[static_cast<size_t>(declared_.back())];
        declared_.pop_back();
        v.value = Value();
    }
}

struct Interpreter::BlockScope {
    Interpreter &in;
    size_t mark;
    explicit BlockScope(Interpreter &interpreter) : in(interpreter), mark(interpreter.declared_.size()) {}
    ~BlockScope() {
        if (in.declared_.size() > mark) in.ReleaseDown(mark);
    }
    BlockScope(const BlockScope &) = delete;
    BlockScope &operator=(const BlockScope &) = delete;
};

Interpreter::Variable *Interpreter::VariableNamed(const Expr &name) {
    if (name.kind != Expr::Kind::Name) return nullptr;
    if (name.slot == kNotChecked) throw ScriptError(name.where, "the script runs only once it is checked");
    return name.slot >= 0 ? &frame_[static_cast<size_t>(name.slot)] : nullptr;
}

int Interpreter::SlotOf(const Stmt &s, size_t i) const {
    if (i >= s.slots.size() || s.slots[i] < 0) throw ScriptError(s.where, "the script runs only once it is checked");
    return s.slots[i];
}

const host::TypeRef &Interpreter::TypeFor(int slot, const void *declaredBy, const std::string &typeName,
                                          SourceLocation where) {
    Variable &v = frame_[static_cast<size_t>(slot)];
    if (v.declaredBy != declaredBy) {
        v.type = RequireType(typeName, where);
        v.declaredBy = declaredBy;
    }
    return v.type;
}

void Interpreter::SetType(int slot, host::TypeRef type) {
    Variable &v = frame_[static_cast<size_t>(slot)];
    v.type = std::move(type);
    v.declaredBy = nullptr;
}

Interpreter::Variable &Interpreter::Declare(int slot, const std::string &name, bool isArray, SourceLocation where) {
    Variable &v = frame_[static_cast<size_t>(slot)];
    v.name = &name;
    v.isArray = isArray;
    v.isConstant = false;
    v.where = where;
    declared_.push_back(slot);
    return v;
}

const host::ClassInfo *Interpreter::RequireClass(const std::string &name, SourceLocation where) {
    const host::ClassInfo *cls = host_.FindClass(name);
    if (!cls || cls->isExtension) throw ScriptError(where, "unknown class \"" + name + "\"");
    return cls;
}

host::TypeRef Interpreter::RequireType(const std::string &typeName, SourceLocation where) {
    host::TypeRef type = AtPlace(where, [&] { return host::ParseType(typeName); });
    if ((type.kind == Kind::Object || (type.kind == Kind::Array && type.element == Kind::Object)) &&
        !type.className.empty() && !host_.FindClass(type.className))
        throw ScriptError(where, "unknown type \"" + typeName + "\"");
    return type;
}

host::Value Interpreter::DefaultValue(const host::TypeRef &type, bool isArray, SourceLocation where) {
    if (isArray) {
        Kind element = type.kind == Kind::Array ? type.element : type.kind;
        return AtPlace(where, [&] { return host_.NewArray(element, type.className); });
    }
    switch (type.kind) {  // zero of the kind, the empty string, or Nil
#define KIND(Name, Storage, Ffi, Spelling, Article) \
    case Kind::Name: return Value::Name(std::type_identity_t<Storage>{});
#define REFERENCE_KIND(Name, Storage, Ffi, Spelling, Article) \
    case Kind::Name: return Kind::Name == Kind::String ? host_.String("") : Value();
#define MARKER_KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: return Value();
#include "tkvhost/Kinds.def"
    }
    return Value();
}

host::Value Interpreter::Stored(const Value &value, const host::TypeRef &type, bool isArray, const std::string &name,
                                SourceLocation where, bool declaredFit) {
    if (!isArray && host::StoresAsIs(value.kind(), type.kind)) return value;
    // As the host's compiler trusts declared types: an object whose declared type fits is kept,
    // though the plug-in may have declared it as a class it is not of.
    if (declaredFit && !isArray && value.kind() == Kind::Object && type.kind == Kind::Object) return value;
    try {
        return host::ConvertForStore(value, type, isArray);
    } catch (const host::CallError &) {
        throw ScriptError(where, "type mismatch: \"" + name + "\" is " + (isArray ? type.text + "()" : type.text) +
                                     ", cannot take " + value.Describe());
    }
}

void Interpreter::RaiseHostException(const char *className, const std::string &message) {
    Value exception = host_.New(className);
    host_.Set(exception, "Message", host_.String(message));
    throw host::ScriptException(std::move(exception));
}

std::string Interpreter::ToText(const Value &value, SourceLocation where) {
    char buffer[32];
    switch (value.kind()) {
    case Kind::Nil: return "";  // also a nil string
    case Kind::String: return host_.Text(value.AsString());
    case Kind::Integer: return std::to_string(value.AsInteger());
    case Kind::UInt32: return std::to_string(value.AsUInt32());
    case Kind::Int64: return std::to_string(value.AsInt64());
    case Kind::UInt64: return std::to_string(value.AsUInt64());
    case Kind::Double: return FormatDouble(value.AsDouble());
    case Kind::Single: return FormatSingle(value.AsSingle());
    case Kind::Boolean: return value.AsBoolean() ? "True" : "False";
    case Kind::Color:
        std::snprintf(buffer, sizeof buffer, "&h%06X", static_cast<unsigned>(value.AsColor()));
        return buffer;
    default: throw ScriptError(where, "cannot show " + value.Describe() + " as text");
    }
}

// ---------- statements ----------

namespace {

// Where the outermost run's frame is, for the stack the calls below it use; a run inside
// another (a handler's statements) keeps the outer one's.
struct StackBase {
    const char *&base;
    bool outermost;
    explicit StackBase(const char *&b) : base(b), outermost(!b) {
        if (outermost) base = static_cast<const char *>(__builtin_frame_address(0));
    }
    ~StackBase() {
        if (outermost) base = nullptr;
    }
};

}  // namespace

void Interpreter::Run(const Script &script, const std::function<void()> &afterLastStatement) {
    exceptionPlaced_ = false;
    StackBase stackBase(stackBase_);
    HandlerRunnerScope runner(this);
    // The handlers are the script's procedures: they go with it.
    struct Unbind {
        ~Unbind() { ForgetAllHandlers(); }
    } unbind;
    HostEvent event;  // the whole run is one event of the host's loop
    // What was prepared for another script's statements does not apply to this one's.
    sites_.clear();
    blockCodes_.clear();
    exprCodes_.clear();
    procedureCodes_.clear();
    MakeRoomFor(script.statements);
    try {
        // The script's variables stay until the events it posted are dispatched: its windows
        // and controls are still there for them.
        const BlockCode &code = PrepareBlock(script.statements);
        for (const StmtCode &s : code.statements) ExecStatement(s);  // Exit outside a loop is refused when parsing
        runningWhere_ = {};  // the statements are over: what follows is no statement's
        HostEvent::DispatchQueued();  // the end of the script's event
        // The script's variables outlive `afterLastStatement` (the display's loop, with --show).
        if (afterLastStatement) afterLastStatement();
    } catch (...) {
        runningWhere_ = {};
        ReleaseDown(0);
        throw;
    }
    runningWhere_ = {};  // the script's variables go once no statement runs
    ReleaseDown(0);
}

void Interpreter::RunInSession(const Script &group) {
    exceptionPlaced_ = false;
    StackBase stackBase(stackBase_);
    HandlerRunnerScope runner(this);
    HostEvent event;  // each group is one event of the host's loop
    MakeRoomFor(group.statements);
    size_t kept = declared_.size();
    try {
        const BlockCode &code = PrepareBlock(group.statements);
        for (const StmtCode &s : code.statements) ExecStatement(s);  // Exit outside a loop is refused when parsing
        HostEvent::DispatchQueued();
    } catch (...) {
        ReleaseDown(kept);  // the latest first
        throw;
    }
}

std::vector<Interpreter::SessionVariable> Interpreter::SessionVariables() const {
    std::vector<SessionVariable> list;
    for (int slot : declared_) {
        const Variable &v = frame_[static_cast<size_t>(slot)];
        list.push_back({*v.name, v.type, v.isArray});
    }
    return list;
}

// The one way a value is stored in a variable by an assignment.
__attribute__((always_inline)) inline void Interpreter::AssignVariable(const StmtCode &code) {
    const Stmt &s = *code.stmt;
    Variable &v = frame_[static_cast<size_t>(code.slot)];
    if (v.isConstant) throw ScriptError(s.target->where, "\"" + *v.name + "\" is a constant");
    uint32_t integer;
    if (v.type.kind == Kind::Integer && !v.isArray && code.value->pure && IntegerOf(*code.value, integer)) {
        v.value.SetInteger(static_cast<int32_t>(integer));  // Integer arithmetic in place
        return;
    }
    try {
        if (v.type.kind == Kind::String && !v.isArray && AppendedInPlace(code)) return;
        Value value = Run(*code.value);
        if (!v.isArray && host::StoresAsIs(value.kind(), v.type.kind))
            v.value = std::move(value);  // of the variable's own kind
        else
            v.value = Stored(value, v.type, v.isArray, *v.name, s.value->where, s.value->declaredFit);
    } catch (const host::ScriptException &) {
        PlaceException(s.where);
        throw;
    }
}

bool Interpreter::AppendedInPlace(const StmtCode &code) {
    const ExprCode &value = *code.value;
    if (!value.binary || value.left.from != Operand::From::Slot || value.left.slot != code.slot) return false;
    BinaryOp op = value.expr->binaryOp;
    if (op != BinaryOp::Add && op != BinaryOp::Concatenate) return false;
    Variable &v = frame_[static_cast<size_t>(code.slot)];
    if (v.value.kind() != Kind::String) return false;
    Value right = Fetch(value.right);
    if (op == BinaryOp::Add && right.kind() != Kind::String && right.kind() != Kind::Nil) {
        Value left = v.value;  // a number: the operator says why it cannot be added
        v.value = Stored(Combine(*value.expr, left, right), v.type, false, *v.name, code.stmt->value->where);
        return true;
    }
    std::string appended = ToText(right, value.expr->args[1]->where);
    right = Value();  // s = s + s: the variable holds its text alone again
    if (!host_.AppendInPlace(v.value, appended)) v.value = host_.String(host_.Text(v.value.AsString()) + appended);
    return true;
}

Interpreter::Flow Interpreter::ExecBlock(const BlockCode &block) {
    BlockScope scope(*this);
    for (const StmtCode &s : block.statements) {
        if (s.slot != kNoSlot) {  // an assignment to a variable, the commonest statement, without the dispatch
            runningWhere_ = s.stmt->where;
            AssignVariable(s);
            continue;
        }
        Flow flow = ExecStatement(s);
        if (flow != Flow::Normal) return flow;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::ExecStatement(const StmtCode &code) {
    const Stmt &s = *code.stmt;
    runningWhere_ = s.where;
    try {
        switch (s.kind) {
        case Stmt::Kind::Dim: ExecDim(s); break;
        case Stmt::Kind::Assign: ExecAssign(code); break;
        case Stmt::Kind::Call: ExecCallStatement(s); break;
        case Stmt::Kind::If: return ExecIf(code);
        case Stmt::Kind::For: return ExecFor(code);
        case Stmt::Kind::While: return ExecWhile(code);
        case Stmt::Kind::Try: return ExecTry(code);
        case Stmt::Kind::Print: ExecPrint(s); break;
        case Stmt::Kind::Raise: ExecRaise(s); break;
        case Stmt::Kind::Return: return ExecReturn(code);
        case Stmt::Kind::AddHandler:
        case Stmt::Kind::RemoveHandler: ExecHandlerStatement(s); break;
        case Stmt::Kind::Exit:
            if (s.exitWhat == "sub" || s.exitWhat == "function") return Flow::ExitProcedure;
            return LoopJump(s);
        case Stmt::Kind::Continue: return LoopJump(s);
        case Stmt::Kind::Select: return ExecSelect(code);
        case Stmt::Kind::ForEach: return ExecForEach(code);
        case Stmt::Kind::Do: return ExecDo(code);
        }
    } catch (const host::ScriptException &) {
        PlaceException(s.where);
        throw;
    }
    return Flow::Normal;
}

void Interpreter::ExecDim(const Stmt &s) {
    if (s.isConstant) {
        Value value = Eval(*s.value);
        host::TypeRef type;
        if (!s.typeName.empty()) {
            type = RequireType(s.typeName, s.typeWhere);
            value = Stored(value, type, false, s.names[0], s.value->where);
        } else {
            if (value.kind() == Kind::Object || value.kind() == Kind::Array || value.kind() == Kind::Nil)
                throw ScriptError(s.value->where, "a constant holds a number, a Boolean or a String, not " + value.Describe());
            type.kind = value.kind();
            type.text = host::KindName(value.kind());
        }
        int slot = SlotOf(s, 0);
        SetType(slot, std::move(type));
        Variable &v = Declare(slot, s.names[0], false, s.nameLocations[0]);
        v.isConstant = true;
        v.value = std::move(value);
        return;
    }
    for (size_t i = 0; i < s.names.size(); ++i) {
        int slot = SlotOf(s, i);
        // The slot keeps the type its declaration made the first time this statement ran.
        const host::TypeRef &type = TypeFor(slot, &s, s.typeName, s.typeWhere);
        if (s.isNew && type.kind != Kind::Object)
            throw ScriptError(s.typeWhere, "\"" + s.typeName + "\" is not a class: New needs a class");
        Value initial;
        if (s.isNew) {
            initial = EvalNewOf(s.typeName, s.args, s.typeWhere);
        } else if (s.value) {
            initial = Stored(Eval(*s.value), type, s.isArray, s.names[i], s.value->where, s.value->declaredFit);
        } else {
            initial = DefaultValue(type, s.isArray, s.typeWhere);
        }
        Variable &v = Declare(slot, s.names[i], s.isArray, s.nameLocations[i]);
        v.value = std::move(initial);
    }
}

void Interpreter::ExecAssign(const StmtCode &code) {
    const Stmt &s = *code.stmt;
    const Expr &target = *s.target;
    switch (target.kind) {
    case Expr::Kind::Name:
        if (!VariableNamed(target)) {
            if (ClassNamed(target)) throw ScriptError(target.where, "cannot assign to the class \"" + target.name + "\"");
            throw ScriptError(target.where, "unknown variable \"" + target.name + "\" (declare it with Dim)");
        }
        AssignVariable(code);  // a checked name: prepared with its slot
        return;
    case Expr::Kind::Member: {
        if (const host::ClassInfo *cls = ClassNamed(*target.base)) {
            Value value = Eval(*s.value);
            AtPlace(target.where, [&] { host_.SetShared(cls->name, target.name, std::move(value)); });
            return;
        }
        Value self = Eval(*target.base);
        Value value = Eval(*s.value);
        if (self.kind() == Kind::Nil) RaiseHostException("NilObjectException", "assigning " + target.name + " of a Nil object");
        if (self.kind() != Kind::Object)
            throw ScriptError(target.where, self.Describe() + " has no property \"" + target.name + "\"");
        if (Site *site = SiteOf(target)) {
            AtPlace(target.where, [&] {
                const host::ClassInfo *valueAs = PassedAs(*s.value, value);
                const host::ClassInfo *as = target.declaredClass;
                if (!as && valueAs) as = host_.ClassOf(self.AsObject());
                if (as)
                    host_.Set(self, *as, site->call, value, valueAs);
                else
                    host_.Set(self, site->call, value);
            });
            return;
        }
        AtPlace(target.where, [&] { host_.Set(self, target.name, std::move(value)); });
        return;
    }
    default:
        throw ScriptError(target.where, "only variables and properties can be assigned");
    }
}

void Interpreter::ExecCallStatement(const Stmt &s) {
    const Expr &target = *s.target;
    switch (target.kind) {
    case Expr::Kind::Member: CallMember(target, s.args, target.where); return;
    case Expr::Kind::Name: {
        if (target.procedure) {
            CallProcedure(*target.procedure, s.args, target.where);
            return;
        }
        if (VariableNamed(target))
            throw ScriptError(target.where, "\"" + target.name + "\" is a variable; a statement needs a call or an assignment");
        CallFunction(target, s.args, target.where);
        return;
    }
    case Expr::Kind::Call: Eval(target); return;
    default: throw ScriptError(target.where, "expected a call or an assignment");
    }
}

void Interpreter::ExecPrint(const Stmt &s) {
    std::string line = s.args.empty() ? std::string() : ToText(Eval(*s.args[0]), s.args[0]->where);
    line += '\n';
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
}

// An exception is reported at the first statement it leaves.
void Interpreter::PlaceException(SourceLocation where) {
    if (exceptionPlaced_) return;
    exceptionWhere_ = where;
    exceptionPlaced_ = true;
}

void Interpreter::ExecRaise(const Stmt &s) {
    Value exception = Eval(*s.target);
    if (exception.kind() != Kind::Object || !host_.IsA(exception, "RuntimeException"))
        throw ScriptError(s.target->where, "Raise needs a RuntimeException object, found " + exception.Describe());
    exceptionWhere_ = s.where;
    exceptionPlaced_ = true;
    throw host::ScriptException(std::move(exception));
}

bool Interpreter::Condition(const Expr &e, const char *construct) {
    Value v = Eval(e);
    if (v.kind() != Kind::Boolean)
        throw ScriptError(e.where, std::string(construct) + " needs a Boolean condition, found " + v.Describe());
    return v.AsBoolean();
}

Interpreter::Flow Interpreter::ExecIf(const StmtCode &code) {
    const Stmt &s = *code.stmt;
    for (size_t i = 0; i < s.conditions.size(); ++i)
        if (Condition(*s.conditions[i], i == 0 ? "If" : "ElseIf")) return ExecBlock(*code.blocks[i]);
    if (s.hasElse) return ExecBlock(*code.elseBlock);
    return Flow::Normal;
}

Interpreter::Flow Interpreter::ExecFor(const StmtCode &code) {
    const Stmt &s = *code.stmt;
    BlockScope scope(*this);
    const std::string &name = s.names[0];
    int slot = SlotOf(s, 0);
    Variable *counter = &frame_[static_cast<size_t>(slot)];
    if (!s.typeName.empty()) {
        TypeFor(slot, &s, s.typeName, s.typeWhere);
        counter = &Declare(slot, name, false, s.nameLocations[0]);
    }
    if (counter->isArray || !IsNumber(counter->type.kind))
        throw ScriptError(s.nameLocations[0], "the loop variable \"" + name + "\" must be a number, not " + counter->type.text);
    counter->value = Stored(Eval(*s.target), counter->type, false, name, s.target->where);
    Value last = Eval(*s.value);
    if (!IsNumber(last.kind())) throw ScriptError(s.value->where, "For needs a number after To, found " + last.Describe());
    Value step = s.step ? Eval(*s.step) : Value::Integer(1);
    if (!IsNumber(step.kind())) throw ScriptError(s.step->where, "Step needs a number, found " + step.Describe());
    if (Exact(step) == 0) throw ScriptError(s.step->where, "Step 0 would never reach the end of the loop");
    if (std::isnan(Exact(step))) throw ScriptError(s.step->where, "Step NaN would never reach the end of the loop");
    if (IsIntegral(counter->type.kind) && IsReal(step.kind()))
        throw ScriptError(s.step->where, "the " + counter->type.text + " loop variable \"" + name +
                                             "\" needs a whole-number Step, found " + step.Describe());
    loops_.push_back('f');
    struct LoopPop {
        std::vector<char> &loops;
        ~LoopPop() { loops.pop_back(); }
    } pop{loops_};

    // How the counter moves, chosen once: Integer and Int64 counters and steps as WordCounter
    // says; any other counter by the arithmetic of its kinds, an integer one ending at the end of
    // its type's range, a floating-point one rounding.
    const bool inWords = IsSignedWord(counter->type.kind) && IsSignedWord(step.kind()) &&
                         (IsSignedWord(last.kind()) || last.kind() == Kind::UInt32);
    WordCounter words{counter->value, static_cast<int64_t>(IntegralBits(step)),
                      inWords ? static_cast<int64_t>(Exact(last)) : 0, counter->type.kind == Kind::Int64,
                      counter->type.kind == Kind::Int64 || step.kind() == Kind::Int64};
    // Any other counter: whether another round runs (a NaN start or end runs none), and the move
    // by Step, false where the loop ends instead.
    const bool down = Exact(step) < 0;
    auto within = [&]() __attribute__((noinline)) {
        long double now = Exact(counter->value);
        return down ? now >= Exact(last) : now <= Exact(last);
    };
    auto advance = [&]() __attribute__((noinline)) {
        Value next;
        if (IsReal(counter->value.kind()) || IsReal(step.kind())) {
            next = Value::Double(static_cast<double>(Exact(counter->value)) + static_cast<double>(Exact(step)));
        } else {
            next = FromBits(IntegerResultKind(counter->value.kind(), step.kind()),
                            IntegralBits(counter->value) + IntegralBits(step));
            // Stop rather than wrap around at the end of the counter's range.
            if (Exact(next) != Exact(counter->value) + Exact(step)) return false;
        }
        Value stored = Stored(next, counter->type, false, name, s.where);
        if (IsIntegral(counter->type.kind) && Exact(stored) != Exact(next)) return false;
        if (Exact(stored) == Exact(counter->value))
            throw ScriptError(s.step ? s.step->where : s.where,
                              "the loop variable \"" + name + "\" stays at " + ToText(counter->value, s.where) +
                                  ": adding Step " + ToText(step, s.where) + " does not change it, so the loop would never end");
        counter->value = std::move(stored);
        return true;
    };
    const BlockCode &body = *code.blocks[0];
    while (inWords ? words.Within() : within()) {
        Flow flow = ExecBlock(body);
        if (!NextRound('f', flow)) return flow;
        if (!(inWords ? words.Advance() : advance())) break;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::ExecWhile(const StmtCode &code) {
    const Stmt &s = *code.stmt;
    loops_.push_back('w');
    struct LoopPop {
        std::vector<char> &loops;
        ~LoopPop() { loops.pop_back(); }
    } pop{loops_};
    const BlockCode &body = *code.blocks[0];
    while (Condition(*s.target, "While")) {
        Flow flow = ExecBlock(body);
        if (!NextRound('w', flow)) return flow;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::ExecTry(const StmtCode &code) {
    const Stmt &s = *code.stmt;
    auto runFinally = [&] {
        if (s.hasElse) {
            Flow flow = ExecBlock(*code.elseBlock);
            (void)flow;
        }
    };
    std::optional<Value> caught;
    Flow flow = Flow::Normal;
    try {
        flow = ExecBlock(*code.blocks[0]);
    } catch (const host::ScriptException &e) {
        caught = e.Exception();
    }
    if (!caught) {
        runFinally();
        return flow;
    }
    for (size_t c = 0; c < s.catches.size(); ++c) {
        const CatchClause &clause = s.catches[c];
        if (!clause.className.empty()) {
            RequireClass(clause.className, clause.where);
            if (!host_.IsA(*caught, clause.className)) continue;
        }
        exceptionPlaced_ = false;
        try {
            BlockScope scope(*this);
            if (!clause.variable.empty()) {
                host::TypeRef type = RequireType(clause.className.empty() ? "RuntimeException" : clause.className,
                                                 clause.where);
                type.className = clause.className;  // a bare Catch e takes any exception object
                if (clause.slot < 0) throw ScriptError(clause.where, "the script runs only once it is checked");
                SetType(clause.slot, std::move(type));
                Declare(clause.slot, clause.variable, false, clause.where).value = std::move(*caught);
            }
            caught.reset();
            flow = ExecBlock(*code.catches[c]);
        } catch (const host::ScriptException &) {
            runFinally();
            throw;
        }
        runFinally();
        return flow;
    }
    runFinally();
    throw host::ScriptException(std::move(*caught));
}

// ---------- prepared loop bodies ----------

const Interpreter::ExprCode &Interpreter::Prepare(const Expr &e) {
    ExprCode &code = *exprCodes_.emplace_back(std::make_unique<ExprCode>());
    code.expr = &e;
    if (e.kind == Expr::Kind::Call && e.base->kind == Expr::Kind::Name && e.base->procedure &&
        e.args.size() <= e.base->procedure->params.size()) {
        bool byValue = true;
        for (const Parameter &q : e.base->procedure->params) byValue = byValue && !q.byRef;
        if (byValue) {
            for (const ExprPtr &arg : e.args) code.arguments.push_back(OperandFor(*arg));
            code.procedure = e.base->procedure;
            return code;
        }
    }
    if (e.kind == Expr::Kind::Binary && e.binaryOp != BinaryOp::And && e.binaryOp != BinaryOp::Or) {
        code.binary = true;
        code.left = OperandFor(*e.args[0]);
        code.right = OperandFor(*e.args[1]);
        auto pure = [](const Operand &o) { return o.from != Operand::From::Code || o.code->pure; };
        bool ring = e.binaryOp == BinaryOp::Add || e.binaryOp == BinaryOp::Subtract || e.binaryOp == BinaryOp::Multiply;
        code.pure = ring && pure(code.left) && pure(code.right);
    }
    return code;
}

inline bool Interpreter::IntegerOf(const Operand &operand, uint32_t &out) {
    const Value *v = nullptr;
    switch (operand.from) {
    case Operand::From::Slot: v = &frame_[static_cast<size_t>(operand.slot)].value; break;
    case Operand::From::Literal: v = &operand.literal; break;
    case Operand::From::Code: return operand.code->pure && IntegerOf(*operand.code, out);
    }
    if (v->kind() != Kind::Integer) return false;
    out = static_cast<uint32_t>(v->AsInteger());
    return true;
}

bool Interpreter::IntegerOf(const ExprCode &code, uint32_t &out) {
    uint32_t a, b;
    if (!IntegerOf(code.left, a) || !IntegerOf(code.right, b)) return false;
    switch (code.expr->binaryOp) {  // wrapping in 32 bits, as Integer arithmetic does
    case BinaryOp::Add: out = a + b; return true;
    case BinaryOp::Subtract: out = a - b; return true;
    case BinaryOp::Multiply: out = a * b; return true;
    default: return false;
    }
}

Interpreter::Operand Interpreter::OperandFor(const Expr &e) {
    Operand operand;
    switch (e.kind) {
    case Expr::Kind::Name:
        if (e.slot >= 0) {
            operand.from = Operand::From::Slot;
            operand.slot = e.slot;
            return operand;
        }
        break;
    case Expr::Kind::Integer: case Expr::Kind::Double: case Expr::Kind::Boolean:
        operand.from = Operand::From::Literal;
        operand.literal = Eval(e);  // the same value every time
        return operand;
    default: break;
    }
    operand.code = &Prepare(e);
    return operand;
}

const Interpreter::BlockCode &Interpreter::PrepareBlock(const Block &block) {
    BlockCode &code = *blockCodes_.emplace_back(std::make_unique<BlockCode>());
    code.statements.reserve(block.size());
    for (const StmtPtr &s : block) {
        StmtCode statement;
        statement.stmt = s.get();
        if (s->kind == Stmt::Kind::Assign && s->target->kind == Expr::Kind::Name && s->target->slot >= 0) {
            statement.slot = s->target->slot;
            statement.value = &Prepare(*s->value);
        }
        if (s->kind == Stmt::Kind::Return && s->target) statement.value = &Prepare(*s->target);
        for (const Block &inner : s->blocks) statement.blocks.push_back(&PrepareBlock(inner));
        statement.elseBlock = &PrepareBlock(s->elseBlock);
        for (const CatchClause &c : s->catches) statement.catches.push_back(&PrepareBlock(c.body));
        code.statements.push_back(std::move(statement));
    }
    return code;
}

Value Interpreter::Run(const ExprCode &code) {
    if (code.procedure) {
        Arguments values(code.arguments.size());
        for (const Operand &argument : code.arguments) values.Add(Fetch(argument));
        return Invoke(*code.procedure, values.data, values.count, nullptr, &code.expr->args, code.expr->base->where);
    }
    if (!code.binary) return Eval(*code.expr);
    Value a = Fetch(code.left);
    Value b = Fetch(code.right);
    return Combine(*code.expr, a, b);
}

Value Interpreter::Fetch(const Operand &operand) {
    switch (operand.from) {
    case Operand::From::Slot: return frame_[static_cast<size_t>(operand.slot)].value;
    case Operand::From::Literal: return operand.literal;
    case Operand::From::Code: break;
    }
    return Run(*operand.code);
}

// ---------- expressions ----------

const host::ClassInfo *Interpreter::ClassNamed(const Expr &e) {
    if (e.kind != Expr::Kind::Name || VariableNamed(e)) return nullptr;
    const host::ClassInfo *cls = host_.FindClass(e.name);
    return cls && !cls->isExtension ? cls : nullptr;
}

Value Interpreter::Eval(const Expr &e) {
    switch (e.kind) {
    case Expr::Kind::Integer:
        if (e.hexLiteral && e.integer <= 0xFFFFFFFFLL)  // like the host's constants: 32 bits, wrapping
            return Value::Integer(static_cast<int32_t>(static_cast<uint32_t>(e.integer)));
        return FittingInteger(e.integer);
    case Expr::Kind::Double: return Value::Double(e.number);
    case Expr::Kind::String: return host_.String(e.text);
    case Expr::Kind::Boolean: return Value::Boolean(e.boolean);
    case Expr::Kind::NilLiteral: return Value();
    case Expr::Kind::Name: return EvalName(e);
    case Expr::Kind::Member: return EvalMember(e);
    case Expr::Kind::Call: return EvalCall(e);
    case Expr::Kind::Unary: return EvalUnary(e);
    case Expr::Kind::Binary: return EvalBinary(e);
    case Expr::Kind::New: return EvalNewOf(e.name, e.args, e.where);
    case Expr::Kind::IsA: return EvalIsA(e);
    }
    throw ScriptError(e.where, "unknown expression");
}

Value Interpreter::EvalName(const Expr &e) {
    if (Variable *v = VariableNamed(e)) return v->value;
    if (e.procedure) return CallProcedure(*e.procedure, {}, e.where);
    if (ClassNamed(e))
        throw ScriptError(e.where, "\"" + e.name + "\" is a class: write New " + e.name + "(...) or " + e.name +
                                       ".member");
    if (const Builtin *b = FindBuiltin(e.name)) {
        if (b->minArgs == 0) return CallFunction(e, {}, e.where);
        throw ScriptError(e.where, std::string("the function ") + b->signature + " needs arguments");
    }
    throw ScriptError(e.where, "unknown name \"" + e.name + "\"");
}

Value Interpreter::EvalMember(const Expr &e) {
    if (const host::ClassInfo *cls = ClassNamed(*e.base))
        return AtPlace(e.where, [&] { return host_.GetShared(cls->name, e.name); });
    Value self = Eval(*e.base);
    if (self.kind() == Kind::Nil) RaiseHostException("NilObjectException", "reading " + e.name + " of a Nil object");
    if (self.kind() != Kind::Object)
        throw ScriptError(e.where, self.Describe() + " has no member \"" + e.name + "\"");
    if (Site *site = SiteOf(e))
        return AtPlace(e.where, [&] {
            return e.declaredClass ? host_.Get(self, *e.declaredClass, site->call) : host_.Get(self, site->call);
        });
    return AtPlace(e.where, [&] { return host_.Get(self, e.name); });
}

Value Interpreter::EvalCall(const Expr &e) {
    const Expr &callee = *e.base;
    if (callee.kind == Expr::Kind::Member) return CallMember(callee, e.args, e.where);
    if (callee.kind == Expr::Kind::Name) {
        if (callee.procedure) return CallProcedure(*callee.procedure, e.args, callee.where);
        if (Variable *v = VariableNamed(callee)) {
            if (v->value.kind() != Kind::Array)
                throw ScriptError(e.where, "\"" + *v->name + "\" is not an array or a function");
            if (e.args.size() != 1) throw ScriptError(e.where, "an array element takes one index");
            Value index = Eval(*e.args[0]);
            if (!IsIntegral(index.kind()))
                throw ScriptError(e.args[0]->where, "an array index must be an integer, found " + index.Describe());
            int64_t i = static_cast<int64_t>(Exact(index));
            int32_t upper = host_.ArrayUBound(v->value.AsArray());
            if (i < 0 || i > upper)
                RaiseHostException(host_.FindClass("OutOfBoundsException") ? "OutOfBoundsException" : "RuntimeException",
                                   "index " + std::to_string(i) + " is outside " + *v->name + "(0 to " +
                                       std::to_string(upper) + ")");
            return AtPlace(e.where, [&] { return host_.ArrayElement(v->value.AsArray(), static_cast<int32_t>(i)); });
        }
        if (ClassNamed(callee)) {
            if (e.isCast) return EvalCast(e);
            throw ScriptError(e.where, "write New " + callee.name + "(...) to make an instance of a class");
        }
        return CallFunction(callee, e.args, e.where);
    }
    throw ScriptError(e.where, "this expression cannot be called");
}

Interpreter::Site *Interpreter::SiteOf(const Expr &member) {
    if (member.site < 0) return nullptr;  // a member the check did not see: called by name
    size_t index = static_cast<size_t>(member.site);
    if (sites_.size() <= index) sites_.resize(index + 1);
    std::unique_ptr<Site> &site = sites_[index];
    if (!site || site->owner != &member) site = std::make_unique<Site>(member);
    return site.get();
}

const host::ClassInfo *Interpreter::PassedAs(const Expr &e, const Value &value) {
    if (!e.staticClass || value.kind() != Kind::Object) return nullptr;
    return host::InheritsFrom(host_.ClassOf(value.AsObject()), e.staticClass) ? nullptr : e.staticClass;
}

std::vector<Value> Interpreter::EvalArguments(const std::vector<ExprPtr> &args, const host::ClassInfo *cls,
                                              const std::string &member, bool shared,
                                              std::vector<Variable *> &byRefTargets, Site *site,
                                              std::vector<const host::ClassInfo *> &argumentsAs) {
    std::vector<Value> values;
    if (args.empty()) return values;
    values.reserve(args.size());
    if (site && site->byRefClass != cls) {
        site->byRefClass = cls;
        site->anyByRef = cls && AnyByRef(cls, member, shared);
    }
    bool byRefPossible = cls && (!site || site->anyByRef);
    for (size_t i = 0; i < args.size(); ++i) {
        const Expr &arg = *args[i];
        std::vector<host::TypeRef> byRefTypes;
        bool anyByValue = false;
        if (byRefPossible) byRefTypes = ByRefTypesAt(cls, member, shared, i, args.size(), anyByValue);
        if (!byRefTypes.empty() && !anyByValue && !VariableNamed(arg))
            throw ScriptError(arg.where, member + " takes a variable here (a byref " + byRefTypes[0].text +
                                             " that it writes to)");
        if (!byRefTypes.empty() && arg.kind == Expr::Kind::Name) {
            if (Variable *v = VariableNamed(arg)) {
                // As in the host language, a byref parameter takes a variable of exactly its type.
                bool fits = false;
                for (const host::TypeRef &t : byRefTypes) fits = fits || (!v->isArray && host::SameType(t, v->type));
                if (!fits)
                    throw ScriptError(arg.where, "\"" + *v->name + "\" is " + v->type.text + ", but " + member +
                                                     " takes a byref " + byRefTypes[0].text + " here");
                values.push_back(Value::ByRef(v->value));
                byRefTargets.push_back(v);
                continue;
            }
        }
        values.push_back(Eval(arg));
        if (const host::ClassInfo *as = PassedAs(arg, values.back())) {
            argumentsAs.resize(args.size(), nullptr);
            argumentsAs[i] = as;
        }
    }
    return values;
}

void Interpreter::AfterByRef(std::vector<Variable *> &byRefTargets, SourceLocation where) {
    // The engine wrote the callee's values back in the parameters' types; keep each variable's own.
    for (Variable *v : byRefTargets)
        v->value = Stored(Value(v->value), v->type, v->isArray, *v->name, where);
}

Value Interpreter::CallMember(const Expr &member, const std::vector<ExprPtr> &args, SourceLocation where) {
    std::vector<Variable *> byRefTargets;
    Site *site = SiteOf(member);
    std::vector<const host::ClassInfo *> argumentsAs;
    if (const host::ClassInfo *cls = ClassNamed(*member.base)) {
        std::vector<Value> values = EvalArguments(args, cls, member.name, true, byRefTargets, site, argumentsAs);
        Value result = AtPlace(where, [&] {
            return site ? host_.CallShared(*cls, site->call, values, argumentsAs)
                        : host_.CallShared(cls->name, member.name, values);
        });
        AfterByRef(byRefTargets, where);
        return result;
    }
    Value self = Eval(*member.base);
    if (self.kind() == Kind::Array && host::SameName(member.name, "Append")) {
        if (args.size() != 1) throw ScriptError(where, "Append takes one value");
        AppendTo(self, *args[0], where);
        return Value();
    }
    if (self.kind() == Kind::Nil) RaiseHostException("NilObjectException", "calling " + member.name + " on a Nil object");
    if (self.kind() != Kind::Object)
        throw ScriptError(member.where, self.Describe() + " has no method \"" + member.name + "\"");
    const host::ClassInfo *cls = AtPlace(where, [&] { return UsedClass(self, member); });
    std::vector<Value> values = EvalArguments(args, cls, member.name, false, byRefTargets, site, argumentsAs);
    Value result = AtPlace(where, [&] {
        if (!site) return host_.Call(self, member.name, std::move(values));
        const host::ClassInfo *as = member.declaredClass ? member.declaredClass : argumentsAs.empty() ? nullptr : cls;
        return as ? host_.Call(self, *as, site->call, values, argumentsAs) : host_.Call(self, site->call, values);
    });
    AfterByRef(byRefTargets, where);
    return result;
}

Value Interpreter::CallFunction(const Expr &name, const std::vector<ExprPtr> &args, SourceLocation where) {
    const Builtin *b = FindBuiltin(name.name);
    if (!b) throw ScriptError(name.where, "unknown function \"" + name.name + "\"");
    int count = static_cast<int>(args.size());
    if (count < b->minArgs || count > b->maxArgs)
        throw ScriptError(where, std::string("wrong number of arguments: ") + b->signature);
    std::vector<Value> values;
    for (const ExprPtr &arg : args) values.push_back(Eval(*arg));
    return AtPlace(where, [&] { return b->function(*this, values, where); });
}

Value Interpreter::EvalNewOf(const std::string &className, const std::vector<ExprPtr> &args, SourceLocation where) {
    const host::ClassInfo *cls = RequireClass(className, where);
    std::vector<Variable *> byRefTargets;
    std::vector<const host::ClassInfo *> argumentsAs;
    std::vector<Value> values = EvalArguments(args, cls, "Constructor", false, byRefTargets, nullptr, argumentsAs);
    Value result = AtPlace(where, [&] { return host_.New(*cls, values, argumentsAs); });
    AfterByRef(byRefTargets, where);
    return result;
}

Value Interpreter::EvalIsA(const Expr &e) {
    RequireClass(e.name, e.where);
    Value v = Eval(*e.base);
    if (v.kind() == Kind::Nil) return Value::Boolean(false);
    if (v.kind() != Kind::Object) throw ScriptError(e.where, "IsA needs an object, found " + v.Describe());
    return Value::Boolean(host_.IsA(v, e.name));
}

// ---------- procedures and handlers ----------

// A procedure as it runs: its body prepared once, its parameters' and result's types made once.
struct Interpreter::ProcedureCode {
    const Procedure *procedure = nullptr;
    const BlockCode *body = nullptr;
    std::vector<host::TypeRef> params;
    host::TypeRef result;
};

Interpreter::ProcedureCode &Interpreter::CodeOf(const Procedure &p) {
    if (p.frameSize < 0 || p.index < 0) throw ScriptError(p.where, "the script runs only once it is checked");
    size_t index = static_cast<size_t>(p.index);
    if (procedureCodes_.size() <= index) procedureCodes_.resize(index + 1);
    std::unique_ptr<ProcedureCode> &code = procedureCodes_[index];
    if (code && code->procedure == &p) return *code;
    auto made = std::make_unique<ProcedureCode>();
    for (const Parameter &q : p.params) made->params.push_back(RequireType(q.typeName, q.typeWhere));
    if (p.isFunction) made->result = RequireType(p.resultType, p.resultWhere);
    made->body = &PrepareBlock(p.body);
    made->procedure = &p;
    code = std::move(made);
    return *code;
}

Value Interpreter::CallProcedure(const Procedure &p, const std::vector<ExprPtr> &args, SourceLocation where) {
    Arguments values(args.size());
    std::vector<Variable *> byRef;
    for (size_t i = 0; i < args.size(); ++i) {
        if (p.params[i].byRef) {
            Variable *v = VariableNamed(*args[i]);
            if (!v) throw ScriptError(args[i]->where, p.name + " takes a variable for \"" + p.params[i].name + "\"");
            byRef.resize(args.size(), nullptr);
            byRef[i] = v;
            values.Add(v->value);
        } else {
            values.Add(Eval(*args[i]));
        }
    }
    return Invoke(p, values.data, values.count, byRef.empty() ? nullptr : byRef.data(), &args, where);
}

Value Interpreter::Invoke(const Procedure &p, Value *values, size_t count, Variable *const *byRef,
                          const std::vector<ExprPtr> *argumentExprs, SourceLocation where) {
    if (callDepth_ >= kMaxCallDepth)
        throw ScriptError(where, "calls nested too deeply: more than " + std::to_string(kMaxCallDepth) +
                                     " Sub and Function calls one inside another (a recursion that does not end?)");
    const char *here = static_cast<const char *>(__builtin_frame_address(0));
    if (stackBase_ && here < stackBase_ && static_cast<size_t>(stackBase_ - here) > stackBudget_)
        throw ScriptError(where, "calls nested too deeply: " + std::to_string(callDepth_) +
                                     " Sub and Function calls one inside another use up the host's stack");
    ProcedureCode &code = CodeOf(p);
    size_t depth = static_cast<size_t>(callDepth_);
    if (frames_.size() <= depth) {
        frames_.resize(depth + 1);
        declaredAt_.resize(depth + 1);
        loopsAt_.resize(depth + 1);
    }
    // The caller's frame waits in the pool while the callee's is in force; neither moves, so the
    // caller's variables that ByRef arguments name stay where they are. The caller's loops wait
    // there too: an Exit or Continue in the body acts on the body's own loops.
    struct Frame {
        Interpreter &in;
        size_t depth;
        Frame(Interpreter &interpreter, size_t d, size_t size) : in(interpreter), depth(d) {
            std::swap(in.frame_, in.frames_[depth]);
            std::swap(in.declared_, in.declaredAt_[depth]);
            std::swap(in.loops_, in.loopsAt_[depth]);
            if (in.frame_.size() < size) in.frame_.resize(size);
            ++in.callDepth_;
        }
        size_t parameters = 0;  // bound so far, in the first slots; released after the locals
        ~Frame() {
            in.ReleaseDown(0);
            while (parameters > 0) in.frame_[--parameters].value = Value();
            std::swap(in.frame_, in.frames_[depth]);
            std::swap(in.declared_, in.declaredAt_[depth]);
            std::swap(in.loops_, in.loopsAt_[depth]);
            --in.callDepth_;
        }
    } frame(*this, depth, static_cast<size_t>(p.frameSize));
    for (size_t i = 0; i < p.params.size(); ++i) {
        const Parameter &q = p.params[i];
        Variable &v = frame_[i];
        if (v.declaredBy != &q) {  // the slot keeps what the parameter gave it last time
            v.type = code.params[i];
            v.declaredBy = &q;
            v.name = &q.name;
            v.isArray = false;
            v.isConstant = false;
            v.where = q.where;
        }
        Value value = i < count ? std::move(values[i]) : Eval(*q.defaultValue);
        // An argument the check proved fits the parameter's declared type is kept as it is, as
        // is the value of a variable passed ByRef, which is of exactly that type.
        bool fits = i < count && ((byRef && byRef[i]) || (argumentExprs && (*argumentExprs)[i]->declaredFit));
        if (!host::StoresAsIs(value.kind(), v.type.kind))
            value = Stored(value, v.type, false, q.name, i < count ? where : q.defaultValue->where, fits);
        v.value = std::move(value);
        frame.parameters = i + 1;
    }
    returned_ = Value();
    returnedFits_ = false;
    struct ResultKind {
        bool &flag;
        bool was;
        ResultKind(bool &f, bool now) : flag(f), was(f) { flag = now; }
        ~ResultKind() { flag = was; }
    } resultKind(returnsInteger_, p.isFunction && code.result.kind == Kind::Integer);
    ExecBlock(*code.body);
    // ByRef parameters give their values back to the caller's variables, in their own types.
    for (size_t i = 0; byRef && i < count; ++i) {
        if (!byRef[i]) continue;
        Variable &target = *byRef[i];
        target.value = Stored(frame_[i].value, target.type, target.isArray, *target.name, where, true);
    }
    if (!p.isFunction) return Value();
    Value result = std::move(returned_);
    returned_ = Value();
    if (host::StoresAsIs(result.kind(), code.result.kind)) return result;
    if (result.IsNil() && code.result.kind != Kind::Object && code.result.kind != Kind::Nil)
        return DefaultValue(code.result, false, p.resultWhere);  // no Return: the result type's default
    return Stored(result, code.result, false, p.name, where, returnedFits_);
}

Interpreter::Flow Interpreter::ExecReturn(const StmtCode &code) {
    uint32_t integer;
    if (returnsInteger_ && code.value && code.value->pure && IntegerOf(*code.value, integer)) {
        returned_.SetInteger(static_cast<int32_t>(integer));  // Integer arithmetic, as an assignment does
        return Flow::ExitProcedure;
    }
    returned_ = code.value ? Run(*code.value) : Value();
    returnedFits_ = code.stmt->target && code.stmt->target->declaredFit;
    return Flow::ExitProcedure;
}

void Interpreter::ExecHandlerStatement(const Stmt &s) {
    const Expr &event = *s.target;
    Value object = Eval(*event.base);
    bool adding = s.kind == Stmt::Kind::AddHandler;
    if (object.IsNil())
        RaiseHostException("NilObjectException", std::string(adding ? "AddHandler" : "RemoveHandler") + " on a Nil object");
    if (object.kind() != Kind::Object || !s.procedure)
        throw ScriptError(event.base->where, "this value raises no events: " + object.Describe());
    const host::ClassInfo *cls = AtPlace(event.where, [&] { return host_.ClassOf(object.AsObject()); });
    int row = FindHostEvent(*cls, event.name);
    if (row < 0) throw ScriptError(event.where, "class " + cls->name + " has no event " + event.name);
    std::string problem = HandlerShapeProblem(*s.procedure, row, *cls);
    if (!problem.empty()) throw ScriptError(s.nameLocations[0], problem);
    std::string refused = adding ? AddHostHandler(object.AsObject(), row, s.procedure)
                                 : RemoveHostHandler(object.AsObject(), row, s.procedure);
    if (!refused.empty()) RaiseHostException("RuntimeException", refused);
}

bool Interpreter::RunHandler(const void *handler, REALobjectStruct *sender, int row, const EventArguments &args) {
    const Procedure &p = *static_cast<const Procedure *>(handler);
    const HostEventRow &r = HostEventRows()[static_cast<size_t>(row)];
    Value values[3] = {Value::RetainObject(sender)};
    size_t count = 1;
    if (r.passes == EventPasses::Point) {
        values[count++] = Value::Integer(args.x);
        values[count++] = Value::Integer(args.y);
    }
    if (r.passes == EventPasses::Key) values[count++] = host_.String(args.key);
    // The handler runs as a part of the statement that dispatched the event, which is what a
    // failure in it names once it has its own place.
    SourceLocation was = runningWhere_;
    Value result = Invoke(p, values, count, nullptr, nullptr, p.where);
    runningWhere_ = was;
    return r.result == EventResult::Boolean && result.kind() == Kind::Boolean && result.AsBoolean();
}

const host::ClassInfo *Interpreter::UsedClass(const Value &self, const Expr &member) {
    const host::ClassInfo *own = host_.ClassOf(self.AsObject());
    const host::ClassInfo *declared = member.declaredClass;
    return !declared || host::InheritsFrom(own, declared) ? own : declared;
}

Value Interpreter::EvalCast(const Expr &e) {
    const host::ClassInfo *cls = RequireClass(e.base->name, e.base->where);
    Value v = Eval(*e.args[0]);
    if (v.kind() == Kind::Nil) return v;  // Nil is Nil of every class
    if (v.kind() != Kind::Object)
        throw ScriptError(e.args[0]->where, "cannot cast " + v.Describe() + " to " + cls->name + ": a cast takes an object");
    const host::ClassInfo *own = host_.ClassOf(v.AsObject());
    if (!host::InheritsFrom(own, cls))
        RaiseHostException("IllegalCastException", "an object of class " + own->name + " is not " + cls->name);
    return v;
}

void Interpreter::AppendTo(const Value &array, const Expr &valueExpr, SourceLocation where) {
    Value element = Eval(valueExpr);
    host::TypeRef type = AtPlace(where, [&] { return host_.ArrayElementType(array.AsArray()); });
    Value stored;
    if (valueExpr.declaredFit && element.kind() == Kind::Object && type.kind == Kind::Object) {
        stored = std::move(element);
    } else {
        try {
            stored = host::ConvertForStore(element, type, false);
        } catch (const host::CallError &) {
            throw ScriptError(valueExpr.where, "type mismatch: an array of " + type.text + " cannot take " + element.Describe());
        }
    }
    AtPlace(where, [&] { host_.ArrayAppend(array.AsArray(), stored); });
}

// ---------- the loops and the choice beside For and While ----------

bool Interpreter::NextRound(char loop, Flow &flow) {
    Flow exit = loop == 'f' ? Flow::ExitFor : loop == 'w' ? Flow::ExitWhile : Flow::ExitDo;
    Flow next = loop == 'f' ? Flow::ContinueFor : loop == 'w' ? Flow::ContinueWhile : Flow::ContinueDo;
    if (flow == Flow::Normal || flow == next) {
        flow = Flow::Normal;
        return true;
    }
    if (flow == exit) flow = Flow::Normal;
    return false;
}

Interpreter::Flow Interpreter::LoopJump(const Stmt &s) {
    char loop = s.exitWhat.empty() ? loops_.back() : s.exitWhat[0] == 'f' ? 'f' : s.exitWhat[0] == 'w' ? 'w' : 'd';
    if (s.kind == Stmt::Kind::Exit) return loop == 'f' ? Flow::ExitFor : loop == 'w' ? Flow::ExitWhile : Flow::ExitDo;
    return loop == 'f' ? Flow::ContinueFor : loop == 'w' ? Flow::ContinueWhile : Flow::ContinueDo;
}

namespace {

struct LoopMark {
    std::vector<char> &loops;
    LoopMark(std::vector<char> &l, char kind) : loops(l) { loops.push_back(kind); }
    ~LoopMark() { loops.pop_back(); }
};

}  // namespace

Interpreter::Flow Interpreter::ExecSelect(const StmtCode &code) {
    const Stmt &s = *code.stmt;
    Value subject = Eval(*s.target);  // once, whatever the number of tests
    for (size_t i = 0; i < s.cases.size(); ++i) {
        for (const CaseTest &test : s.cases[i].tests) {
            // Compare: subject op value; Equal: subject = value; Range: subject >= low, then <= high.
            if (!Combine(*test.test, subject, Eval(*test.low)).AsBoolean()) continue;
            if (test.form == CaseTest::Form::Range && !Combine(*test.upper, subject, Eval(*test.high)).AsBoolean()) continue;
            return ExecBlock(*code.blocks[i]);
        }
    }
    if (s.hasElse) return ExecBlock(*code.elseBlock);
    return Flow::Normal;
}

Interpreter::Flow Interpreter::ExecForEach(const StmtCode &code) {
    const Stmt &s = *code.stmt;
    BlockScope scope(*this);
    Value array = Eval(*s.value);
    if (array.kind() == Kind::Nil) RaiseHostException("NilObjectException", "For Each over a Nil array");
    if (array.kind() != Kind::Array)
        throw ScriptError(s.value->where, "For Each needs an array after In, found " + array.Describe());
    int slot = SlotOf(s, 0);
    Variable *element = &frame_[static_cast<size_t>(slot)];
    if (!s.typeName.empty()) {
        const host::TypeRef &type = TypeFor(slot, &s, s.typeName, s.typeWhere);
        Value initial = DefaultValue(type, false, s.typeWhere);
        element = &Declare(slot, s.names[0], false, s.nameLocations[0]);
        element->value = std::move(initial);
    }
    LoopMark mark(loops_, 'f');
    const BlockCode &body = *code.blocks[0];
    // Each element as it is when its round begins: elements appended by the body are met too.
    for (int32_t i = 0; i <= host_.ArrayUBound(array.AsArray()); ++i) {
        element->value = Stored(host_.ArrayElement(array.AsArray(), i), element->type, element->isArray, s.names[0],
                                s.value->where, s.value->declaredFit);
        Flow flow = ExecBlock(body);
        if (!NextRound('f', flow)) return flow;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::ExecDo(const StmtCode &code) {
    const Stmt &s = *code.stmt;
    LoopMark mark(loops_, 'd');
    auto goOn = [&] {
        bool condition = Condition(*s.target, s.until ? "Until" : "While");
        return s.until ? !condition : condition;
    };
    const BlockCode &body = *code.blocks[0];
    for (;;) {
        if (s.target && !s.testAtEnd && !goOn()) break;
        Flow flow = ExecBlock(body);
        if (!NextRound('d', flow)) return flow;
        if (s.target && s.testAtEnd && !goOn()) break;
    }
    return Flow::Normal;
}

}  // namespace tkvscript
