// The compact form a checked script runs in: for the script's statements and for each Sub or
// Function, a list of register instructions made once by the compiler (Compiler.cpp) and run by
// one dispatch loop (Vm.cpp). Registers are the frame's variable slots, numbered as the check
// numbered them, followed by the temporaries the compiler needs.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Ast.h"

namespace tkvscript {

struct Builtin;

enum class Op : uint8_t {
#define OP(Name, Fields) Name,
#include "Code.def"
};

const char *OpName(Op op);

struct Instruction {
    Op op;
    int32_t a = -1, b = -1, c = -1;
    union K {
        int32_t i;
        double d;
        const void *p;
    } k{};
};

// What a call of a Sub or Function passes: the caller's register for each ByRef argument.
struct ProcedureCall {
    const Procedure *procedure;
    const Expr *call;                     // the callee's name, for the place
    const std::vector<ExprPtr> *args;     // as written: their declared fits
    std::vector<int32_t> byRef;           // by argument: the variable's register, or -1
    std::vector<int32_t> sources;         // by argument: the register it is in
    std::vector<uint8_t> taken;           // by argument: 1 for a temporary the callee takes it from
    mutable const void *code = nullptr;   // the callee's compiled form, once the run has made it
};

struct BuiltinCall {
    const Builtin *builtin;
    SourceLocation where;
};

// a.Append value, and a member called with arguments: the parsed parts the run needs.
struct MemberCall {
    const Expr *member;
    const std::vector<ExprPtr> *args;
    SourceLocation where;
    // By argument: the register it was evaluated into; empty when the arguments are evaluated
    // at the call, after the receiver is known to be an object (an argument that calls out).
    std::vector<int32_t> sources;
};

// Where the parts of a Try begin: each is run by the dispatch loop until its EndTry.
struct TryTable {
    const Stmt *stmt;
    int32_t body;
    std::vector<int32_t> catches;  // by Catch clause
    int32_t finally = -1;          // -1: none
    int32_t after;
    int32_t temporaries;           // the first register that no enclosing statement still uses
};

struct Chunk {
    std::vector<Instruction> code;
    // By instruction: the statement it belongs to, which an exception raised there names first
    // (nullptr: none, for instructions that cannot raise).
    std::vector<const Stmt *> places;
    // By instruction: 1 when its statement was not named as it began (see Compiler's Quiet), so
    // that a failure there names it before what the failure lets go of is traced.
    std::vector<uint8_t> quiet;
    int32_t registers = 0;  // slots and temporaries
    // The entries instructions point at, which stay where they are.
    std::deque<ProcedureCall> calls;
    std::deque<BuiltinCall> builtins;
    std::deque<MemberCall> members;
    std::deque<TryTable> tries;
};

// Compiles a checked block; `slots`: the registers the frame's variables take (the temporaries
// come after them). `ownScope`: the variables the block declares go when it ends (a procedure's
// body); else they stay in the frame (the script's statements, a session's). `observedAtEnd`:
// what follows the block's end may release objects, which a trace names by its last statement.
void Compile(const Block &block, int32_t slots, bool ownScope, bool observedAtEnd, Chunk &chunk);

// One line per instruction: "  12  AddInteger  r3 r3 r1".
std::string Disassemble(const Chunk &chunk);

}  // namespace tkvscript
