// The dispatch loop of the compact form: one instruction after another, by a jump through a
// table of labels under GCC (a switch elsewhere). Typed instructions work on the payload of their
// registers; the rest go through the host's rules, as the general path does. A C++ exception
// leaving the loop (a raised host exception, a script error) leaves the registers to their owner
// (the frame, the run or a Try), which lets go of them.
#include <cmath>
#include <optional>

#include "Builtins.h"
#include "HostEvent.h"
#include "CallFrames.h"
#include "Registers.h"
#include "tkvhost/Conversions.h"

namespace tkvscript {

namespace {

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

const char *const kConstructs[] = {"If", "ElseIf", "While", "Until"};

// Two Doubles compared as the host's rule orders them: less, greater, or neither (equal), which a
// NaN on either side is.
inline bool Holds(BinaryOp op, double x, double y) {
    switch (op) {
    case BinaryOp::Equal: return !(x < y) && !(x > y);
    case BinaryOp::NotEqual: return x < y || x > y;
    case BinaryOp::Less: return x < y;
    case BinaryOp::Greater: return x > y;
    case BinaryOp::LessOrEqual: return !(x > y);
    default: return !(x < y);
    }
}

inline bool Holds(BinaryOp op, int32_t x, int32_t y) {
    switch (op) {
    case BinaryOp::Equal: return x == y;
    case BinaryOp::NotEqual: return x != y;
    case BinaryOp::Less: return x < y;
    case BinaryOp::Greater: return x > y;
    case BinaryOp::LessOrEqual: return x <= y;
    default: return x >= y;
    }
}

}  // namespace

// The For loop of any counter: the end and Step are in the two registers from `last`, checked
// once by ForPrepare; the counter moves as WordCounter says for words, else by the arithmetic of
// its kinds, an integer one ending at the end of its type's range, a floating-point one rounding.
namespace {

struct ForState {
    Value &counter;
    const host::TypeRef &type;
    const Value &last;
    const Value &step;
    bool Words() const {
        return IsSignedWord(type.kind) && IsSignedWord(step.kind()) &&
               (IsSignedWord(last.kind()) || last.kind() == Kind::UInt32);
    }
    WordCounter Counter() const {
        return WordCounter{counter, static_cast<int64_t>(IntegralBits(step)), static_cast<int64_t>(Exact(last)),
                           type.kind == Kind::Int64, type.kind == Kind::Int64 || step.kind() == Kind::Int64};
    }
    bool Within() const {
        if (Words()) return Counter().Within();
        long double now = Exact(counter);  // a NaN start or end runs no round
        return Exact(step) < 0 ? now >= Exact(last) : now <= Exact(last);
    }
};

}  // namespace

int32_t Interpreter::RunTry(const Chunk &chunk, const TryTable &table) {
    const Stmt &s = *table.stmt;
    size_t mark = declared_.size();
    // Runs the Finally: kEnded when it runs to its end, and the way the Try was left stands (its
    // pending Leaves, and a Return's value, which a call made inside the Finally would otherwise
    // take for its own). A Return, Exit or Continue in the Finally leaves by its own way instead,
    // given back, and an exception on its way out of the Try is dropped.
    auto runFinally = [&]() -> int32_t {
        if (table.finally < 0) return kEnded;
        int leaves = pendingLeaves_;
        Value returned = std::move(returned_);
        bool fits = returnedFits_;
        returned_.Clear();
        returnedFits_ = false;
        int32_t out = Execute(chunk, table.finally);
        ReleaseDown(mark);
        if (out == kEnded) pendingLeaves_ = leaves;
        // Only a Return of the Finally's own with a value replaces the Try's.
        if (out != kReturned || (returned_.IsNil() && !returnedFits_)) {
            returned_ = std::move(returned);
            returnedFits_ = fits;
        }
        if (out != kEnded) exceptionPlaced_ = false;
        return out;
    };
    std::optional<Value> caught;
    int32_t flow = kEnded;
    try {
        flow = Execute(chunk, table.body);
    } catch (const host::ScriptException &e) {
        caught = e.Exception();
    }
    // The body's variables go on every way out of it, before the Catch or the Finally runs.
    ReleaseDown(mark);
    if (!caught) {
        int32_t out = runFinally();
        return out == kEnded ? flow : out;
    }
    ReleaseRegisters(static_cast<size_t>(table.temporaries));
    for (size_t c = 0; c < s.catches.size(); ++c) {
        const CatchClause &clause = s.catches[c];
        if (!clause.className.empty()) {
            RequireClass(clause.className, clause.where);
            if (!host_.IsA(*caught, clause.className)) continue;
        }
        exceptionPlaced_ = false;
        try {
            if (!clause.variable.empty()) {
                host::TypeRef type = RequireType(clause.className.empty() ? "RuntimeException" : clause.className,
                                                 clause.where);
                type.className = clause.className;  // a bare Catch e takes any exception object
                if (clause.slot < 0) throw ScriptError(clause.where, "the script runs only once it is checked");
                SetType(clause.slot, std::move(type));
                Declare(clause.slot, clause.variable, false, clause.where).value = std::move(*caught);
            }
            caught.reset();
            flow = Execute(chunk, table.catches[c]);
            ReleaseDown(mark);
        } catch (const host::ScriptException &) {
            ReleaseDown(mark);
            int32_t out = runFinally();
            if (out != kEnded) return out;
            throw;
        } catch (...) {
            ReleaseDown(mark);
            throw;
        }
        int32_t out = runFinally();
        return out == kEnded ? flow : out;
    }
    int32_t out = runFinally();
    if (out != kEnded) return out;
    throw host::ScriptException(std::move(*caught));
}

#if defined(__GNUC__)
#define TKV_COMPUTED_GOTO 1
#endif

int32_t Interpreter::Execute(const Chunk &chunk, int32_t start) {
    const Instruction *const code = chunk.code.data();
    const Instruction *in = code + start;
    Variable *F = frame_.data();
    // The site a member instruction's first run made (SiteOf), or nullptr before it.
    auto MadeSite = [this](const Expr &member) -> Site * {
        size_t at = static_cast<size_t>(member.site);
        if (member.site < 0 || at >= sites_.size()) return nullptr;
        Site *site = sites_[at].get();
        return site && site->owner == &member ? site : nullptr;
    };
#define R(i) (F[i].value)
#define JUMP(to) (in = code + (to))

#if TKV_COMPUTED_GOTO
    static const void *const kLabels[] = {
#define OP(Name, Fields) &&op_##Name,
#include "Code.def"
    };
#define CASE(Name) op_##Name:
// A computed goto leaves a scope without running its destructors: an instruction's locals that
// own anything live in a block of their own that ends before NEXT.
#define NEXT goto *kLabels[static_cast<size_t>(in->op)]
#define DISPATCH NEXT;
#else
#define CASE(Name) case Op::Name:
#define NEXT break
#define DISPATCH switch (in->op)
#endif

    try {
#if !TKV_COMPUTED_GOTO
        for (;;)
#endif
        {
            DISPATCH {
                CASE(Move) {
                    CopyValue(R(in->a), R(in->b));
                    ++in;
                    NEXT;
                }
                CASE(LoadInteger) {
                    R(in->a).SetInteger(in->k.i);
                    ++in;
                    NEXT;
                }
                CASE(LoadDouble) {
                    R(in->a).SetDouble(in->k.d);
                    ++in;
                    NEXT;
                }
                CASE(LoadBoolean) {
                    R(in->a).SetBoolean(in->k.i != 0);
                    ++in;
                    NEXT;
                }
                CASE(Drop) {
                    for (int32_t r = in->a; r < in->a + in->b; ++r) R(r).Clear();
                    ++in;
                    NEXT;
                }

// The destination made an Integer (or a Double) first, so that the result goes from the
// processor's register straight into its payload, not kept aside across what making it may call.
#define AS_INTEGER(r) (R(r).kind() == Kind::Integer ? void() : R(r).SetInteger(0))
#define AS_DOUBLE(r) (R(r).kind() == Kind::Double ? void() : R(r).SetDouble(0))
#define INTEGER_OP(Name, expr)                                                     \
    CASE(Name) {                                                                   \
        AS_INTEGER(in->a);                                                         \
        uint32_t x = static_cast<uint32_t>(R(in->b).IntegerPayload());             \
        uint32_t y = static_cast<uint32_t>(R(in->c).IntegerPayload());             \
        R(in->a).ReplaceInteger(static_cast<int32_t>(expr));                       \
        ++in;                                                                      \
        NEXT;                                                                      \
    }                                                                              \
    CASE(Name##K) {                                                                \
        AS_INTEGER(in->a);                                                         \
        uint32_t x = static_cast<uint32_t>(R(in->b).IntegerPayload());             \
        uint32_t y = static_cast<uint32_t>(in->c);                                 \
        R(in->a).ReplaceInteger(static_cast<int32_t>(expr));                       \
        ++in;                                                                      \
        NEXT;                                                                      \
    }
                INTEGER_OP(AddInteger, x + y)
                INTEGER_OP(SubtractInteger, x - y)
                INTEGER_OP(MultiplyInteger, x * y)
#undef INTEGER_OP
                // \ and Mod: the smallest Integer divided by -1 does not fit, so -1 is written out.
                CASE(ModuloInteger) {
                    int32_t x = R(in->b).IntegerPayload(), y = R(in->c).IntegerPayload();
                    if (y == 0) throw ScriptError(static_cast<const Expr *>(in->k.p)->where, "division by zero");
                    AS_INTEGER(in->a);
                    R(in->a).ReplaceInteger(y == -1 ? 0 : x % y);
                    ++in;
                    NEXT;
                }
                CASE(IntegerDivideInteger) {
                    int32_t x = R(in->b).IntegerPayload(), y = R(in->c).IntegerPayload();
                    if (y == 0) throw ScriptError(static_cast<const Expr *>(in->k.p)->where, "division by zero");
                    AS_INTEGER(in->a);
                    R(in->a).ReplaceInteger(y == -1 ? static_cast<int32_t>(0u - static_cast<uint32_t>(x)) : x / y);
                    ++in;
                    NEXT;
                }
                CASE(ModuloIntegerK) {
                    int32_t x = R(in->b).IntegerPayload(), y = in->c;
                    AS_INTEGER(in->a);
                    R(in->a).ReplaceInteger(y == -1 ? 0 : x % y);
                    ++in;
                    NEXT;
                }
                CASE(IntegerDivideIntegerK) {
                    int32_t x = R(in->b).IntegerPayload(), y = in->c;
                    AS_INTEGER(in->a);
                    R(in->a).ReplaceInteger(y == -1 ? static_cast<int32_t>(0u - static_cast<uint32_t>(x)) : x / y);
                    ++in;
                    NEXT;
                }
                CASE(NegateInteger) {
                    AS_INTEGER(in->a);
                    R(in->a).ReplaceInteger(static_cast<int32_t>(0u - static_cast<uint32_t>(R(in->b).IntegerPayload())));
                    ++in;
                    NEXT;
                }
                CASE(NotInteger) {
                    AS_INTEGER(in->a);
                    R(in->a).ReplaceInteger(~R(in->b).IntegerPayload());
                    ++in;
                    NEXT;
                }

#define DOUBLE_OP(Name, op)                                                            \
    CASE(Name) {                                                                       \
        AS_DOUBLE(in->a);                                                              \
        R(in->a).ReplaceDouble(R(in->b).DoublePayload() op R(in->c).DoublePayload());  \
        ++in;                                                                          \
        NEXT;                                                                          \
    }                                                                                  \
    CASE(Name##K) {                                                                    \
        AS_DOUBLE(in->a);                                                              \
        R(in->a).ReplaceDouble(R(in->b).DoublePayload() op in->k.d);                   \
        ++in;                                                                          \
        NEXT;                                                                          \
    }
                DOUBLE_OP(AddDouble, +)
                DOUBLE_OP(SubtractDouble, -)
                DOUBLE_OP(MultiplyDouble, *)
                DOUBLE_OP(DivideDouble, /)
#undef DOUBLE_OP
                CASE(NegateDouble) {
                    AS_DOUBLE(in->a);
                    R(in->a).ReplaceDouble(-R(in->b).DoublePayload());
                    ++in;
                    NEXT;
                }
                CASE(IntegerToDouble) {
                    AS_DOUBLE(in->a);
                    R(in->a).ReplaceDouble(R(in->b).IntegerPayload());
                    ++in;
                    NEXT;
                }
                CASE(NotBoolean) {
                    R(in->a).SetBoolean(!R(in->b).BooleanPayload());
                    ++in;
                    NEXT;
                }

#define COMPARISON(Name)                                                                         \
    CASE(Unless##Name##Integer) {                                                                \
        int32_t x = R(in->b).IntegerPayload(), y = R(in->c).IntegerPayload();                    \
        if (Holds(BinaryOp::Name, x, y)) ++in; else JUMP(in->a);                                  \
        NEXT;                                                                                    \
    }                                                                                            \
    CASE(Unless##Name##IntegerK) {                                                               \
        int32_t x = R(in->b).IntegerPayload(), y = in->k.i;                                      \
        if (Holds(BinaryOp::Name, x, y)) ++in; else JUMP(in->a);                                  \
        NEXT;                                                                                    \
    }                                                                                            \
    CASE(Unless##Name##Double) {                                                                 \
        if (Holds(BinaryOp::Name, R(in->b).DoublePayload(), R(in->c).DoublePayload())) ++in;     \
        else JUMP(in->a);                                                                        \
        NEXT;                                                                                    \
    }                                                                                            \
    CASE(Unless##Name##DoubleK) {                                                                \
        if (Holds(BinaryOp::Name, R(in->b).DoublePayload(), in->k.d)) ++in; else JUMP(in->a);     \
        NEXT;                                                                                    \
    }
                COMPARISON(Equal)
                COMPARISON(NotEqual)
                COMPARISON(Less)
                COMPARISON(Greater)
                COMPARISON(LessOrEqual)
                COMPARISON(GreaterOrEqual)
#undef COMPARISON
                CASE(Jump) {
                    JUMP(in->a);
                    NEXT;
                }
                CASE(JumpIfFalse) {
                    if (R(in->b).BooleanPayload()) ++in; else JUMP(in->a);
                    NEXT;
                }
                CASE(JumpIfTrue) {
                    if (R(in->b).BooleanPayload()) JUMP(in->a); else ++in;
                    NEXT;
                }
                CASE(JumpUnlessCondition)
                CASE(JumpIfCondition) {
                    const Value &v = R(in->b);
                    if (v.kind() != Kind::Boolean)
                        throw ScriptError(static_cast<const Expr *>(in->k.p)->where,
                                          std::string(kConstructs[in->c]) + " needs a Boolean condition, found " + v.Describe());
                    if (v.BooleanPayload() == (in->op == Op::JumpIfCondition)) JUMP(in->a); else ++in;
                    NEXT;
                }

                CASE(Combine) {
                    {  // its locals end before the next instruction is dispatched
                        Value result = Combine(*static_cast<const Expr *>(in->k.p), R(in->b), R(in->c));
                        R(in->a) = std::move(result);
                    }
                    ++in;
                    NEXT;
                }
                CASE(Unary) {
                    {  // its locals end before the next instruction is dispatched
                        Value result = Unary(*static_cast<const Expr *>(in->k.p), R(in->b));
                        R(in->a) = std::move(result);
                    }
                    ++in;
                    NEXT;
                }
                CASE(Eval) {
                    {  // its locals end before the next instruction is dispatched
                        Value result = Eval(*static_cast<const Expr *>(in->k.p));
                        R(in->a) = std::move(result);
                    }
                    ++in;
                    NEXT;
                }
                CASE(Exec) {
                    {  // its locals end before the next instruction is dispatched
                        ExecLeaf(*static_cast<const Stmt *>(in->k.p));
                    }
                    ++in;
                    NEXT;
                }
                CASE(CaseTest) {
                    if (Combine(*static_cast<const Expr *>(in->k.p), R(in->b), R(in->c)).AsBoolean()) ++in; else JUMP(in->a);
                    NEXT;
                }

                CASE(Statement) {
                    runningWhere_ = static_cast<const Stmt *>(in->k.p)->where;
                    ++in;
                    NEXT;
                }
                CASE(StoreVariable) {
                    {  // its locals end before the next instruction is dispatched
                        const Stmt &s = *static_cast<const Stmt *>(in->k.p);
                        if (in->c) {
                            Value taken = std::move(R(in->b));
                            StoreVariable(F[in->a], std::move(taken), s);
                        } else {
                            StoreVariable(F[in->a], R(in->b), s);
                        }
                    }
                    ++in;
                    NEXT;
                }
                CASE(Declare)
                CASE(DeclareWith) {
                    {  // its locals end before the next instruction is dispatched
                        const Stmt &s = *static_cast<const Stmt *>(in->k.p);
                        size_t i = static_cast<size_t>(in->c);
                        // The slot keeps the type its declaration made the first time this statement ran.
                        const host::TypeRef &type = TypeFor(in->a, &s, s.typeName, s.typeWhere);
                        Value initial = in->op == Op::DeclareWith
                                            ? Stored(R(in->b), type, s.isArray, s.names[i], s.value->where, s.value->declaredFit)
                                            : DefaultValue(type, s.isArray, s.typeWhere);
                        Declare(in->a, s.names[i], s.isArray, s.nameLocations[i]).value = std::move(initial);
                    }
                    ++in;
                    NEXT;
                }
                CASE(AppendString) {
                    {  // its locals end before the next instruction is dispatched
                        AppendString(F[in->a], in->b < 0 ? nullptr : &R(in->b), *static_cast<const Stmt *>(in->k.p));
                    }
                    ++in;
                    NEXT;
                }
                CASE(ScopeMark) {
                    R(in->a).SetInteger(static_cast<int32_t>(declared_.size()));
                    ++in;
                    NEXT;
                }
                CASE(ScopeRelease) {
                    ReleaseDown(static_cast<size_t>(R(in->a).IntegerPayload()));
                    ++in;
                    NEXT;
                }
                CASE(Print) {
                    {  // its locals end before the next instruction is dispatched
                        Print(in->b < 0 ? nullptr : &R(in->b), *static_cast<const Stmt *>(in->k.p));
                    }
                    ++in;
                    NEXT;
                }

                CASE(ForCounter) {
                    {  // its locals end before the next instruction is dispatched
                        const Stmt &s = *static_cast<const Stmt *>(in->k.p);
                        Variable *counter = &F[in->a];
                        if (!s.typeName.empty()) {
                            TypeFor(in->a, &s, s.typeName, s.typeWhere);
                            counter = &Declare(in->a, s.names[0], false, s.nameLocations[0]);
                        }
                        if (counter->isArray || !IsNumber(counter->type.kind))
                            throw ScriptError(s.nameLocations[0], "the loop variable \"" + s.names[0] + "\" must be a number, not " +
                                                                      counter->type.text);
                    }
                    ++in;
                    NEXT;
                }
                CASE(ForStart) {
                    {  // its locals end before the next instruction is dispatched
                        const Stmt &s = *static_cast<const Stmt *>(in->k.p);
                        Variable &counter = F[in->a];
                        counter.value = Stored(R(in->b), counter.type, false, s.names[0], s.target->where);
                    }
                    ++in;
                    NEXT;
                }
                CASE(ForPrepare) {
                    const Stmt &s = *static_cast<const Stmt *>(in->k.p);
                    Variable &counter = F[in->b];
                    const Value &last = R(in->c), &step = R(in->c + 1);
                    if (!IsNumber(last.kind())) throw ScriptError(s.value->where, "For needs a number after To, found " + last.Describe());
                    if (!IsNumber(step.kind())) throw ScriptError(s.step->where, "Step needs a number, found " + step.Describe());
                    if (Exact(step) == 0) throw ScriptError(s.step->where, "Step 0 would never reach the end of the loop");
                    if (std::isnan(Exact(step))) throw ScriptError(s.step->where, "Step NaN would never reach the end of the loop");
                    if (IsIntegral(counter.type.kind) && IsReal(step.kind()))
                        throw ScriptError(s.step->where, "the " + counter.type.text + " loop variable \"" + s.names[0] +
                                                             "\" needs a whole-number Step, found " + step.Describe());
                    if (ForState{counter.value, counter.type, last, step}.Within()) ++in; else JUMP(in->a);
                    NEXT;
                }
                CASE(ForNext) {
                    bool goOn;
                    {  // its locals end before the next instruction is dispatched
                        const Stmt &s = *static_cast<const Stmt *>(in->k.p);
                        Variable &counter = F[in->b];
                        const Value &last = R(in->c), &step = R(in->c + 1);
                        ForState state{counter.value, counter.type, last, step};
                        if (state.Words()) {
                            WordCounter words = state.Counter();
                            goOn = words.Advance() && words.Within();
                        } else {
                            goOn = ForAdvance(counter, step, s) && state.Within();
                        }
                    }
                    if (goOn) JUMP(in->a); else ++in;
                    NEXT;
                }
                CASE(ForPrepareInteger) {
                    int32_t now = R(in->b).IntegerPayload(), last = R(in->c).IntegerPayload();
                    if (in->k.i < 0 ? now >= last : now <= last) ++in; else JUMP(in->a);
                    NEXT;
                }
                CASE(ForNextInteger) {
                    // The counter stops rather than wrap around at the end of the Integer range.
                    AS_INTEGER(in->b);
                    int64_t next = int64_t{R(in->b).IntegerPayload()} + in->k.i;
                    int32_t last = R(in->c).IntegerPayload();
                    if (next >= INT32_MIN && next <= INT32_MAX) {
                        R(in->b).ReplaceInteger(static_cast<int32_t>(next));
                        if (in->k.i < 0 ? next >= last : next <= last) {
                            JUMP(in->a);
                            NEXT;
                        }
                    }
                    ++in;
                    NEXT;
                }
                CASE(ForEachPrepare) {
                    {  // its locals end before the next instruction is dispatched
                        const Stmt &s = *static_cast<const Stmt *>(in->k.p);
                        const Value &array = R(in->a);
                        if (array.kind() == Kind::Nil) RaiseHostException("NilObjectException", "For Each over a Nil array");
                        if (array.kind() != Kind::Array)
                            throw ScriptError(s.value->where, "For Each needs an array after In, found " + array.Describe());
                        if (!s.typeName.empty()) {
                            const host::TypeRef &type = TypeFor(s.slots[0], &s, s.typeName, s.typeWhere);
                            Value initial = DefaultValue(type, false, s.typeWhere);
                            Declare(s.slots[0], s.names[0], false, s.nameLocations[0]).value = std::move(initial);
                        }
                        R(in->b).SetInteger(-1);
                    }
                    ++in;
                    NEXT;
                }
                CASE(ForEachNext) {
                    {  // its locals end before the next instruction is dispatched
                        // Each element as it is when its round begins: elements appended by the body are met too.
                        const Stmt &s = *static_cast<const Stmt *>(in->k.p);
                        const Value &array = R(in->b);
                        int32_t i = R(in->b + 1).IntegerPayload() + 1;
                        if (i > host_.ArrayUBound(array.AsArray())) {
                            in = code + in->a - 1;  // past the loop
                        } else {
                            R(in->b + 1).SetInteger(i);
                            Variable &element = F[in->c];
                            element.value = Stored(host_.ArrayElement(array.AsArray(), i), element.type, element.isArray,
                                                   s.names[0], s.value->where, s.value->declaredFit);
                        }
                    }
                    ++in;
                    NEXT;
                }

                CASE(CallProcedure) {
                    {  // its locals end before the next instruction is dispatched
                        const ProcedureCall &call = *static_cast<const ProcedureCall *>(in->k.p);
                        if (!call.code) call.code = &CodeOf(*call.procedure);
                        const auto *compiled = static_cast<const ProcedureCode *>(call.code);
                        if (in->c == compiled->fromRegisters) {
                            CallFromRegisters(call, *compiled, F, in->a >= 0 ? &R(in->a) : nullptr);
                            F = frame_.data();
                            ++in;
                            NEXT;
                        }
                        Arguments from;
                        from.registers = F;
                        from.sources = call.sources.data();
                        from.taken = call.taken.data();
                        from.count = static_cast<size_t>(in->c);
                        Variable *byRefs[8];
                        std::vector<Variable *> moreByRefs;
                        Variable **byRef = nullptr;
                        if (!call.byRef.empty()) {
                            if (call.byRef.size() > 8) moreByRefs.resize(call.byRef.size());
                            byRef = moreByRefs.empty() ? byRefs : moreByRefs.data();
                            for (size_t i = 0; i < call.byRef.size(); ++i) byRef[i] = call.byRef[i] < 0 ? nullptr : &F[call.byRef[i]];
                        }
                        const auto *code = static_cast<const ProcedureCode *>(call.code);
                        if (in->a >= 0) {
                            // Into the register itself: it is written once the call is over.
                            Invoke(*call.procedure, from, byRef, call.args, call.call->where, R(in->a), code);
                        } else {
                            Value dropped;
                            Invoke(*call.procedure, from, byRef, call.args, call.call->where, dropped, code);
                        }
                        F = frame_.data();
                    }
                    ++in;
                    NEXT;
                }
                CASE(CallBuiltin) {
                    {  // its locals end before the next instruction is dispatched
                        const BuiltinCall &call = *static_cast<const BuiltinCall *>(in->k.p);
                        if (builtinArguments_.size() <= builtinDepth_) builtinArguments_.resize(builtinDepth_ + 1);  // a deque: `values` stays put
                        std::vector<Value> &values = builtinArguments_[builtinDepth_];
                        for (int32_t r = in->b; r < in->b + in->c; ++r) values.push_back(std::move(R(r)));
                        struct Depth {
                            size_t &depth;
                            std::vector<Value> &values;
                            ~Depth() {
                                values.clear();
                                --depth;
                            }
                        } depth{++builtinDepth_, values};
                        // The vector is not touched by calls nested inside: they take the next depth's.
                        Value result = AtPlace(call.where, [&] { return call.builtin->function(*this, values, call.where); });
                        F = frame_.data();
                        if (in->a >= 0) R(in->a) = std::move(result);
                    }
                    ++in;
                    NEXT;
                }
                CASE(MathOfInteger) {
                    double (*f)(double) = static_cast<const BuiltinCall *>(in->k.p)->builtin->onDouble;
                    R(in->a).SetDouble(f(R(in->b).IntegerPayload()));
                    ++in;
                    NEXT;
                }
                CASE(MathOfDouble) {
                    double (*f)(double) = static_cast<const BuiltinCall *>(in->k.p)->builtin->onDouble;
                    R(in->a).SetDouble(f(R(in->b).DoublePayload()));
                    ++in;
                    NEXT;
                }
                CASE(Ubound) {
                    const Value &array = R(in->b);
                    if (array.kind() != Kind::Array)
                        throw ScriptError(static_cast<const BuiltinCall *>(in->k.p)->where,
                                          "Ubound needs an array, found " + array.Describe());
                    R(in->a).SetInteger(host_.HeldArrayUBound(array));
                    ++in;
                    NEXT;
                }
                CASE(Index) {
                    {  // its locals end before the next instruction is dispatched
                        const Value &array = R(in->b), &index = R(in->c);
                        const Value *element = array.kind() == Kind::Array && index.kind() == Kind::Integer
                                                   ? host_.HeldArrayElement(array, index.IntegerPayload())
                                                   : nullptr;
                        if (element) {
                            CopyValue(R(in->a), *element);
                        } else {  // the index outside the array, or no array: Element says so
                            Value found = Element(F[in->b], index, *static_cast<const Expr *>(in->k.p));
                            R(in->a) = std::move(found);
                        }
                    }
                    ++in;
                    NEXT;
                }
                CASE(Append) {
                    {  // its locals end before the next instruction is dispatched
                        const MemberCall &call = *static_cast<const MemberCall *>(in->k.p);
                        const Value &array = R(in->b);
                        if (array.kind() != Kind::Array) {
                            CallMemberOn(array, *call.member, *call.args, call.where);
                        } else {
                            AppendValue(array, R(in->c), *(*call.args)[0], call.where);
                        }
                        F = frame_.data();
                    }
                    ++in;
                    NEXT;
                }
                CASE(GetMember) {
                    {  // its locals end before the next instruction is dispatched
                        const Expr &e = *static_cast<const Expr *>(in->k.p);
                        const Value &self = R(in->b);
                        // An object and a site made already: the host's read through the site at
                        // once. Everything else, Nil included, goes by GetMember, which says why.
                        Site *site = self.kind() == Kind::Object ? MadeSite(e) : nullptr;
                        Value result = site ? AtPlace(e.where,
                                                      [&] {
                                                          return e.declaredClass
                                                                     ? host_.Get(self, *e.declaredClass, site->call)
                                                                     : host_.Get(self, site->call);
                                                      })
                                            : GetMember(self, e);
                        F = frame_.data();
                        MoveValue(R(in->a), result);
                    }
                    ++in;
                    NEXT;
                }
                CASE(SetMember) {
                    {  // its locals end before the next instruction is dispatched
                        const Stmt &s = *static_cast<const Stmt *>(in->k.p);
                        const Value &self = R(in->b), &value = R(in->c);
                        // As GetMember; a value that is an object goes by SetMember too, which
                        // works out the class the program passes it as.
                        Site *site = self.kind() == Kind::Object && value.kind() != Kind::Object ? MadeSite(*s.target)
                                                                                                 : nullptr;
                        if (site) {
                            AtPlace(s.target->where, [&] {
                                if (const host::ClassInfo *as = s.target->declaredClass)
                                    host_.Set(self, *as, site->call, value, nullptr);
                                else
                                    host_.Set(self, site->call, value);
                            });
                        } else {
                            SetMember(self, *s.target, value, *s.value);
                        }
                        F = frame_.data();
                    }
                    ++in;
                    NEXT;
                }
                CASE(CallMember) {
                    {  // its locals end before the next instruction is dispatched
                        const MemberCall &call = *static_cast<const MemberCall *>(in->k.p);
                        Value result = CallMemberOn(R(in->b), *call.member, *call.args, call.where,
                                                    call.sources.empty() ? nullptr : call.sources.data());
                        F = frame_.data();
                        if (in->a >= 0) R(in->a) = std::move(result);
                    }
                    ++in;
                    NEXT;
                }
                CASE(Return) {
                    if (in->b >= 0) {
                        CopyValue(returned_, R(in->b));
                        returnedFits_ = in->c != 0;
                    } else {
                        returned_.Clear();
                        returnedFits_ = false;
                    }
                    return kReturned;
                }
                CASE(ExitProcedure) { return kReturned; }

                CASE(Try) {
                    const TryTable &table = *static_cast<const TryTable *>(in->k.p);
                    int32_t flow = RunTry(chunk, table);
                    F = frame_.data();
                    if (flow == kReturned) return kReturned;
                    if (flow == kEnded) {
                        JUMP(table.after);
                    } else if (pendingLeaves_ > 0) {
                        --pendingLeaves_;  // the jump leaves the Try this part is in as well
                        return flow;
                    } else {
                        JUMP(flow);
                    }
                    NEXT;
                }
                CASE(EndTry) { return kEnded; }
                CASE(Leave) {
                    pendingLeaves_ = in->c - 1;
                    return in->a;
                }
            }
        }
    } catch (const host::ScriptException &) {
        // The statement of the instruction it came from is the first it leaves.
        size_t pc = static_cast<size_t>(in - code);
        if (const Stmt *place = chunk.places[pc]) {
            PlaceException(place->where);
            if (chunk.quiet[pc]) runningWhere_ = place->where;  // it raised there, calling nothing
        }
        throw;
    } catch (...) {
        size_t pc = static_cast<size_t>(in - code);
        if (chunk.quiet[pc] && chunk.places[pc]) runningWhere_ = chunk.places[pc]->where;
        throw;
    }
#undef R
#undef JUMP
#undef AS_INTEGER
#undef AS_DOUBLE
#undef CASE
#undef NEXT
#undef DISPATCH
    return kReturned;
}

bool Interpreter::ForAdvance(Variable &counter, const Value &step, const Stmt &s) {
    const std::string &name = s.names[0];
    Value next;
    if (IsReal(counter.value.kind()) || IsReal(step.kind())) {
        next = Value::Double(static_cast<double>(Exact(counter.value)) + static_cast<double>(Exact(step)));
    } else {
        next = FromBits(IntegerResultKind(counter.value.kind(), step.kind()), IntegralBits(counter.value) + IntegralBits(step));
        // Stop rather than wrap around at the end of the counter's range.
        if (Exact(next) != Exact(counter.value) + Exact(step)) return false;
    }
    Value stored = Stored(next, counter.type, false, name, s.where);
    if (IsIntegral(counter.type.kind) && Exact(stored) != Exact(next)) return false;
    if (Exact(stored) == Exact(counter.value))
        throw ScriptError(s.step ? s.step->where : s.where,
                          "the loop variable \"" + name + "\" stays at " + ToText(counter.value, s.where) +
                              ": adding Step " + ToText(step, s.where) + " does not change it, so the loop would never end");
    counter.value = std::move(stored);
    return true;
}

}  // namespace tkvscript
