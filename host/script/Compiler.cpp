// From the checked statements to the compact form: one pass over the parsed statements, with the
// kinds the check proved (Expr::staticKind) choosing typed instructions, control flow as jumps,
// and every construct without an instruction of its own left to the general ones (Eval, Exec),
// which run the parsed node as a whole.
#include "Code.h"

#include <algorithm>
#include <cstdio>

#include "Builtins.h"
#include "tkvhost/Lookup.h"

namespace tkvscript {

namespace {

using K = StaticKind;

bool IsScalar(StaticKind k) { return k == K::Integer || k == K::Double || k == K::Boolean; }
bool IsNumberKind(StaticKind k) { return k == K::Integer || k == K::Double; }

bool IsComparison(BinaryOp op) {
    switch (op) {
    case BinaryOp::Equal: case BinaryOp::NotEqual: case BinaryOp::Less: case BinaryOp::Greater:
    case BinaryOp::LessOrEqual: case BinaryOp::GreaterOrEqual: return true;
    default: return false;
    }
}

// The comparison that holds exactly when `op` does not, also for a NaN: the order of two numbers
// is one of less, greater or neither (equal), and a NaN is neither.
BinaryOp Negated(BinaryOp op) {
    switch (op) {
    case BinaryOp::Equal: return BinaryOp::NotEqual;
    case BinaryOp::NotEqual: return BinaryOp::Equal;
    case BinaryOp::Less: return BinaryOp::GreaterOrEqual;
    case BinaryOp::GreaterOrEqual: return BinaryOp::Less;
    case BinaryOp::Greater: return BinaryOp::LessOrEqual;
    default: return BinaryOp::Greater;  // LessOrEqual
    }
}

// Unless<op>Integer; the K, Double and DoubleK forms follow it in the instruction list.
Op UnlessOp(BinaryOp op) {
    switch (op) {
    case BinaryOp::Equal: return Op::UnlessEqualInteger;
    case BinaryOp::NotEqual: return Op::UnlessNotEqualInteger;
    case BinaryOp::Less: return Op::UnlessLessInteger;
    case BinaryOp::Greater: return Op::UnlessGreaterInteger;
    case BinaryOp::LessOrEqual: return Op::UnlessLessOrEqualInteger;
    default: return Op::UnlessGreaterOrEqualInteger;
    }
}
Op Shifted(Op op, int by) { return static_cast<Op>(static_cast<int>(op) + by); }
static_assert(static_cast<int>(Op::UnlessEqualIntegerK) == static_cast<int>(Op::UnlessEqualInteger) + 1);
static_assert(static_cast<int>(Op::UnlessEqualDouble) == static_cast<int>(Op::UnlessEqualInteger) + 2);
static_assert(static_cast<int>(Op::UnlessEqualDoubleK) == static_cast<int>(Op::UnlessEqualInteger) + 3);

// An Integer literal: the value it always gives.
bool IntegerLiteral(const Expr &e, int32_t &value) {
    if (e.kind != Expr::Kind::Integer || e.staticKind != K::Integer) return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(e.integer));
    return true;
}

bool NumberLiteral(const Expr &e, double &value) {
    int32_t i;
    if (IntegerLiteral(e, i)) {
        value = i;
        return true;
    }
    if (e.kind != Expr::Kind::Double) return false;
    value = e.number;
    return true;
}

// Whether evaluating the expression may write a variable of this frame: only a ByRef argument
// can (a handler or a callee runs in a frame of its own), so a variable read before it is copied
// first, as a value read at its turn.
bool MayWriteVariables(const Expr &e);

bool AnyMayWrite(const std::vector<ExprPtr> &args, bool variablesMayBeByRef) {
    for (const ExprPtr &a : args) {
        if (variablesMayBeByRef && a->kind == Expr::Kind::Name && a->slot >= 0) return true;
        if (MayWriteVariables(*a)) return true;
    }
    return false;
}

bool MayWriteVariables(const Expr &e) {
    switch (e.kind) {
    case Expr::Kind::Integer: case Expr::Kind::Double: case Expr::Kind::String: case Expr::Kind::Boolean:
    case Expr::Kind::NilLiteral: case Expr::Kind::Name: return false;
    case Expr::Kind::Member: case Expr::Kind::IsA: return MayWriteVariables(*e.base);
    case Expr::Kind::Unary: case Expr::Kind::Binary: return AnyMayWrite(e.args, false);
    case Expr::Kind::New: return AnyMayWrite(e.args, true);  // a Constructor may take a variable ByRef
    case Expr::Kind::Call: {
        const Expr &callee = *e.base;
        if (callee.kind == Expr::Kind::Member) return MayWriteVariables(*callee.base) || AnyMayWrite(e.args, true);
        if (callee.kind == Expr::Kind::Name && callee.procedure) {
            const Procedure &p = *callee.procedure;
            for (size_t i = 0; i < e.args.size() && i < p.params.size(); ++i)
                if (p.params[i].byRef && e.args[i]->kind == Expr::Kind::Name) return true;
            return AnyMayWrite(e.args, false);
        }
        return callee.kind != Expr::Kind::Name || AnyMayWrite(e.args, false);  // an element, a built-in, a cast
    }
    }
    return true;
}

// Whether the expression compiles to instructions that neither call out nor let go of an object
// (typed ones, an element of an array of numbers, Ubound): its statement needs to be named for a
// trace only where what follows it may show the name, and for a failure only once it fails.
bool TypedOnly(const Expr &e) {
    if (!IsScalar(e.staticKind)) return false;
    switch (e.kind) {
    case Expr::Kind::Integer: case Expr::Kind::Double: case Expr::Kind::Boolean: return true;
    case Expr::Kind::Name: return e.slot >= 0 && !e.staticArray;
    case Expr::Kind::Unary: return TypedOnly(*e.args[0]);
    case Expr::Kind::Call: {
        const Expr &callee = *e.base;
        if (callee.kind != Expr::Kind::Name || e.args.size() != 1) return false;
        const Expr &arg = *e.args[0];
        if (callee.slot >= 0) return callee.staticArray && TypedOnly(arg);  // an element
        if (callee.procedure || e.isCast) return false;
        const Builtin *b = FindBuiltin(callee.name);
        if (b && host::SameName(b->name, "Ubound")) return arg.kind == Expr::Kind::Name && arg.slot >= 0 && arg.staticArray;
        return b && b->onDouble && TypedOnly(arg);  // a built-in function's Double entry on a number
    }
    case Expr::Kind::Binary:
        if (e.binaryOp == BinaryOp::Is || e.binaryOp == BinaryOp::Concatenate) return false;
        return TypedOnly(*e.args[0]) && TypedOnly(*e.args[1]);
    default: return false;
    }
}

// Whether evaluating the expression can neither call out nor fail: literals, variables, and
// typed operations on them other than \ and Mod (by zero) and an element (out of bounds).
bool CannotFail(const Expr &e) {
    switch (e.kind) {
    case Expr::Kind::String: return true;
    case Expr::Kind::Integer: case Expr::Kind::Double: case Expr::Kind::Boolean: return TypedOnly(e);
    case Expr::Kind::Name: return e.slot >= 0;
    case Expr::Kind::Unary: return TypedOnly(e) && CannotFail(*e.args[0]);
    case Expr::Kind::Binary:
        if (e.binaryOp == BinaryOp::IntegerDivide || e.binaryOp == BinaryOp::Modulo) return false;
        return TypedOnly(e) && CannotFail(*e.args[0]) && CannotFail(*e.args[1]);
    default: return false;
    }
}

class Compiler {
public:
    Compiler(Chunk &chunk, int32_t slots) : chunk_(chunk), next_(slots), high_(slots) {}

