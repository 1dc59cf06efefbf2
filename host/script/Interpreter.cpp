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
#include "Registers.h"
#include "tkvhost/Conversions.h"
#include "tkvhost/Lookup.h"

namespace tkvscript {

namespace {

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
    frames_.resize(kMaxCallDepth + 1);
}

Interpreter::~Interpreter() {
    ReleaseDown(0);
    ForgetAllHandlers();  // the handlers are this interpreter's procedures
}

// ---------- slots and variables ----------

void Interpreter::ReleaseDown(size_t count) {
    // Variables go in reverse order of declaration, so objects die as they would in the host.
    while (declared_.size() > count) {
        Variable &v = frame_[static_cast<size_t>(declared_.back())];
        declared_.pop_back();
        v.value.Clear();
    }
}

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
// The outermost run marks where the stack began and the address below which a call may not go
// (nullptr while no run is on, which no frame is below): a call's check is one comparison.
struct StackBase {
    const char *&base;
    const char *&limit;
    bool outermost;
    StackBase(const char *&b, const char *&l, size_t budget) : base(b), limit(l), outermost(!b) {
        if (!outermost) return;
        base = static_cast<const char *>(__builtin_frame_address(0));
        limit = reinterpret_cast<uintptr_t>(base) > budget ? base - budget : nullptr;
    }
    ~StackBase() {
        if (!outermost) return;
        base = nullptr;
        limit = nullptr;
    }
};

}  // namespace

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

// Sized before the run, so that a register never moves while ByRef arguments and loops hold it.
void Interpreter::MakeRoom(size_t registers) { ShowFrame(static_cast<size_t>(callDepth_), registers); }

void Interpreter::ReleaseRegisters(size_t from) {
    for (size_t r = from; r < frame_.size(); ++r)
        frame_[r].value.Clear();
}

// A session's groups keep their variables in the slots after those of the groups before, and
// their temporaries after every slot a group has declared.
std::unique_ptr<Chunk> Interpreter::CompiledScript(const Script &script, bool session) {
    size_t slots = static_cast<size_t>(HighestSlot(script.statements) + 1);
    if (session) {
        sessionSlots_ = std::max(sessionSlots_, slots);
        slots = sessionSlots_;
    }
    auto chunk = std::make_unique<Chunk>();
    // After a script's last statement the run names none; after a session's group, the prompt
    // goes on with the group's last statement named.
    Compile(script.statements, static_cast<int32_t>(slots), false, session, *chunk);
    return chunk;
}

std::string Interpreter::Disassembly(const Script &script) {
    std::string text = tkvscript::Disassemble(*CompiledScript(script, false));
    for (const std::unique_ptr<Procedure> &p : script.procedures)
        text += (p->isFunction ? "Function " : "Sub ") + p->name + "\n" + tkvscript::Disassemble(CodeOf(*p).body);
    procedureCodes_.clear();
    return text;
}

void Interpreter::Run(const Script &script, const std::function<void()> &afterLastStatement) {
    exceptionPlaced_ = false;
    StackBase stackBase(stackBase_, stackLimit_, stackBudget_);
    HandlerRunnerScope runner(this);
    // The handlers are the script's procedures: they go with it.
    struct Unbind {
        ~Unbind() { ForgetAllHandlers(); }
    } unbind;
    HostEvent event;  // the whole run is one event of the host's loop
    // What was compiled for another script's statements does not apply to this one's.
    sites_.clear();
    procedureCodes_.clear();
    std::unique_ptr<Chunk> compiled = CompiledScript(script, false);
    const Chunk &code = *compiled;
    MakeRoom(static_cast<size_t>(code.registers));
    try {
        // The script's variables stay until the events it posted are dispatched: its windows
        // and controls are still there for them.
        Execute(code, 0);
        ReleaseRegisters(static_cast<size_t>(HighestSlot(script.statements) + 1));
        runningWhere_ = {};  // the statements are over: what follows is no statement's
        HostEvent::DispatchQueued();  // the end of the script's event
        // The script's variables outlive `afterLastStatement` (the display's loop, with --show).
        if (afterLastStatement) afterLastStatement();
    } catch (...) {
        runningWhere_ = {};
        ReleaseDown(0);
        ReleaseRegisters(0);
        throw;
    }
    runningWhere_ = {};  // the script's variables go once no statement runs
    ReleaseDown(0);
    ReleaseRegisters(0);
}

