// A call's frame, and the call the dispatch loop makes of a procedure with no ByRef parameter:
// shared by Procedures.cpp and the dispatch loop (Vm.cpp), into which the call is compiled whole.
#pragma once

#include "Registers.h"
#include "tkvhost/Conversions.h"

namespace tkvscript {

// The callee's frame is the one kept for its depth, the caller's stays where it is: the window
// moves to the callee's and back.
struct Interpreter::Frame {
    Interpreter &in;
    Window caller;
    size_t registers;     // the callee's: what its run may have left in the temporaries
    size_t declarations;  // the caller's, below the callee's on the one list of declarations
    Frame(Interpreter &interpreter, size_t size)
        : in(interpreter), caller(interpreter.frame_), registers(size), declarations(interpreter.declared_.size()) {
        in.ShowFrame(static_cast<size_t>(in.callDepth_) + 1, size);
        ++in.callDepth_;
    }
    ~Frame() {
        if (in.declared_.size() > declarations) in.ReleaseDown(declarations);
        // The parameters, then the temporaries: nothing stays held in the pool. A number left
        // there holds nothing, and the next call's code writes every register before reading it
        // (a parameter as it binds, a local by its declaration, a temporary by its instruction).
        for (size_t r = 0; r < registers; ++r) {
            Value &v = in.frame_[r].value;
            if (host::IsReference(v.kind())) v.Clear();
        }
        in.frame_ = caller;
        --in.callDepth_;
    }
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;
};

// The call the dispatch loop makes of a procedure with no ByRef parameter, given every argument:
// the arguments come straight from the caller's registers and the result goes straight into the
// caller's register, with nothing to write back.
[[gnu::always_inline]] inline void Interpreter::CallFromRegisters(const ProcedureCall &call, const ProcedureCode &code, Variable *registers,
                                    Value *result) {
    const Procedure &p = *code.procedure;
    const SourceLocation &where = call.call->where;
    if (callDepth_ >= kMaxCallDepth || static_cast<const char *>(__builtin_frame_address(0)) < stackLimit_) {
        Arguments from;  // past a limit: the general call says which
        from.registers = registers;
        from.sources = call.sources.data();
        from.taken = call.taken.data();
        from.count = call.sources.size();
        Value dropped;
        Invoke(p, from, nullptr, call.args, where, result ? *result : dropped, &code);
        return;
    }
    Frame frame(*this, static_cast<size_t>(code.body.registers));
    // Read once: the stores into the registers below could otherwise be the vectors' own words.
    const Parameter *params = p.params.data();
    const int32_t *sources = call.sources.data();
    const size_t count = p.params.size();
    Variable *callee = frame_.data();
    for (size_t i = 0; i < count; ++i) {
        const Parameter &q = params[i];
        Variable &v = callee[i];
        v.BindTo(q, code.params[i]);
        Value &given = registers[sources[i]].value;
        if (host::StoresAsIs(given.kind(), v.type.kind)) {
            CopyValue(v.value, given);  // a scalar: taking it is copying it
            continue;
        }
        Value value = call.taken[i] ? std::move(given) : given;
        v.value = Stored(value, v.type, false, q.name, where, (*call.args)[i]->declaredFit);
    }
    returned_.Clear();
    returnedFits_ = false;
    Execute(code.body, 0);
    if (!result) {
        returned_.Clear();
    } else if (p.isFunction && host::StoresAsIs(returned_.kind(), code.result.kind)) {
        CopyValue(*result, returned_);  // a scalar of the declared kind, which holds nothing
    } else {
        TakeResult(code, where, *result);
    }
}

}  // namespace tkvscript