    void Body(const Block &block, bool ownScope, bool observedAtEnd) {
        if (ownScope)
            BlockOf(block, observedAtEnd);
        else
            Statements(block, observedAtEnd);
        Emit(Op::ExitProcedure);
        chunk_.registers = high_;
    }

private:
    Chunk &chunk_;
    int32_t next_;  // the first free temporary
    int32_t high_;  // past the highest register used
    std::vector<int32_t> mayHold_;  // temporaries written with a value that may hold a reference
    int tries_ = 0;                 // the Trys being compiled around here
    const Stmt *place_ = nullptr;   // see Begin
    bool quiet_ = false;            // see Quiet
    // Whether what runs after the statement being compiled, before another statement begins, may
    // release an object or call out, which a trace then names by the statement last begun.
    bool after_ = false;
    bool observed_ = false;  // after_, as the statement being compiled found it

    struct Scope {
        int32_t mark = -1;  // the register of its mark, -1 when the block declares nothing
    };
    std::vector<Scope> scopes_;

    struct Loop {
        char kind;  // 'f' For and For Each, 'w' While, 'd' Do
        size_t scopes;  // the scopes outside its body
        int tries;
        std::vector<size_t> exits, continues;
    };
    std::vector<Loop> loops_;

    // ---------- emitting ----------
    size_t Emit(Op op, int32_t a = -1, int32_t b = -1, int32_t c = -1) {
        Instruction in;
        in.op = op;
        in.a = a;
        in.b = b;
        in.c = c;
        chunk_.code.push_back(in);
        chunk_.places.push_back(place_);
        chunk_.quiet.push_back(quiet_);
        return chunk_.code.size() - 1;
    }
    size_t EmitP(Op op, int32_t a, int32_t b, int32_t c, const void *p) {
        size_t at = Emit(op, a, b, c);
        chunk_.code[at].k.p = p;
        return at;
    }
    size_t EmitI(Op op, int32_t a, int32_t b, int32_t c, int32_t i) {
        size_t at = Emit(op, a, b, c);
        chunk_.code[at].k.i = i;
        return at;
    }
    size_t EmitD(Op op, int32_t a, int32_t b, int32_t c, double d) {
        size_t at = Emit(op, a, b, c);
        chunk_.code[at].k.d = d;
        return at;
    }
    int32_t Here() const { return static_cast<int32_t>(chunk_.code.size()); }
    void PatchTo(const std::vector<size_t> &jumps, int32_t target) {
        for (size_t at : jumps) chunk_.code[at].a = target;
    }

    int32_t Temp() {
        int32_t r = next_++;
        high_ = std::max(high_, next_);
        return r;
    }
    bool IsTemp(int32_t r, int32_t base) const { return r >= base; }
    // Consecutive temporaries for a call's arguments, taken before any argument is compiled (an
    // argument's own temporaries come after them).
    int32_t Arguments(size_t count) {
        int32_t first = next_;
        for (size_t i = 0; i < count; ++i) Temp();
        return first;
    }
    void MayHold(int32_t r) { mayHold_.push_back(r); }
    // Lets go of what the temporaries from `base` on may hold, all but those in `keep`: they stay
    // in use, noted as holding, for a later FreeTemps to let go of. The temporaries stay taken.
    // No Drop's range covers a kept register, so a value kept for a test or a loop survives it.
    void DropHeld(int32_t base, std::initializer_list<int32_t> keep) { Release(base, keep, true); }
    // Gives back the temporaries from `base` on, first letting go of what they may hold (but
    // `keep`'s, whose value its user takes), so that no temporary keeps an object or a string
    // alive past its statement.
    void FreeTemps(int32_t base, int32_t keep = -1) {
        Release(base, {keep}, false);
        next_ = base;
    }
    void Release(int32_t base, std::initializer_list<int32_t> keep, bool stillHeld) {
        auto kept = [&](int32_t r) { return std::find(keep.begin(), keep.end(), r) != keep.end(); };
        std::vector<int32_t> still, drop;
        for (int32_t r : mayHold_) {
            if (r < base || (stillHeld && kept(r)))
                still.push_back(r);
            else if (!kept(r))
                drop.push_back(r);
        }
        mayHold_ = std::move(still);
        std::sort(drop.begin(), drop.end());
        drop.erase(std::unique(drop.begin(), drop.end()), drop.end());
        // One Drop for each run of registers with no kept one inside it.
        for (size_t i = 0; i < drop.size();) {
            size_t j = i + 1;
            while (j < drop.size() &&
                   std::none_of(keep.begin(), keep.end(), [&](int32_t k) { return k > drop[j - 1] && k < drop[j]; }))
                ++j;
            Emit(Op::Drop, drop[i], drop[j - 1] - drop[i] + 1);
            i = j;
        }
    }

