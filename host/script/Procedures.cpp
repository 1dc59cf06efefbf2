// Sub and Function calls and the handlers events run: a call takes the frame kept for its depth
// (no frame is made per call), binds the arguments into the first registers, runs the callee's
// compiled body, writes ByRef parameters back and gives the result in the declared type.
#include "HostEvent.h"
#include "CallFrames.h"
#include "Registers.h"

namespace tkvscript {

namespace {

bool Declares(const Block &block) {
    for (const StmtPtr &s : block) {
        if (s->kind == Stmt::Kind::Dim || !s->typeName.empty() || !s->catches.empty()) return true;
        for (const Block &b : s->blocks)
            if (Declares(b)) return true;
        if (Declares(s->elseBlock)) return true;
    }
    return false;
}

// Whether the end of a call may let go of an object, a string or an array (a parameter or a local
// of such a type): what it sends the toolkit then is named by the body's last statement.
bool LetsGoOfValues(const Procedure &p) {
    for (const Parameter &q : p.params) {
        host::Kind kind = host::ParseType(q.typeName).kind;
        if (kind != Kind::Integer && kind != Kind::Double && kind != Kind::Boolean) return true;
    }
    return Declares(p.body);
}

}  // namespace

Interpreter::ProcedureCode &Interpreter::CodeOf(const Procedure &p) {
    if (p.frameSize < 0 || p.index < 0) throw ScriptError(p.where, "the script runs only once it is checked");
    size_t index = static_cast<size_t>(p.index);
    if (procedureCodes_.size() <= index) procedureCodes_.resize(index + 1);
    std::unique_ptr<ProcedureCode> &code = procedureCodes_[index];
    if (code && code->procedure == &p) return *code;
    auto made = std::make_unique<ProcedureCode>();
    for (const Parameter &q : p.params) made->params.push_back(RequireType(q.typeName, q.typeWhere));
    if (p.isFunction) made->result = RequireType(p.resultType, p.resultWhere);
    Compile(p.body, p.frameSize, true, LetsGoOfValues(p), made->body);
    bool anyByRef = false;
    for (const Parameter &q : p.params) anyByRef = anyByRef || q.byRef;
    made->fromRegisters = anyByRef ? -1 : static_cast<int32_t>(p.params.size());
    made->procedure = &p;
    code = std::move(made);
    return *code;
}

// A call from the general path: the arguments evaluated from their expressions.
Value Interpreter::CallProcedure(const Procedure &p, const std::vector<ExprPtr> &args, SourceLocation where) {
    std::vector<Value> values;
    values.reserve(args.size());
    std::vector<Variable *> byRef;
    for (size_t i = 0; i < args.size(); ++i) {
        if (p.params[i].byRef) {
            Variable *v = VariableNamed(*args[i]);
            if (!v) throw ScriptError(args[i]->where, p.name + " takes a variable for \"" + p.params[i].name + "\"");
            byRef.resize(args.size(), nullptr);
            byRef[i] = v;
            values.push_back(v->value);
        } else {
            values.push_back(Eval(*args[i]));
        }
    }
    Arguments from;
    from.values = values.data();
    from.count = values.size();
    Value result;
    Invoke(p, from, byRef.empty() ? nullptr : byRef.data(), &args, where, result);
    return result;
}

void Interpreter::Invoke(const Procedure &p, const Arguments &args, Variable *const *byRef,
                         const std::vector<ExprPtr> *argumentExprs, const SourceLocation &where, Value &result,
                         const ProcedureCode *cached) {
    if (callDepth_ >= kMaxCallDepth)
        throw ScriptError(where, "calls nested too deeply: more than " + std::to_string(kMaxCallDepth) +
                                     " Sub and Function calls one inside another (a recursion that does not end?)");
    if (static_cast<const char *>(__builtin_frame_address(0)) < stackLimit_)
        throw ScriptError(where, "calls nested too deeply: " + std::to_string(callDepth_) +
                                     " Sub and Function calls one inside another use up the host's stack");
    const ProcedureCode &code = cached ? *cached : CodeOf(p);
    Frame frame(*this, static_cast<size_t>(code.body.registers));
    const size_t count = args.count;
    for (size_t i = 0; i < p.params.size(); ++i) {
        const Parameter &q = p.params[i];
        Variable &v = frame_[i];
        v.BindTo(q, code.params[i]);
        if (i < count) {
            Value &given = args.At(i);
            if (host::StoresAsIs(given.kind(), v.type.kind)) {  // of the parameter's own kind, as it is
                if (args.Taken(i))
                    MoveValue(v.value, given);
                else
                    CopyValue(v.value, given);
                continue;
            }
        }
        Value value = i >= count ? Eval(*q.defaultValue) : args.Taken(i) ? std::move(args.At(i)) : args.At(i);
        // An argument the check proved fits the parameter's declared type is kept as it is, as
        // is the value of a variable passed ByRef, which is of exactly that type.
        bool fits = i < count && ((byRef && byRef[i]) || (argumentExprs && (*argumentExprs)[i]->declaredFit));
        v.value = Stored(value, v.type, false, q.name, i < count ? where : q.defaultValue->where, fits);
    }
    returned_.Clear();
    returnedFits_ = false;
    Execute(code.body, 0);
    // ByRef parameters give their values back to the caller's variables, in their own types.
    for (size_t i = 0; byRef && i < count; ++i) {
        if (!byRef[i]) continue;
        Variable &target = *byRef[i];
        target.value = Stored(frame_[i].value, target.type, target.isArray, *target.name, where, true);
    }
    TakeResult(code, where, result);
}

void Interpreter::TakeResult(const ProcedureCode &code, const SourceLocation &where, Value &result) {
    const Procedure &p = *code.procedure;
    if (!p.isFunction) {
        result.Clear();
        return;
    }
    if (host::StoresAsIs(returned_.kind(), code.result.kind)) {
        MoveValue(result, returned_);
        returned_.Clear();
        return;
    }
    Value given = std::move(returned_);
    if (given.IsNil() && code.result.kind != Kind::Object && code.result.kind != Kind::Nil)
        result = DefaultValue(code.result, false, p.resultWhere);  // no Return: the result type's default
    else
        result = Stored(given, code.result, false, p.name, where, returnedFits_);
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
    Arguments from;
    from.values = values;
    from.count = count;
    Value result;
    Invoke(p, from, nullptr, nullptr, p.where, result);
    runningWhere_ = was;
    return r.result == EventResult::Boolean && result.kind() == Kind::Boolean && result.AsBoolean();
}

}  // namespace tkvscript