void Interpreter::RunInSession(const Script &group) {
    exceptionPlaced_ = false;
    StackBase stackBase(stackBase_, stackLimit_, stackBudget_);
    HandlerRunnerScope runner(this);
    HostEvent event;  // each group is one event of the host's loop
    std::unique_ptr<Chunk> compiled = CompiledScript(group, true);
    const Chunk &code = *compiled;
    MakeRoom(static_cast<size_t>(code.registers));
    size_t kept = declared_.size();
    try {
        Execute(code, 0);
        ReleaseRegisters(sessionSlots_);
        HostEvent::DispatchQueued();
    } catch (...) {
        ReleaseRegisters(sessionSlots_);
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

// The statements the compiler leaves to their parsed form: those that run once or rarely (a
// constant, a New, a Raise, AddHandler) and the forms that end in an error.
void Interpreter::ExecLeaf(const Stmt &s) {
    switch (s.kind) {
    case Stmt::Kind::Dim: ExecDim(s); return;
    case Stmt::Kind::Assign: ExecAssign(s); return;
    case Stmt::Kind::Call: ExecCallStatement(s); return;
    case Stmt::Kind::Raise: ExecRaise(s); return;
    case Stmt::Kind::AddHandler:
    case Stmt::Kind::RemoveHandler: ExecHandlerStatement(s); return;
    default: throw ScriptError(s.where, "the script runs only once it is checked");
    }
}

void Interpreter::StoreVariable(Variable &v, Value value, const Stmt &s) {
    if (v.isConstant) throw ScriptError(s.target->where, "\"" + *v.name + "\" is a constant");
    if (!v.isArray && host::StoresAsIs(value.kind(), v.type.kind))
        v.value = std::move(value);  // of the variable's own kind
    else
        v.value = Stored(value, v.type, v.isArray, *v.name, s.value->where, s.value->declaredFit);
}

namespace {

// The UTF-8 bytes a String holds, read where they are; false for text in another encoding.
bool Utf8Of(const Value &s, std::string_view &bytes) {
    auto *record = reinterpret_cast<const REALstringRecord *>(s.AsString());
    if (!record) {
        bytes = {};
        return true;
    }
    if (record->encoding != host::kEncodingUTF8 && record->encoding != host::kEncodingASCII) return false;
    bytes = std::string_view(reinterpret_cast<const char *>(record->storage + 1), static_cast<size_t>(record->length));
    return true;
}

}  // namespace

// s = s + t (or s & t) on a String variable: t appended in place when the variable alone holds
// its text; `right`: t's register (nullptr: the literal on the operation's right).
void Interpreter::AppendString(Variable &v, const Value *right, const Stmt &s) {
    if (!right && v.value.kind() == Kind::String && !v.isConstant && !v.isArray) {
        // The literal's text as the parse kept it: no host string is made for it.
        const std::string &literal = s.value->args[1]->text;
        if (!host_.AppendInPlace(v.value, literal.data(), literal.size()))
            v.value = host_.String(host_.Text(v.value.AsString()) + literal);
        return;
    }
    const Expr &operation = *s.value;
    const Expr &rightExpr = *operation.args[1];
    if (v.isConstant || v.isArray || v.value.kind() != Kind::String) {
        Value r = right ? *right : Eval(rightExpr);
        StoreVariable(v, Combine(operation, v.value, r), s);
        return;
    }
    std::string_view appended;
    std::string text;
    if (!right) {
        appended = rightExpr.text;
    } else if (operation.binaryOp == BinaryOp::Add && right->kind() != Kind::String && right->kind() != Kind::Nil) {
        Value left = v.value;  // a number: the operator says why it cannot be added
        v.value = Stored(Combine(operation, left, *right), v.type, false, *v.name, s.value->where);
        return;
    } else if (right->kind() != Kind::String || right->AsString() == v.value.AsString() || !Utf8Of(*right, appended)) {
        // s = s + s reads the text before it grows; text in another encoding is converted.
        text = ToText(*right, rightExpr.where);
        appended = text;
    }
    if (!host_.AppendInPlace(v.value, appended))
        v.value = host_.String(host_.Text(v.value.AsString()) + std::string(appended));
}

void Interpreter::ExecAssign(const Stmt &s) {
    const Expr &target = *s.target;
    switch (target.kind) {
    case Expr::Kind::Name: {
        Variable *v = VariableNamed(target);
        if (!v) {
            if (ClassNamed(target)) throw ScriptError(target.where, "cannot assign to the class \"" + target.name + "\"");
            throw ScriptError(target.where, "unknown variable \"" + target.name + "\" (declare it with Dim)");
        }
        StoreVariable(*v, Eval(*s.value), s);
        return;
    }
    case Expr::Kind::Member: {
        if (const host::ClassInfo *cls = ClassNamed(*target.base)) {
            Value value = Eval(*s.value);
            AtPlace(target.where, [&] { host_.SetShared(cls->name, target.name, std::move(value)); });
            return;
        }
        Value self = Eval(*target.base);
        Value value = Eval(*s.value);
        SetMember(self, target, value, *s.value);
        return;
    }
    default:
        throw ScriptError(target.where, "only variables and properties can be assigned");
    }
}

void Interpreter::SetMember(const Value &self, const Expr &target, const Value &value, const Expr &valueExpr) {
    if (self.kind() == Kind::Nil) RaiseHostException("NilObjectException", "assigning " + target.name + " of a Nil object");
    if (self.kind() != Kind::Object)
        throw ScriptError(target.where, self.Describe() + " has no property \"" + target.name + "\"");
    if (Site *site = SiteOf(target)) {
        AtPlace(target.where, [&] {
            const host::ClassInfo *valueAs = PassedAs(valueExpr, value);
            const host::ClassInfo *as = target.declaredClass;
            if (!as && valueAs) as = host_.ClassOf(self.AsObject());
            if (as)
                host_.Set(self, *as, site->call, value, valueAs);
            else
                host_.Set(self, site->call, value);
        });
        return;
    }
    AtPlace(target.where, [&] { host_.Set(self, target.name, value); });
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

void Interpreter::Print(const Value *value, const Stmt &s) {
    std::string line = value ? ToText(*value, s.args[0]->where) : std::string();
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
    return GetMember(Eval(*e.base), e);
}

Value Interpreter::GetMember(const Value &self, const Expr &e) {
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
            return Element(*v, Eval(*e.args[0]), e);
        }
        if (ClassNamed(callee)) {
            if (e.isCast) return EvalCast(e);
            throw ScriptError(e.where, "write New " + callee.name + "(...) to make an instance of a class");
        }
        return CallFunction(callee, e.args, e.where);
    }
    throw ScriptError(e.where, "this expression cannot be called");
}

Value Interpreter::Element(const Variable &array, const Value &index, const Expr &e) {
    if (array.value.kind() != Kind::Array)
        throw ScriptError(e.where, "\"" + *array.name + "\" is not an array or a function");
    if (index.kind() == Kind::Integer)  // the common index: no search for the array
        if (const Value *element = host_.HeldArrayElement(array.value, index.AsInteger())) return *element;
    if (!IsIntegral(index.kind()))
        throw ScriptError(e.args[0]->where, "an array index must be an integer, found " + index.Describe());
    int64_t i = static_cast<int64_t>(Exact(index));
    int32_t upper = host_.ArrayUBound(array.value.AsArray());
    if (i < 0 || i > upper)
        RaiseHostException(host_.FindClass("OutOfBoundsException") ? "OutOfBoundsException" : "RuntimeException",
                           "index " + std::to_string(i) + " is outside " + *array.name + "(0 to " +
                               std::to_string(upper) + ")");
    return AtPlace(e.where, [&] { return host_.ArrayElement(array.value.AsArray(), static_cast<int32_t>(i)); });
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
                                              std::vector<const host::ClassInfo *> &argumentsAs,
                                              const int32_t *sources) {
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
        if (sources)
            values.push_back(frame_[static_cast<size_t>(sources[i])].value);
        else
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
    return CallMemberOn(Eval(*member.base), member, args, where);
}

Value Interpreter::CallMemberOn(const Value &self, const Expr &member, const std::vector<ExprPtr> &args,
                                SourceLocation where, const int32_t *sources) {
    std::vector<Variable *> byRefTargets;
    Site *site = SiteOf(member);
    std::vector<const host::ClassInfo *> argumentsAs;
    if (self.kind() == Kind::Array && host::SameName(member.name, "Append")) {
        if (args.size() != 1) throw ScriptError(where, "Append takes one value");
        if (sources)
            AppendValue(self, frame_[static_cast<size_t>(sources[0])].value, *args[0], where);
        else
            AppendTo(self, *args[0], where);
        return Value();
    }
    if (self.kind() == Kind::Nil) RaiseHostException("NilObjectException", "calling " + member.name + " on a Nil object");
    if (self.kind() != Kind::Object)
        throw ScriptError(member.where, self.Describe() + " has no method \"" + member.name + "\"");
    const host::ClassInfo *cls = AtPlace(where, [&] { return UsedClass(self, member); });
    std::vector<Value> values = EvalArguments(args, cls, member.name, false, byRefTargets, site, argumentsAs, sources);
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
    AppendValue(array, Eval(valueExpr), valueExpr, where);
}

void Interpreter::AppendValue(const Value &array, Value element, const Expr &valueExpr, SourceLocation where) {
    // An element of the elements' own kind needs no conversion (an object's class is checked below).
    if (array.kind() == Kind::Array && element.kind() != Kind::Object && element.kind() == host_.HeldArrayElementKind(array)) {
        host_.HeldArrayAppend(array, std::move(element));  // of the elements' own kind
        return;
    }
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

}  // namespace tkvscript