    // ---------- expressions ----------
    // Compiles `e` into `dst` (-1: any register, a variable's own when `e` is that variable) and
    // returns the register that holds its value. `dst` is written by the last instruction only.
    int32_t Value(const Expr &e, int32_t dst = -1) {
        if (e.kind == Expr::Kind::Name && e.slot >= 0) {
            if (dst < 0 || dst == e.slot) return e.slot;
            Emit(Op::Move, dst, e.slot);
            if (!IsScalar(e.staticKind)) MayHold(dst);
            return dst;
        }
        int32_t to = dst >= 0 ? dst : Temp();
        if (!Typed(e, to)) General(e, to);
        return to;
    }

    // A register holding the value, copied when a later operand may change the variable.
    int32_t Operand(const Expr &e, bool copy) {
        if (copy && e.kind == Expr::Kind::Name && e.slot >= 0) return Value(e, Temp());
        return Value(e);
    }

    void Marked(const Expr &e, int32_t to) {
        if (!IsScalar(e.staticKind)) MayHold(to);
    }

    void General(const Expr &e, int32_t to) {
        switch (e.kind) {
        case Expr::Kind::Name:
            if (e.procedure) {
                CallProcedure(e, e, kNoArguments, to);
                return;
            }
            break;
        case Expr::Kind::Member:
            if (!ClassBase(*e.base)) {
                int32_t self = Value(*e.base);
                EmitP(Op::GetMember, to, self, -1, &e);
                MayHold(to);
                return;
            }
            break;
        case Expr::Kind::Call:
            if (Call(e, to)) return;
            break;
        case Expr::Kind::Unary: {
            int32_t operand = Value(*e.args[0]);
            EmitP(Op::Unary, to, operand, -1, &e);
            Marked(e, to);
            return;
        }
        case Expr::Kind::Binary:
            if (e.binaryOp != BinaryOp::And && e.binaryOp != BinaryOp::Or) {
                int32_t left = Operand(*e.args[0], MayWriteVariables(*e.args[1]));
                int32_t right = Value(*e.args[1]);
                EmitP(Op::Combine, to, left, right, &e);
                Marked(e, to);
                return;
            }
            break;
        default: break;
        }
        EmitP(Op::Eval, to, -1, -1, &e);
        Marked(e, to);
    }

    // A member call's arguments into registers when none of them can call out or fail, so that
    // evaluating them early shows nowhere: a Nil receiver is still found before any argument
    // runs. Else they are evaluated at the call, after the receiver is checked.
    void MemberArguments(MemberCall &call) {
        const std::vector<ExprPtr> &args = *call.args;
        for (const ExprPtr &arg : args)
            if (!CannotFail(*arg)) return;
        for (const ExprPtr &arg : args) {
            int32_t r = Value(*arg);
            if (arg->kind != Expr::Kind::Name) MayHold(r);
            call.sources.push_back(r);
        }
    }

    static bool ClassBase(const Expr &base) { return base.kind == Expr::Kind::Name && base.slot < 0 && !base.procedure; }

    static inline const std::vector<ExprPtr> kNoArguments{};

    // The calls with instructions of their own; false for the rest (a cast, a shared member, an
    // unknown function), which Eval runs.
    bool Call(const Expr &e, int32_t to) {
        const Expr &callee = *e.base;
        if (callee.kind == Expr::Kind::Member) {
            if (ClassBase(*callee.base)) return false;
            int32_t self = Value(*callee.base);
            chunk_.members.push_back({&callee, &e.args, e.where, {}});
            MemberArguments(chunk_.members.back());
            EmitP(Op::CallMember, to, self, -1, &chunk_.members.back());
            MayHold(to);
            return true;
        }
        if (callee.kind != Expr::Kind::Name) return false;
        if (callee.procedure) return CallProcedure(callee, e, e.args, to);
        if (callee.slot >= 0) {  // an array's element
            if (e.args.size() != 1) return false;
            int32_t array = Value(callee);
            int32_t index = Value(*e.args[0]);
            EmitP(Op::Index, to, array, index, &e);
            Marked(e, to);
            return true;
        }
        if (e.isCast) return false;
        return CallBuiltin(callee, e.args, e.where, to);
    }

    bool CallBuiltin(const Expr &name, const std::vector<ExprPtr> &args, SourceLocation where, int32_t to) {
        const Builtin *b = FindBuiltin(name.name);
        int count = static_cast<int>(args.size());
        if (!b || count < b->minArgs || count > b->maxArgs) return false;
        if (b->onDouble && count == 1 && IsNumberKind(args[0]->staticKind) && to >= 0) {
            int32_t x = Value(*args[0]);
            chunk_.builtins.push_back({b, where});
            EmitP(args[0]->staticKind == K::Integer ? Op::MathOfInteger : Op::MathOfDouble, to, x, -1,
                  &chunk_.builtins.back());
            return true;
        }
        chunk_.builtins.push_back({b, where});
        BuiltinCall &call = chunk_.builtins.back();
        if (host::SameName(b->name, "Ubound") && to >= 0) {
            int32_t array = Value(*args[0]);
            EmitP(Op::Ubound, to, array, -1, &call);
            return true;
        }
        int32_t first = Arguments(args.size());
        for (size_t i = 0; i < args.size(); ++i) Value(*args[i], first + static_cast<int32_t>(i));
        for (size_t i = 0; i < args.size(); ++i) MayHold(first + static_cast<int32_t>(i));
        EmitP(Op::CallBuiltin, to, first, count, &call);
        if (to >= 0 && b->result != K::Integer && b->result != K::Double) MayHold(to);
        return true;
    }

