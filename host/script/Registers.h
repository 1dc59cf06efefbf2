// What the interpreter's parts share inside it (Interpreter.cpp, Vm.cpp, Procedures.cpp): a
// register of a frame, a member's call site, and the way an engine call's errors become the
// script's.
#pragma once

#include <type_traits>

#include "HostEvents.h"
#include "Interpreter.h"
#include "Operators.h"

namespace tkvscript {

// One register of a frame. A variable's slot holds the variable the check placed there while its
// declaration is in force; its name and type stay with the slot, so that a declaration run again
// (a Dim in a loop) finds its type already made. A temporary uses `value` alone.
// The value comes second, after one word, so that its 8-byte payload (after the kind's word) is
// aligned and never straddles two cache lines.
struct alignas(8) Interpreter::Variable {
    const std::string *name = nullptr;  // as declared, in the script
    Value value;
    host::TypeRef type;
    bool isArray = false;
    bool isConstant = false;
    SourceLocation where;
    const void *declaredBy = nullptr;  // the declaration that made `type`

    // Makes the slot the parameter's, of the type its declaration gives, unless the parameter's
    // last call left it so already.
    void BindTo(const Parameter &q, const host::TypeRef &declared) {
        if (declaredBy == &q) return;
        type = declared;
        declaredBy = &q;
        name = &q.name;
        isArray = false;
        isConstant = false;
        where = q.where;
    }
};

inline Interpreter::Variable &Interpreter::Window::operator[](size_t i) const { return registers[i]; }

inline void Interpreter::ShowFrame(size_t depth, size_t registers) {
    std::vector<Variable> &kept = frames_[depth];
    if (kept.size() < registers) kept.resize(registers);
    frame_ = Window{kept.data(), kept.size()};
}

inline Value &Interpreter::RegisterValue(Variable *registers, int32_t r) { return registers[r].value; }

// A member's call site, with what the last receiver's class says of byref parameters.
struct Interpreter::Site {
    Site(const Expr &member) : call(member.name), owner(&member) {}
    host::CallSite call;
    const Expr *owner;
    const host::ClassInfo *byRefClass = nullptr;  // the class `anyByRef` was found for
    bool anyByRef = true;
};

// A procedure as it runs: its body compiled once, its parameters' and result's types made once.
struct Interpreter::ProcedureCode {
    const Procedure *procedure = nullptr;
    Chunk body;
    std::vector<host::TypeRef> params;
    host::TypeRef result;
    // With no ByRef parameter, how many parameters there are: a call given that many arguments is
    // CallFromRegisters. -1 with one.
    int32_t fromRegisters = -1;
};

// A value copied or moved between registers by its kind: a scalar as its payload alone, which a
// reader just after finds in the word it was stored as (a whole Value is copied as a wider word
// than the one a typed instruction stored, which the processor cannot forward from the store).
inline void CopyValue(Value &to, const Value &from) {
    switch (from.kind()) {
    case Kind::Integer: to.SetInteger(from.IntegerPayload()); return;
    case Kind::Double: to.SetDouble(from.DoublePayload()); return;
    case Kind::Boolean: to.SetBoolean(from.BooleanPayload()); return;
    default: to = from; return;
    }
}
inline void MoveValue(Value &to, Value &from) {
    switch (from.kind()) {
    case Kind::Integer: to.SetInteger(from.IntegerPayload()); return;
    case Kind::Double: to.SetDouble(from.DoublePayload()); return;
    case Kind::Boolean: to.SetBoolean(from.BooleanPayload()); return;
    default: to = std::move(from); return;
    }
}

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

}  // namespace tkvscript
