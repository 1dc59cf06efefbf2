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
struct Interpreter::Variable {
    const std::string *name = nullptr;  // as declared, in the script
    host::TypeRef type;
    bool isArray = false;
    bool isConstant = false;
    SourceLocation where;
    const void *declaredBy = nullptr;  // the declaration that made `type`
    Value value;
};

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
};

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