    // The arguments in consecutive temporaries; a ByRef one names its variable's register too.
    bool CallProcedure(const Expr &callee, const Expr &call, const std::vector<ExprPtr> &args, int32_t to) {
        const Procedure &p = *callee.procedure;
        if (args.size() > p.params.size()) return false;
        ProcedureCall entry{&p, &callee, &args, {}, {}, {}, nullptr};
        for (size_t i = 0; i < args.size(); ++i) {
            if (!p.params[i].byRef) continue;
            if (args[i]->kind != Expr::Kind::Name || args[i]->slot < 0) return false;  // Eval says why
            entry.byRef.resize(args.size(), -1);
            entry.byRef[i] = args[i]->slot;
        }
        // A variable is passed from its own register, unless a later argument may change it.
        for (size_t i = 0; i < args.size(); ++i) {
            bool byRef = !entry.byRef.empty() && entry.byRef[i] >= 0;
            const Expr &arg = *args[i];
            bool later = false;
            for (size_t j = i + 1; j < args.size(); ++j) later = later || MayWriteVariables(*args[j]);
            if (byRef || (arg.kind == Expr::Kind::Name && arg.slot >= 0 && !later)) {
                entry.sources.push_back(byRef ? entry.byRef[i] : arg.slot);
                entry.taken.push_back(0);
            } else {
                entry.sources.push_back(Value(arg, Temp()));
                entry.taken.push_back(1);
            }
        }
        chunk_.calls.push_back(std::move(entry));
        EmitP(Op::CallProcedure, to, -1, static_cast<int32_t>(args.size()), &chunk_.calls.back());
        // Invoke takes the arguments out of their temporaries.
        if (to >= 0 && !IsScalar(call.staticKind)) MayHold(to);
        return true;
    }

    // Typed instructions for an expression whose kinds the check proved; false when there are none.
    bool Typed(const Expr &e, int32_t to) {
        switch (e.kind) {
        case Expr::Kind::Integer: {
            int32_t value;
            if (!IntegerLiteral(e, value)) return false;
            EmitI(Op::LoadInteger, to, -1, -1, value);
            return true;
        }
        case Expr::Kind::Double: EmitD(Op::LoadDouble, to, -1, -1, e.number); return true;
        case Expr::Kind::Boolean: EmitI(Op::LoadBoolean, to, -1, -1, e.boolean); return true;
        case Expr::Kind::Unary: {
            K k = e.args[0]->staticKind;
            Op op;
            if (e.unaryOp == UnaryOp::Negate && k == K::Integer) op = Op::NegateInteger;
            else if (e.unaryOp == UnaryOp::Negate && k == K::Double) op = Op::NegateDouble;
            else if (e.unaryOp == UnaryOp::Not && k == K::Integer) op = Op::NotInteger;
            else if (e.unaryOp == UnaryOp::Not && k == K::Boolean) op = Op::NotBoolean;
            else return false;
            Emit(op, to, Value(*e.args[0]));
            return true;
        }
        case Expr::Kind::Binary: return TypedBinary(e, to);
        default: return false;
        }
    }

    // An operand as a Double register: an Integer one converted into a temporary.
    int32_t AsDouble(const Expr &e, bool copy) {
        int32_t r = Operand(e, copy);
        if (e.staticKind == K::Double) return r;
        int32_t d = Temp();
        Emit(Op::IntegerToDouble, d, r);
        return d;
    }

    bool TypedBinary(const Expr &e, int32_t to) {
        const Expr &l = *e.args[0], &r = *e.args[1];
        K lk = l.staticKind, rk = r.staticKind;
        BinaryOp op = e.binaryOp;
        if ((op == BinaryOp::And || op == BinaryOp::Or) && lk == K::Boolean && rk == K::Boolean) {
            // Short-circuited: the right side runs only when the left does not decide.
            int32_t t = Temp();
            Value(l, t);
            size_t skip = Emit(op == BinaryOp::And ? Op::JumpIfFalse : Op::JumpIfTrue, -1, t);
            Value(r, t);
            chunk_.code[skip].a = Here();
            if (t != to) Emit(Op::Move, to, t);
            return true;
        }
        bool copy = MayWriteVariables(r);
        if (lk == K::Integer && rk == K::Integer) {
            Op rr, rk_;
            switch (op) {
            case BinaryOp::Add: rr = Op::AddInteger, rk_ = Op::AddIntegerK; break;
            case BinaryOp::Subtract: rr = Op::SubtractInteger, rk_ = Op::SubtractIntegerK; break;
            case BinaryOp::Multiply: rr = Op::MultiplyInteger, rk_ = Op::MultiplyIntegerK; break;
            case BinaryOp::Modulo: rr = Op::ModuloInteger, rk_ = Op::ModuloIntegerK; break;
            case BinaryOp::IntegerDivide: rr = Op::IntegerDivideInteger, rk_ = Op::IntegerDivideIntegerK; break;
            case BinaryOp::Divide: {
                int32_t a = AsDouble(l, copy), b = AsDouble(r, false);
                Emit(Op::DivideDouble, to, a, b);
                return true;
            }
            default: return false;
            }
            int32_t constant;
            bool commutes = op == BinaryOp::Add || op == BinaryOp::Multiply;
            if (IntegerLiteral(r, constant) && (constant != 0 || (op != BinaryOp::Modulo && op != BinaryOp::IntegerDivide))) {
                Emit(rk_, to, Value(l), constant);
                return true;
            }
            if (commutes && IntegerLiteral(l, constant)) {
                Emit(rk_, to, Value(r), constant);
                return true;
            }
            int32_t a = Operand(l, copy);
            int32_t b = Value(r);
            EmitP(rr, to, a, b, &e);
            return true;
        }
        if (!IsNumberKind(lk) || !IsNumberKind(rk)) return false;
        Op rr, rk_;
        switch (op) {  // at least one side is a Double: the operation is the Double one
        case BinaryOp::Add: rr = Op::AddDouble, rk_ = Op::AddDoubleK; break;
        case BinaryOp::Subtract: rr = Op::SubtractDouble, rk_ = Op::SubtractDoubleK; break;
        case BinaryOp::Multiply: rr = Op::MultiplyDouble, rk_ = Op::MultiplyDoubleK; break;
        case BinaryOp::Divide: rr = Op::DivideDouble, rk_ = Op::DivideDoubleK; break;
        default: return false;
        }
        double constant;
        if (NumberLiteral(r, constant)) {
            EmitD(rk_, to, AsDouble(l, false), -1, constant);
            return true;
        }
        if ((op == BinaryOp::Add || op == BinaryOp::Multiply) && NumberLiteral(l, constant)) {
            EmitD(rk_, to, AsDouble(r, false), -1, constant);
            return true;
        }
        int32_t a = AsDouble(l, copy);
        int32_t b = AsDouble(r, false);
        Emit(rr, to, a, b);
        return true;
    }

    // ---------- conditions ----------
    // Jumps to the patched target when `cond` is False (`whenTrue`: when it is True); `construct`
    // names the statement in the message for a condition that is no Boolean.
    void JumpOn(const Expr &cond, bool whenTrue, int construct, std::vector<size_t> &jumps) {
        int32_t base = next_;
        if (cond.kind == Expr::Kind::Binary && IsComparison(cond.binaryOp) && IsNumberKind(cond.args[0]->staticKind) &&
            IsNumberKind(cond.args[1]->staticKind)) {
            // Unless(op) jumps when op fails; a jump when op holds is Unless(not op).
            BinaryOp op = whenTrue ? Negated(cond.binaryOp) : cond.binaryOp;
            const Expr &l = *cond.args[0], &r = *cond.args[1];
            bool integers = l.staticKind == K::Integer && r.staticKind == K::Integer;
            Op base_ = UnlessOp(op);
            int32_t ci;
            double cd;
            // The operands are numbers, kept through the Drop of what computing them held, which
            // comes before the jump so that both ways let go of it.
            if (integers && IntegerLiteral(r, ci)) {
                int32_t a = Value(l);
                DropHeld(base, {a});
                jumps.push_back(EmitI(Shifted(base_, 1), -1, a, -1, ci));
            } else if (integers) {
                int32_t a = Operand(l, MayWriteVariables(r));
                int32_t b = Value(r);
                DropHeld(base, {a, b});
                jumps.push_back(Emit(base_, -1, a, b));
            } else if (NumberLiteral(r, cd)) {
                int32_t a = AsDouble(l, false);
                DropHeld(base, {a});
                jumps.push_back(EmitD(Shifted(base_, 3), -1, a, -1, cd));
            } else {
                int32_t a = AsDouble(l, MayWriteVariables(r));
                int32_t b = AsDouble(r, false);
                DropHeld(base, {a, b});
                jumps.push_back(Emit(Shifted(base_, 2), -1, a, b));
            }
            FreeTemps(base);
            return;
        }
        if (cond.kind == Expr::Kind::Unary && cond.unaryOp == UnaryOp::Not && cond.args[0]->staticKind == K::Boolean) {
            JumpOn(*cond.args[0], !whenTrue, construct, jumps);
            return;
        }
        if (cond.kind == Expr::Kind::Binary && cond.staticKind == K::Boolean && cond.args[0]->staticKind == K::Boolean &&
            cond.args[1]->staticKind == K::Boolean &&
            (cond.binaryOp == BinaryOp::And) == !whenTrue && (cond.binaryOp == BinaryOp::And || cond.binaryOp == BinaryOp::Or)) {
            // And jumping when False (Or when True): either side alone decides.
            JumpOn(*cond.args[0], whenTrue, construct, jumps);
            JumpOn(*cond.args[1], whenTrue, construct, jumps);
            return;
        }
        int32_t r = Value(cond);
        FreeTemps(base, r);
        if (cond.staticKind == K::Boolean)
            jumps.push_back(Emit(whenTrue ? Op::JumpIfTrue : Op::JumpIfFalse, -1, r));
        else
            jumps.push_back(EmitP(whenTrue ? Op::JumpIfCondition : Op::JumpUnlessCondition, -1, r, construct, &cond));
        next_ = base;
    }

    // ---------- statements ----------
    void Statements(const Block &block, bool observedAfter) {
        for (size_t i = 0; i < block.size(); ++i) {
            after_ = i + 1 == block.size() && observedAfter;
            Statement(*block[i]);
        }
    }

    void BlockOf(const Block &block, bool observedAfter) {
        bool declares = std::any_of(block.begin(), block.end(), [](const StmtPtr &s) { return s->kind == Stmt::Kind::Dim; });
        Scope scope;
        if (declares) {
            scope.mark = Temp();
            Emit(Op::ScopeMark, scope.mark);
        }
        scopes_.push_back(scope);
        Statements(block, observedAfter || declares);
        scopes_.pop_back();
        if (declares) {
            Emit(Op::ScopeRelease, scope.mark);
            next_ = scope.mark;
        }
    }

    // The statement begins: what a trace or a crash names from here on, and the one a raised
    // exception names for the instructions emitted from here on.
    void Begin(const Stmt &s) {
        place_ = &s;
        quiet_ = false;
        EmitP(Op::Statement, -1, -1, -1, &s);
    }
    // A statement of typed instructions alone, which neither call out, release an object nor
    // raise an exception: it is named only where what follows it may show the name.
    void Quiet(const Stmt &s) {
        place_ = &s;
        quiet_ = !observed_;
        if (observed_) EmitP(Op::Statement, -1, -1, -1, &s);
    }
    // A loop's test again: a failure names the loop, while a trace goes on naming the statement
    // of the body last begun.
    void Again(const Stmt &s) {
        place_ = &s;
        quiet_ = false;
    }

    void Statement(const Stmt &s) {
        observed_ = after_;
        struct Restore {
            Compiler &c;
            const Stmt *place;
            bool quiet;
            ~Restore() {
                c.place_ = place;
                c.quiet_ = quiet;
            }
        } restore{*this, place_, quiet_};
        int32_t base = next_;
        switch (s.kind) {
        case Stmt::Kind::Dim: Dim(s); break;
        case Stmt::Kind::Assign: Assign(s); break;
        case Stmt::Kind::Call: CallStatement(s); break;
        case Stmt::Kind::If: If(s); break;
        case Stmt::Kind::For: For(s); break;
        case Stmt::Kind::While: While(s); break;
        case Stmt::Kind::Do: Do(s); break;
        case Stmt::Kind::ForEach: ForEach(s); break;
        case Stmt::Kind::Select: Select(s); break;
        case Stmt::Kind::Try: Try(s); break;
        case Stmt::Kind::Print: {
            Begin(s);
            int32_t r = s.args.empty() ? -1 : Value(*s.args[0]);
            EmitP(Op::Print, -1, r, -1, &s);
            break;
        }
        case Stmt::Kind::Return: {
            if (!s.target || !TypedOnly(*s.target)) Begin(s); else Quiet(s);
            int32_t r = s.target ? Value(*s.target) : -1;
            Emit(Op::Return, -1, r, s.target && s.target->declaredFit ? 1 : 0);
            break;
        }
        case Stmt::Kind::Exit:
            if (s.exitWhat == "sub" || s.exitWhat == "function") {
                Emit(Op::ExitProcedure);
                break;
            }
            [[fallthrough]];
        case Stmt::Kind::Continue: LoopJump(s); break;
        default:  // Raise, AddHandler, RemoveHandler
            Begin(s);
            EmitP(Op::Exec, -1, -1, -1, &s);
            break;
        }
        FreeTemps(base);
    }

    void Dim(const Stmt &s) {
        Begin(s);
        if (s.isConstant || s.isNew || s.slots.size() != s.names.size()) {
            EmitP(Op::Exec, -1, -1, -1, &s);
            return;
        }
        for (size_t i = 0; i < s.names.size(); ++i) {
            int32_t base = next_;
            if (s.value) {
                int32_t r = Value(*s.value);  // for each name, as each takes its own value
                EmitP(Op::DeclareWith, s.slots[i], r, static_cast<int32_t>(i), &s);
            } else {
                EmitP(Op::Declare, s.slots[i], -1, static_cast<int32_t>(i), &s);
            }
            FreeTemps(base);
        }
    }

    void Assign(const Stmt &s) {
        const Expr &target = *s.target, &value = *s.value;
        if (target.kind == Expr::Kind::Name && target.slot >= 0) {
            K vk = target.staticArray ? K::Dynamic : target.staticKind;
            if (IsScalar(vk) && value.staticKind == vk) {
                if (!TypedOnly(value)) Begin(s); else Quiet(s);
                Value(value, target.slot);  // straight into the variable's register
                return;
            }
            Begin(s);
            if (vk == K::Double && value.staticKind == K::Integer) {
                Emit(Op::IntegerToDouble, target.slot, Value(value));
                return;
            }
            if (vk == K::String && value.kind == Expr::Kind::Binary &&
                (value.binaryOp == BinaryOp::Add || value.binaryOp == BinaryOp::Concatenate) &&
                value.args[0]->kind == Expr::Kind::Name && value.args[0]->slot == target.slot) {
                const Expr &right = *value.args[1];
                int32_t r = right.kind == Expr::Kind::String ? -1 : Value(right);
                EmitP(Op::AppendString, target.slot, r, -1, &s);
                return;
            }
            int32_t base = next_;
            int32_t r = Value(value);
            EmitP(Op::StoreVariable, target.slot, r, IsTemp(r, base) ? 1 : 0, &s);
            return;
        }
        Begin(s);
        if (target.kind == Expr::Kind::Member && !ClassBase(*target.base)) {
            int32_t self = Value(*target.base);
            int32_t r = Value(value);
            EmitP(Op::SetMember, -1, self, r, &s);
            return;
        }
        EmitP(Op::Exec, -1, -1, -1, &s);
    }

    void CallStatement(const Stmt &s) {
        const Expr &target = *s.target;
        // A number appended to an array of its kind calls nothing out and lets go of nothing.
        bool quiet = target.kind == Expr::Kind::Member && target.base->staticArray && s.args.size() == 1 &&
                     IsScalar(target.base->elementKind) && s.args[0]->staticKind == target.base->elementKind &&
                     TypedOnly(*s.args[0]) && target.base->kind == Expr::Kind::Name && target.base->slot >= 0;
        if (quiet) Quiet(s); else Begin(s);
        switch (target.kind) {
        case Expr::Kind::Member: {
            if (ClassBase(*target.base)) break;
            if (host::SameName(target.name, "Append") && target.base->staticArray && s.args.size() == 1) {
                int32_t array = Value(*target.base);
                int32_t value = Value(*s.args[0]);
                chunk_.members.push_back({&target, &s.args, target.where, {}});
                EmitP(Op::Append, -1, array, value, &chunk_.members.back());
                return;
            }
            int32_t self = Value(*target.base);
            chunk_.members.push_back({&target, &s.args, target.where, {}});
            MemberArguments(chunk_.members.back());
            EmitP(Op::CallMember, -1, self, -1, &chunk_.members.back());
            return;
        }
        case Expr::Kind::Name:
            if (target.procedure) {
                if (CallProcedure(target, target, s.args, -1)) return;
            } else if (target.slot < 0) {
                if (CallBuiltin(target, s.args, target.where, -1)) return;
            }
            break;
        case Expr::Kind::Call:
            if (target.base->kind == Expr::Kind::Name && target.base->procedure) {
                if (CallProcedure(*target.base, target, target.args, -1)) return;
                break;
            }
            if (target.base->kind == Expr::Kind::Member && !ClassBase(*target.base->base)) {
                int32_t self = Value(*target.base->base);
                chunk_.members.push_back({target.base.get(), &target.args, target.where, {}});
                MemberArguments(chunk_.members.back());
                EmitP(Op::CallMember, -1, self, -1, &chunk_.members.back());
                return;
            }
            Value(target, Temp());
            return;
        default: break;
        }
        EmitP(Op::Exec, -1, -1, -1, &s);
    }

    void If(const Stmt &s) {
        bool typed = std::all_of(s.conditions.begin(), s.conditions.end(), [](const ExprPtr &c) { return TypedOnly(*c); });
        bool observed = observed_;
        if (!typed) Begin(s); else Quiet(s);
        std::vector<size_t> ends;
        for (size_t i = 0; i < s.conditions.size(); ++i) {
            std::vector<size_t> otherwise;
            JumpOn(*s.conditions[i], false, i == 0 ? 0 : 1, otherwise);
            BlockOf(s.blocks[i], observed);
            if (i + 1 < s.conditions.size() || s.hasElse) ends.push_back(Emit(Op::Jump));
            PatchTo(otherwise, Here());
        }
        if (s.hasElse) BlockOf(s.elseBlock, observed);
        PatchTo(ends, Here());
    }

    void OpenLoop(char kind) { loops_.push_back({kind, scopes_.size(), tries_, {}, {}}); }
    void CloseLoop(int32_t continueAt, int32_t exitAt) {
        PatchTo(loops_.back().continues, continueAt);
        PatchTo(loops_.back().exits, exitAt);
        loops_.pop_back();
    }

    void LoopJump(const Stmt &s) {
        char kind = s.exitWhat.empty() ? 0 : s.exitWhat[0];
        auto loop = loops_.rbegin();
        while (loop != loops_.rend() && kind && loop->kind != kind) ++loop;
        if (loop == loops_.rend()) {  // refused when parsing; run as the statement it is
            Begin(s);
            EmitP(Op::Exec, -1, -1, -1, &s);
            return;
        }
        // The variables of the blocks left go first, as at the end of each.
        for (size_t i = loop->scopes; i < scopes_.size(); ++i) {
            if (scopes_[i].mark < 0) continue;
            Emit(Op::ScopeRelease, scopes_[i].mark);
            break;
        }
        std::vector<size_t> &list = s.kind == Stmt::Kind::Exit ? loop->exits : loop->continues;
        if (tries_ > loop->tries)
            list.push_back(Emit(Op::Leave, -1, -1, tries_ - loop->tries));
        else
            list.push_back(Emit(Op::Jump));
    }

    void While(const Stmt &s) {
        bool typed = TypedOnly(*s.target);
        bool observed = observed_ || !typed;  // a test that calls out shows the body's last statement
        if (!typed) Begin(s); else Quiet(s);
        std::vector<size_t> exits;
        JumpOn(*s.target, false, 2, exits);
        int32_t body = Here();
        OpenLoop('w');
        BlockOf(s.blocks[0], observed);
        int32_t next = Here();
        if (!typed) Again(s);
        std::vector<size_t> again;
        JumpOn(*s.target, true, 2, again);
        PatchTo(again, body);
        CloseLoop(next, Here());
        PatchTo(exits, Here());
    }

    void Do(const Stmt &s) {
        bool typed = !s.target || TypedOnly(*s.target);
        bool observed = observed_ || !typed;
        if (!typed) Begin(s); else Quiet(s);
        int construct = s.until ? 3 : 2;
        std::vector<size_t> exits;
        // The loop goes on while the condition is True (Until: False).
        if (s.target && !s.testAtEnd) JumpOn(*s.target, s.until, construct, exits);
        int32_t body = Here();
        OpenLoop('d');
        BlockOf(s.blocks[0], observed);
        int32_t next = Here();
        if (!typed) Again(s);
        if (s.target) {
            std::vector<size_t> again;
            JumpOn(*s.target, !s.until, construct, again);
            PatchTo(again, body);
        } else {
            chunk_.code[Emit(Op::Jump)].a = body;
        }
        CloseLoop(next, Here());
        PatchTo(exits, Here());
    }

    // Whether the For runs on an Integer counter, an Integer end and a constant Integer Step.
    static bool IntegerFor(const Stmt &s, int32_t &step) {
        step = 1;
        if (s.counterKind != K::Integer || s.target->staticKind != K::Integer || s.value->staticKind != K::Integer)
            return false;
        return !s.step || (IntegerLiteral(*s.step, step) && step != 0);
    }

    void For(const Stmt &s) {
        int32_t step;
        bool integer = IntegerFor(s, step);
        bool typed = integer && TypedOnly(*s.target) && TypedOnly(*s.value) && s.slots.size() == 1;
        bool observed = observed_;
        if (!typed) Begin(s); else Quiet(s);
        Scope scope;
        if (!s.typeName.empty()) {
            scope.mark = Temp();
            Emit(Op::ScopeMark, scope.mark);
        }
        scopes_.push_back(scope);
        int32_t counter = s.slots.empty() ? -1 : s.slots[0];
        if (counter < 0) {
            EmitP(Op::Exec, -1, -1, -1, &s);  // not checked: says so
        } else {
            EmitP(Op::ForCounter, counter, -1, -1, &s);
            int32_t base = next_;
            std::vector<size_t> exits;
            size_t prepare;
            if (integer) {
                Value(*s.target, counter);
                int32_t last = Value(*s.value, Temp());  // the end, once
                DropHeld(base, {last});  // what computing it held goes before the first round
                prepare = EmitI(Op::ForPrepareInteger, -1, counter, last, step);
            } else {
                int32_t start = Value(*s.target);
                EmitP(Op::ForStart, counter, start, -1, &s);
                int32_t last = Temp(), stepAt = Temp();
                Value(*s.value, last);
                if (s.step)
                    Value(*s.step, stepAt);
                else
                    EmitI(Op::LoadInteger, stepAt, -1, -1, 1);
                DropHeld(base, {last, stepAt});  // the end and Step are kept for every round
                prepare = EmitP(Op::ForPrepare, -1, counter, last, &s);
            }
            int32_t body = Here();
            OpenLoop('f');
            BlockOf(s.blocks[0], observed);
            int32_t next = Here();
            const Instruction &prep = chunk_.code[prepare];
            if (integer)
                EmitI(Op::ForNextInteger, body, counter, prep.c, step);
            else
                EmitP(Op::ForNext, body, counter, prep.c, &s);
            chunk_.code[prepare].a = Here();
            CloseLoop(next, Here());
            FreeTemps(base);
        }
        scopes_.pop_back();
        if (scope.mark >= 0) Emit(Op::ScopeRelease, scope.mark);
    }

    void ForEach(const Stmt &s) {
        Begin(s);
        Scope scope;
        if (!s.typeName.empty()) {
            scope.mark = Temp();
            Emit(Op::ScopeMark, scope.mark);
        }
        scopes_.push_back(scope);
        if (s.slots.size() != 1) {
            EmitP(Op::Exec, -1, -1, -1, &s);
        } else {
            int32_t base = next_;
            int32_t array = Temp(), position = Temp();
            Value(*s.value, array);
            MayHold(array);
            DropHeld(base, {array, position});  // the array alone is kept for the rounds
            EmitP(Op::ForEachPrepare, array, position, -1, &s);
            int32_t next = Here();
            size_t step = EmitP(Op::ForEachNext, -1, array, s.slots[0], &s);
            OpenLoop('f');
            BlockOf(s.blocks[0], true);  // the array and the element are let go after the last round
            chunk_.code[Emit(Op::Jump)].a = next;
            chunk_.code[step].a = Here();
            CloseLoop(next, Here());
            FreeTemps(base);
        }
        scopes_.pop_back();
        if (scope.mark >= 0) Emit(Op::ScopeRelease, scope.mark);
    }

    void Select(const Stmt &s) {
        Begin(s);
        int32_t base = next_;
        // The subject is evaluated once, into a temporary of its own that no Case value changes
        // (as it could a variable's), and kept until the Select ends.
        int32_t subject = Value(*s.target, Temp());
        MayHold(subject);
        DropHeld(base, {subject});
        std::vector<size_t> ends;
        for (size_t i = 0; i < s.cases.size(); ++i) {
            std::vector<size_t> toBody, failed;
            const std::vector<CaseTest> &tests = s.cases[i].tests;
            for (size_t j = 0; j < tests.size(); ++j) {
                PatchTo(failed, Here());
                failed.clear();
                const CaseTest &test = tests[j];
                CaseJump(*test.test, subject, s.target->staticKind, *test.low, failed);
                if (test.form == CaseTest::Form::Range) CaseJump(*test.upper, subject, s.target->staticKind, *test.high, failed);
                if (j + 1 < tests.size()) toBody.push_back(Emit(Op::Jump));
            }
            PatchTo(toBody, Here());
            BlockOf(s.blocks[i], true);  // the subject is let go after the Select
            ends.push_back(Emit(Op::Jump));
            PatchTo(failed, Here());
        }
        if (s.hasElse) BlockOf(s.elseBlock, true);
        PatchTo(ends, Here());
        FreeTemps(base);
    }

    // Jumps when `test` (subject op value) does not hold.
    void CaseJump(const Expr &test, int32_t subject, K subjectKind, const Expr &value, std::vector<size_t> &failed) {
        int32_t base = next_;
        if (subjectKind == K::Integer && value.staticKind == K::Integer && IsComparison(test.binaryOp)) {
            int32_t constant;
            if (IntegerLiteral(value, constant)) {
                failed.push_back(EmitI(Shifted(UnlessOp(test.binaryOp), 1), -1, subject, -1, constant));
            } else {
                int32_t v = Value(value);
                DropHeld(base, {v});  // a number, kept through the Drop before the jump
                failed.push_back(Emit(UnlessOp(test.binaryOp), -1, subject, v));
            }
            FreeTemps(base);
            return;
        }
        int32_t v = Value(value);
        DropHeld(base, {v});
        if (!Holds(v)) {
            failed.push_back(EmitP(Op::CaseTest, -1, subject, v, &test));
            FreeTemps(base);
            return;
        }
        // The value may hold a reference the test needs: it is let go of on both ways out.
        size_t test_ = EmitP(Op::CaseTest, -1, subject, v, &test);
        FreeTemps(base);
        size_t passed = Emit(Op::Jump);
        chunk_.code[test_].a = Here();
        Emit(Op::Drop, v, 1);
        failed.push_back(Emit(Op::Jump));
        chunk_.code[passed].a = Here();
    }

    bool Holds(int32_t r) const { return std::find(mayHold_.begin(), mayHold_.end(), r) != mayHold_.end(); }

    void Try(const Stmt &s) {
        Begin(s);
        chunk_.tries.push_back({&s, 0, {}, -1, 0, next_});
        TryTable &table = chunk_.tries.back();
        EmitP(Op::Try, -1, -1, -1, &table);
        ++tries_;
        table.body = Here();
        BlockOf(s.blocks[0], true);
        Emit(Op::EndTry);
        for (const CatchClause &c : s.catches) {
            table.catches.push_back(Here());
            BlockOf(c.body, true);
            Emit(Op::EndTry);
        }
        --tries_;
        if (s.hasElse) {
            // A Finally's Exit, Continue or Return leaves the Try its own way, as the body's do.
            ++tries_;
            table.finally = Here();
            BlockOf(s.elseBlock, true);
            Emit(Op::EndTry);
            --tries_;
        }
        table.after = Here();
    }
};

}  // namespace

const char *OpName(Op op) {
    static const char *const kNames[] = {
#define OP(Name, Fields) #Name,
#include "Code.def"
    };
    return kNames[static_cast<size_t>(op)];
}

void Compile(const Block &block, int32_t slots, bool ownScope, bool observedAtEnd, Chunk &chunk) {
    Compiler(chunk, slots).Body(block, ownScope, observedAtEnd);
}

std::string Disassemble(const Chunk &chunk) {
    static const char *const kFields[] = {
#define OP(Name, Fields) Fields,
#include "Code.def"
    };
    std::string text;
    char line[160];
    for (size_t pc = 0; pc < chunk.code.size(); ++pc) {
        const Instruction &in = chunk.code[pc];
        std::snprintf(line, sizeof line, "%4zu  %-28s", pc, OpName(in.op));
        text += line;
        const char *fields = kFields[static_cast<size_t>(in.op)];
        const int32_t abc[3] = {in.a, in.b, in.c};
        for (int f = 0; f < 4; ++f) {
            char kind = fields[f];
            int32_t v = f < 3 ? abc[f] : 0;
            switch (kind) {
            case 'r': std::snprintf(line, sizeof line, v < 0 ? " -" : " r%d", v); break;
            case 'j': std::snprintf(line, sizeof line, " ->%d", v); break;
            case 'i': std::snprintf(line, sizeof line, " %d", v); break;
            case 'n': std::snprintf(line, sizeof line, " #%d", in.k.i); break;
            case 'd': std::snprintf(line, sizeof line, " #%.17g", in.k.d); break;
            case 'e': {
                const Expr &e = *static_cast<const Expr *>(in.k.p);
                std::snprintf(line, sizeof line, "  @%d:%d", e.where.line, e.where.column);
                break;
            }
            case 'g': {
                const Expr &e = *static_cast<const Expr *>(in.k.p);
                std::snprintf(line, sizeof line, "  .%s @%d:%d", e.name.c_str(), e.where.line, e.where.column);
                break;
            }
            case 's': std::snprintf(line, sizeof line, "  @%d", static_cast<const Stmt *>(in.k.p)->where.line); break;
            case 'c': std::snprintf(line, sizeof line, "  %s", static_cast<const ProcedureCall *>(in.k.p)->procedure->name.c_str()); break;
            case 'b': std::snprintf(line, sizeof line, "  %s", static_cast<const BuiltinCall *>(in.k.p)->builtin->name); break;
            case 'm': std::snprintf(line, sizeof line, "  .%s", static_cast<const MemberCall *>(in.k.p)->member->name.c_str()); break;
            default: line[0] = 0; break;
            }
            text += line;
        }
        text += '\n';
    }
    return text;
}

}  // namespace tkvscript
