#include "Checker.h"

#include <cstdio>
#include <optional>
#include <unordered_map>

#include "Builtins.h"
#include "HostEvents.h"
#include "MemberNames.h"
#include "Parser.h"
#include "StaticKinds.h"
#include "tkvhost/Conversions.h"
#include "tkvhost/Host.h"
#include "tkvhost/Lookup.h"
#include "tkvhost/NearestNames.h"

namespace tkvscript {

namespace {

using host::Kind;

// What is known of a value before the script runs.
struct StaticType {
    bool known = false;
    Kind kind = Kind::Nil;                 // when known: the value's kind (Object for instances)
    const host::ClassInfo *cls = nullptr;  // Object (or array of objects): its declared class, if any
    bool isArray = false;
    bool isClassName = false;  // the name of a class, used for shared members

    static StaticType Unknown() { return {}; }
    static StaticType Of(Kind k) {
        StaticType t;
        t.known = true;
        t.kind = k;
        return t;
    }
    // What the conversion rules ask of a known type.
    host::StaticKind Rule() const { return {kind, cls, isArray}; }
};

std::string Appended(const std::string &message, const std::string &hint) {
    return hint.empty() ? message : message + "; " + hint;
}

// The value types a Dim can name, for suggestions beside the class names.
const std::vector<std::string> &ValueTypeNames() {
    static const std::vector<std::string> kNames = {"Integer", "UInt32", "Int64", "UInt64", "Double", "Single",
                                                    "Boolean", "String", "Color", "Ptr", "Variant"};
    return kNames;
}

class Checker {
public:
    explicit Checker(host::Host &host) : host_(host) {}

    void Run(const Script &script) {
        try {
            DeclareProcedures(script);
            CheckBlock(script.statements);
            CheckProcedures(script);
        } catch (const TooManyErrors &) {
        }
        ThrowErrors();
    }

    // Checks `group` in the outermost scope, which outlives the call. A group that fails leaves
    // the scope as it was.
    void RunInSession(const Script &group) {
        size_t before = SessionNames();
        std::vector<std::string> procedures;
        try {
            DeclareProcedures(group, &procedures);
            for (const StmtPtr &s : group.statements) CheckGoingOn(*s);
            CheckProcedures(group);
        } catch (const TooManyErrors &) {
        } catch (...) {
            ForgetSince(before);
            for (const std::string &folded : procedures) procedures_.erase(folded);
            errors_.clear();
            throw;
        }
        if (!errors_.empty()) {
            ForgetSince(before);
            for (const std::string &folded : procedures) procedures_.erase(folded);
            ThrowErrors();
        }
    }
    // How many names the outermost scope holds, and forgetting those declared after the first `count`.
    size_t SessionNames() {
        if (scopes_.empty()) scopes_.emplace_back();
        return scopes_.front().size();
    }
    void ForgetSince(size_t count) {
        std::vector<Variable> &names = scopes_.front();
        while (names.size() > count) {
            Unlist(names.back());
            names.pop_back();
        }
    }

private:
    // ---------- problems ----------
    struct TooManyErrors {};
    // Keeps a problem and goes on with the next statement; stops the check at the limit.
    void Note(const ScriptError &e) {
        errors_.push_back(e);
        if (errors_.size() >= kMaxCheckErrors) throw TooManyErrors{};
    }
    void ThrowErrors() {
        if (errors_.empty()) return;
        std::vector<ScriptError> errors = std::move(errors_);
        errors_.clear();
        bool stoppedEarly = errors.size() >= kMaxCheckErrors;
        throw CheckErrors(std::move(errors), stoppedEarly);
    }
    // A statement whose check fails is noted; the names a failed Dim declares are declared all the
    // same, of a type not known, so that their uses further on are not reported again.
    void CheckGoingOn(const Stmt &s) {
        try {
            CheckStatement(s);
        } catch (const ScriptError &e) {
            Note(e);
            if (s.kind != Stmt::Kind::Dim) return;
            s.slots.clear();
            for (size_t i = 0; i < s.names.size(); ++i) {
                Variable *known = FindVariable(s.names[i]);
                if (!known && !host_.FindClass(s.names[i]))
                    known = &Declare(s.names[i], StaticType::Unknown(), s.nameLocations[i]);
                s.slots.push_back(known ? known->slot : kNoSlot);
            }
        }
    }

    struct Variable {
        std::string folded;
        std::string name;
        StaticType type;
        int line;
        bool isConstant = false;
        std::string typeText;  // the declared type as written ("Integer", "String()"), "" when none
        int slot = kNoSlot;    // its place in the run's frame
        // The kind its value always has at run time (of its elements, for an array), as far as
        // the check can tell: its declared type's, or a constant's value's.
        StaticKind held = StaticKind::Dynamic;
    };

    // ---------- names, for suggestions ----------
    std::vector<std::string> ClassNames() const {
        std::vector<std::string> names;
        for (const host::ClassInfo *c : host_.ClassesOf(nullptr))
            if (!c->isExtension) names.push_back(c->name);
        for (const auto &bundle : host_.Bundles())
            for (const host::ClassInfo *c : bundle->records)
                if (!c->isExtension) names.push_back(c->name);
        return names;
    }

    std::vector<std::string> VariableNames() const {
        std::vector<std::string> names;
        for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope)
            for (const Variable &v : *scope) names.push_back(v.name);
        return names;
    }

    std::vector<std::string> FunctionNames() const {
        std::vector<std::string> names;
        for (const Builtin &b : Builtins()) names.push_back(b.name);
        for (const auto &entry : procedures_) names.push_back(entry.second->name);
        return names;
    }

    // Instance members (or shared members and constants) of every level.
    static std::vector<std::string> MemberNames(const host::ClassInfo *cls, bool shared) {
        std::vector<std::string> names;
        AppendMemberNames(cls, shared, names);
        return names;
    }

    // ---------- types ----------
    StaticType FromTypeRef(const host::TypeRef &ref) {
        StaticType t;
        switch (ref.kind) {
        case Kind::Nil: return StaticType::Unknown();
        case Kind::Object:
            t = StaticType::Of(Kind::Object);
            t.cls = ref.className.empty() ? nullptr : host_.FindClass(ref.className);
            return t;
        case Kind::Array:
            t = StaticType::Of(ref.element);
            t.isArray = true;
            t.cls = ref.className.empty() ? nullptr : host_.FindClass(ref.className);
            return t;
        default: return StaticType::Of(ref.kind);
        }
    }

    StaticType DeclaredType(const std::string &typeName, bool isArray, SourceLocation where) {
        host::TypeRef ref;
        try {
            ref = host::ParseType(typeName);
        } catch (const host::CallError &e) {
            throw ScriptError(where, e.what());
        }
        bool objectType = ref.kind == Kind::Object || (ref.kind == Kind::Array && ref.element == Kind::Object);
        if (objectType && !ref.className.empty()) {
            const host::ClassInfo *cls = host_.FindClass(ref.className);
            if (!cls || cls->isExtension) {
                std::vector<std::string> known = ClassNames();
                known.insert(known.end(), ValueTypeNames().begin(), ValueTypeNames().end());
                throw ScriptError(where, Appended("unknown type \"" + typeName + "\"", host::DidYouMean(ref.className, known, "\"")));
            }
        }
        StaticType t = FromTypeRef(ref);
        if (isArray) t.isArray = true;
        return t;
    }

    const host::ClassInfo *RequireClass(const std::string &name, SourceLocation where) {
        const host::ClassInfo *cls = host_.FindClass(name);
        if (!cls || cls->isExtension)
            throw ScriptError(where, Appended("unknown class \"" + name + "\"", host::DidYouMean(name, ClassNames(), "\"")));
        return cls;
    }

    static bool MayFit(const StaticType &value, const StaticType &target) {
        if (!value.known || !target.known) return true;
        return host::MayFit(value.Rule(), target.Rule());
    }

    // How a value shows in a message: a literal as the run would show it ("String \"three\"",
    // "Integer 5"), anything else by its kind.
    static std::string Shown(const Expr &e, const StaticType &t) {
        char buffer[64];
        switch (e.kind) {
        case Expr::Kind::String: return "String \"" + e.text + "\"";
        case Expr::Kind::Boolean: return e.boolean ? "Boolean True" : "Boolean False";
        case Expr::Kind::Double: std::snprintf(buffer, sizeof buffer, "Double %.17g", e.number); return buffer;
        case Expr::Kind::Integer:
            if (e.hexLiteral)
                return "Integer " + std::to_string(static_cast<int32_t>(static_cast<uint32_t>(e.integer)));
            return "Integer " + std::to_string(e.integer);
        default: break;
        }
        if (t.isArray) return t.known ? "an array of " + ElementText(t) : "an array";
        if (t.kind == Kind::Object) return t.cls ? "an object of class " + t.cls->name : "an object";
        return host::KindArticle(t.kind);
    }

    void RequireFit(const Expr &value, const StaticType &valueType, const StaticType &target,
                    const std::string &what, const std::string &typeText) {
        value.declaredFit = valueType.known && target.known && MayFit(valueType, target);
        if (typeText.empty() || MayFit(valueType, target)) return;
        if (valueType.kind == Kind::Object && target.kind == Kind::Object && valueType.cls && target.cls &&
            host::InheritsFrom(target.cls, valueType.cls))
            throw ScriptError(value.where, "type mismatch: " + what + " is " + typeText + ", cannot take " +
                                               Shown(value, valueType) + " without a cast: write " + target.cls->name +
                                               "(...), which raises IllegalCastException when the object is not one");
        throw ScriptError(value.where, "type mismatch: " + what + " is " + typeText + ", cannot take " + Shown(value, valueType));
    }

    void RequireCondition(const Expr &condition, const char *construct) {
        StaticType t = CheckExpr(condition);
        if (!t.known || (t.kind == Kind::Boolean && !t.isArray)) return;
        throw ScriptError(condition.where, std::string(construct) + " needs a Boolean condition, found " + Shown(condition, t));
    }

    // The members named `name` of an instance (or, `shared`, of the class) on every level.
    struct Members {
        const host::PropertyInfo *property = nullptr;
        const host::ConstantInfo *constant = nullptr;
        std::vector<const host::MethodInfo *> methods;
        bool Empty() const { return !property && !constant && methods.empty(); }
    };
    static Members Find(const host::ClassInfo *cls, const std::string &name, bool shared) {
        Members found;
        host::ForEachLevel(*cls, [&](const host::ClassInfo &l) {
            const host::ClassInfo *level = &l;
            if (shared) {
                for (const host::ConstantInfo &c : level->constants)
                    if (!found.constant && host::SameName(c.name, name)) found.constant = &c;
            } else {
                for (const host::PropertyInfo &p : level->properties)
                    if (!found.property && host::SameName(p.name, name)) found.property = &p;
            }
            for (const host::MethodInfo &m : shared ? level->sharedMethods : level->methods)
                if (m.problem.empty() && host::SameName(m.declaration.name, name)) found.methods.push_back(&m);
        });
        return found;
    }

    // The type the members give when read or called; unknown when overloads differ in results.
    StaticType ResultOf(const std::vector<const host::MethodInfo *> &methods) {
        std::optional<StaticType> result;
        for (const host::MethodInfo *m : methods) {
            StaticType t = FromTypeRef(m->declaration.result);
            if (!result) result = t;
            else if (result->known != t.known || result->kind != t.kind || result->cls != t.cls || result->isArray != t.isArray)
                return StaticType::Unknown();
        }
        return result.value_or(StaticType::Unknown());
    }

    static std::string Declarations(const std::vector<const host::MethodInfo *> &methods) {
        std::string out;
        for (const host::MethodInfo *m : methods) out += "\n  " + m->declarationText;
        return out;
    }

    static bool AnyGivesValue(const std::vector<const host::MethodInfo *> &methods) {
        for (const host::MethodInfo *m : methods)
            if (m->declaration.result.kind != Kind::Nil) return true;
        return false;
    }

    // A member named on an instance that exists only on the class, or the reverse.
    [[noreturn]] void WrongSide(const host::ClassInfo *cls, const std::string &name, bool usedShared, SourceLocation where) {
        if (usedShared)
            throw ScriptError(where, name + " belongs to each " + cls->name + " object, not to the class: use it on an "
                                     "instance, as in x." + name + " where x is an " + cls->name);
        Members other = Find(cls, name, true);
        bool takesArguments = !other.constant && !other.methods[0]->declaration.params.empty();
        throw ScriptError(where, name + " is " + (other.constant ? "a constant" : "a shared method") + " of " + cls->name +
                                     ", not a member of each object: write " + cls->name + "." + name +
                                     (takesArguments ? "(...)" : "") + " instead");
    }

    [[noreturn]] void NoSuchMember(const host::ClassInfo *cls, const std::string &name, bool shared, SourceLocation where) {
        if (!Find(cls, name, !shared).Empty()) WrongSide(cls, name, shared, where);
        std::string message = shared ? "class " + cls->name + " has no constant or shared member " + name
                                     : "class " + cls->name + " has no member " + name;
        throw ScriptError(where, Appended(message, host::DidYouMean(name, MemberNames(cls, shared))));
    }

    // A member read as a value, without arguments: a property, a constant, or a method the host
    // calls without parentheses (a result, and no parameters or only ones with defaults).
    StaticType ReadMember(const host::ClassInfo *cls, const Members &found, SourceLocation where) {
        if (found.property) return FromTypeRef(found.property->type);
        if (found.constant) return StaticType::Of(Kind::Integer);
        std::vector<const host::MethodInfo *> getters;
        for (const host::MethodInfo *m : found.methods)
            if (m->declaration.result.kind != Kind::Nil && m->declaration.RequiredCount() == 0) getters.push_back(m);
        if (!getters.empty()) return ResultOf(getters);
        const std::string &shownName = found.methods[0]->declaration.name;
        if (!AnyGivesValue(found.methods))
            throw ScriptError(where, cls->name + "." + shownName + " is a method that gives no value (a Sub): call it "
                                     "as a statement of its own; declarations:" + Declarations(found.methods));
        throw ScriptError(where, cls->name + "." + shownName + " is a method, not a property: call it with its "
                                 "parameters in parentheses; declarations:" + Declarations(found.methods));
    }

    // A member assigned: a property that can be written, or a computed property with a setter.
    StaticType AssignedMember(const host::ClassInfo *cls, const std::string &name, const Members &found, SourceLocation where) {
        if (found.property) {
            const host::PropertyInfo &p = *found.property;
            if (!p.directField && !p.setter)
                throw ScriptError(where, "property " + p.name + " of " + cls->name + " is read-only");
            return FromTypeRef(p.type);
        }
        if (found.constant) throw ScriptError(where, name + " is a constant of " + cls->name + " and cannot be assigned");
        for (const host::MethodInfo *m : found.methods)
            if (m->setter && m->declaration.params.empty()) return FromTypeRef(m->declaration.result);
        for (const host::MethodInfo *m : found.methods)
            if (m->declaration.params.empty() && m->declaration.result.kind != Kind::Nil)
                throw ScriptError(where, cls->name + "." + m->declaration.name + " is read-only (\"" + m->declarationText + "\")");
        throw ScriptError(where, cls->name + "." + found.methods[0]->declaration.name +
                                     " is a method, not a property, so it cannot be assigned; declarations:" +
                                     Declarations(found.methods));
    }

    // A call with `count` arguments must fit one declaration of the member: enough arguments for
    // the parameters without defaults, and no more than all of them. Returns the fitting ones.
    std::vector<const host::MethodInfo *> CheckArgumentCount(const host::ClassInfo *cls, const std::string &name, bool shared,
                                                             size_t count, SourceLocation where) {
        bool constructor = host::SameName(name, "Constructor");
        std::vector<const host::MethodInfo *> candidates;
        host::ForEachLevel(*cls, [&](const host::ClassInfo &level) {
            size_t before = candidates.size();
            for (const host::MethodInfo &m : shared ? level.sharedMethods : level.methods)
                if (m.problem.empty() && host::SameName(m.declaration.name, name)) candidates.push_back(&m);
            return constructor && candidates.size() > before;  // constructors are not inherited past one level
        });
        if (candidates.empty()) {
            if (constructor && count > 0)
                throw ScriptError(where, "class " + cls->name + " declares no Constructor, so New takes no arguments");
            return candidates;
        }
        std::vector<const host::MethodInfo *> fitting;
        for (const host::MethodInfo *m : candidates)
            if (m->declaration.RequiredCount() <= count && count <= m->declaration.params.size()) fitting.push_back(m);
        if (!fitting.empty()) return fitting;
        std::string message = "no declaration of " + cls->name + "." + candidates[0]->declaration.name + " takes " +
                              std::to_string(count) + (count == 1 ? " argument" : " arguments") + "; candidates:";
        throw ScriptError(where, message + Declarations(candidates));
    }

    // ---------- variables ----------
    // Names are found through a table by folded name, whatever the number of variables; a name is
    // declared in one scope at a time (no shadowing), so each entry is where it is now declared.
    Variable *FindVariable(const std::string &name) {
        auto it = visible_.find(FoldCase(name));
        if (it == visible_.end()) return nullptr;
        return &scopes_[it->second.scope][it->second.index];
    }

    // The variable a name expression refers to, if any; fixes its slot for the run either way.
    Variable *Resolve(const Expr &name) {
        Variable *v = FindVariable(name.name);
        name.slot = v ? v->slot : kNoSlot;
        return v;
    }

    Variable &Declare(const std::string &name, StaticType type, SourceLocation where, std::string typeText = "") {
        if (Variable *existing = FindVariable(name))
            throw ScriptError(where, "\"" + name + "\" is already declared (line " + std::to_string(existing->line) + ")");
        if (host_.FindClass(name))
            throw ScriptError(where, "\"" + name + "\" is the name of a class and cannot name a variable");
        std::vector<Variable> &scope = scopes_.back();
        StaticKind held = type.known && !type.isClassName ? StaticKindOf(type.kind) : StaticKind::Dynamic;
        scope.push_back({FoldCase(name), name, type, where.line, false, std::move(typeText), nextSlot_++, held});
        visible_[scope.back().folded] = {scopes_.size() - 1, scope.size() - 1};
        return scope.back();
    }

    void Unlist(const Variable &v) { visible_.erase(v.folded); }

    struct ScopeGuard {
        Checker &checker;
        explicit ScopeGuard(Checker &c) : checker(c) { checker.scopes_.emplace_back(); }
        ~ScopeGuard() {
            for (const Variable &v : checker.scopes_.back()) checker.Unlist(v);
            checker.scopes_.pop_back();
        }
    };

    // ---------- statements ----------
    void CheckBlock(const Block &block) {
        ScopeGuard scope(*this);
        for (const StmtPtr &s : block) CheckGoingOn(*s);
    }

    void CheckDim(const Stmt &s) {
        if (s.isConstant) {
            StaticType value = CheckExpr(*s.value);
            StaticType type = value;
            if (!s.typeName.empty()) {
                type = DeclaredType(s.typeName, false, s.typeWhere);
                RequireFit(*s.value, value, type, "\"" + s.names[0] + "\"", s.typeName);
            }
            Variable &constant = Declare(s.names[0], type, s.nameLocations[0]);
            constant.isConstant = true;
            // Without a declared type the constant keeps the value's own kind (a large literal
            // is an Int64).
            if (s.typeName.empty()) constant.held = s.value->staticKind;
            s.slots = {constant.slot};
            return;
        }
        StaticType type = DeclaredType(s.typeName, s.isArray, s.typeWhere);
        std::string typeText = s.isArray ? s.typeName + "()" : s.typeName;
        if (s.isNew) {
            const host::ClassInfo *cls = RequireClass(s.typeName, s.typeWhere);
            CheckArguments(s.args);
            CheckArgumentCount(cls, "Constructor", false, s.args.size(), s.typeWhere);
        }
        if (s.value) {
            StaticType value = CheckExpr(*s.value);
            RequireFit(*s.value, value, type, "\"" + s.names[0] + "\"", typeText);
        }
        s.slots.clear();
        for (size_t i = 0; i < s.names.size(); ++i)
            s.slots.push_back(Declare(s.names[i], type, s.nameLocations[i], typeText).slot);
    }

    void CheckStatement(const Stmt &s) {
        switch (s.kind) {
        case Stmt::Kind::Dim: CheckDim(s); return;
        case Stmt::Kind::Assign: CheckAssign(s); return;
        case Stmt::Kind::Call: CheckCallStatement(s); return;
        case Stmt::Kind::If:
            for (size_t i = 0; i < s.conditions.size(); ++i) {
                RequireCondition(*s.conditions[i], i == 0 ? "If" : "ElseIf");
                CheckBlock(s.blocks[i]);
            }
            if (s.hasElse) CheckBlock(s.elseBlock);
            return;
        case Stmt::Kind::For: {
            ScopeGuard scope(*this);
            Variable *counter = nullptr;
            if (!s.typeName.empty())
                counter = &Declare(s.names[0], DeclaredType(s.typeName, false, s.typeWhere), s.nameLocations[0], s.typeName);
            else
                counter = FindVariable(s.names[0]);
            if (counter) s.slots = {counter->slot};
            if (counter && !counter->type.isArray) s.counterKind = counter->held;
            if (!counter)
                throw ScriptError(s.nameLocations[0],
                                  Appended("unknown variable \"" + s.names[0] + "\" (declare it with Dim, or write For " +
                                               s.names[0] + " As Integer = ...)",
                                           host::DidYouMean(s.names[0], VariableNames(), "\"")));
            if (counter->isConstant) throw ScriptError(s.nameLocations[0], "\"" + counter->name + "\" is a constant");
            CheckExpr(*s.target);
            CheckExpr(*s.value);
            if (s.step) CheckExpr(*s.step);
            CheckBlock(s.blocks[0]);
            return;
        }
        case Stmt::Kind::While: RequireCondition(*s.target, "While"); CheckBlock(s.blocks[0]); return;
        case Stmt::Kind::Try:
            CheckBlock(s.blocks[0]);
            for (const CatchClause &c : s.catches) {
                ScopeGuard scope(*this);
                StaticType type = StaticType::Of(Kind::Object);
                if (!c.className.empty()) type.cls = RequireClass(c.className, c.where);
                c.slot = c.variable.empty() ? kNoSlot : Declare(c.variable, type, c.where, c.className).slot;
                CheckBlock(c.body);
            }
            if (s.hasElse) CheckBlock(s.elseBlock);
            return;
        case Stmt::Kind::Print:
            for (const ExprPtr &e : s.args) CheckExpr(*e);
            return;
        case Stmt::Kind::Raise: CheckExpr(*s.target); return;
        case Stmt::Kind::Exit: return;
        case Stmt::Kind::Return: CheckReturn(s); return;
        case Stmt::Kind::AddHandler:
        case Stmt::Kind::RemoveHandler: CheckHandlerStatement(s); return;
        case Stmt::Kind::Continue: return;
        case Stmt::Kind::Select: CheckSelect(s); return;
        case Stmt::Kind::ForEach: CheckForEach(s); return;
        case Stmt::Kind::Do:
            if (s.target) RequireCondition(*s.target, s.until ? "Until" : "While");
            CheckBlock(s.blocks[0]);
            return;
        }
    }

    // A Case value must be comparable with the subject where both types show: numbers with
    // numbers, text with text, and Booleans and objects for equality only.
    void RequireComparable(const StaticType &subject, const Expr &value, bool ordered) {
        StaticType t = CheckExpr(value);
        if (!subject.known || !t.known) return;
        auto group = [](const StaticType &x) {
            if (x.isArray) return 0;
            if (host::IsNumber(x.kind)) return 1;
            if (x.kind == Kind::String) return 2;
            if (x.kind == Kind::Boolean) return 3;
            return x.kind == Kind::Object ? 4 : 0;
        };
        int a = group(subject), b = group(t);
        if (a != 0 && a == b && (!ordered || a <= 2)) return;
        throw ScriptError(value.where, "Case " + Shown(value, t) + " cannot be compared " +
                                           (ordered && a == b ? "in order " : "") + "with the Select Case subject, " +
                                           (subject.isArray ? std::string("an array") : host::KindArticle(subject.kind)));
    }

    void CheckSelect(const Stmt &s) {
        StaticType subject = CheckExpr(*s.target);
        for (size_t i = 0; i < s.cases.size(); ++i) {
            for (const CaseTest &test : s.cases[i].tests) {
                try {
                    bool ordered = test.form == CaseTest::Form::Range ||
                                   (test.form == CaseTest::Form::Compare && test.op != BinaryOp::Equal &&
                                    test.op != BinaryOp::NotEqual);
                    RequireComparable(subject, *test.low, ordered);
                    if (test.high) RequireComparable(subject, *test.high, true);
                } catch (const ScriptError &e) {
                    Note(e);
                }
            }
            CheckBlock(s.blocks[i]);
        }
        if (s.hasElse) CheckBlock(s.elseBlock);
    }

    void CheckForEach(const Stmt &s) {
        StaticType array = CheckExpr(*s.value);
        if (array.known && !array.isArray)
            throw ScriptError(s.value->where, "For Each needs an array after In, found " + Shown(*s.value, array));
        ScopeGuard scope(*this);
        Variable *element = nullptr;
        if (!s.typeName.empty())
            element = &Declare(s.names[0], DeclaredType(s.typeName, false, s.typeWhere), s.nameLocations[0], s.typeName);
        else
            element = FindVariable(s.names[0]);
        if (!element)
            throw ScriptError(s.nameLocations[0],
                              Appended("unknown variable \"" + s.names[0] + "\" (declare it with Dim, or write For Each " +
                                           s.names[0] + " As Type In ...)",
                                       host::DidYouMean(s.names[0], VariableNames(), "\"")));
        s.slots = {element->slot};
        if (element->isConstant) throw ScriptError(s.nameLocations[0], "\"" + element->name + "\" is a constant");
        StaticType each = array;
        each.isArray = false;
        s.value->declaredFit = array.known && element->type.known && MayFit(each, element->type);
        if (array.known && !element->typeText.empty() && !MayFit(each, element->type))
            throw ScriptError(s.nameLocations[0], "type mismatch: the loop variable \"" + element->name + "\" is " +
                                                      element->typeText + ", cannot take the elements of an array of " +
                                                      ElementText(array));
        CheckBlock(s.blocks[0]);
    }

    // A known type as a declaration writes it, "" when it is not known.
    static std::string TypeText(const StaticType &t) {
        if (!t.known) return "";
        std::string text = t.kind == Kind::Object ? (t.cls ? t.cls->name : "Variant") : host::KindName(t.kind);
        return t.isArray ? text + "()" : text;
    }

    static std::string ElementText(const StaticType &array) {
        if (array.kind == Kind::Object) return array.cls ? array.cls->name : "objects";
        return host::KindName(array.kind);
    }

    // a.Append value: the value must fit the array's elements, by the rules of a stored value.
    void CheckAppend(const Expr &member, const std::vector<ExprPtr> &args) {
        StaticType array = CheckExpr(*member.base);
        if (!array.known || !array.isArray || args.size() != 1) return;
        StaticType each = array;
        each.isArray = false;
        StaticType value = CheckExpr(*args[0]);
        args[0]->declaredFit = value.known && MayFit(value, each);
        if (value.known && !MayFit(value, each))
            throw ScriptError(args[0]->where, "type mismatch: an array of " + ElementText(array) + " cannot take " +
                                                  Shown(*args[0], value));
    }

    void CheckAssign(const Stmt &s) {
        const Expr &target = *s.target;
        if (target.kind == Expr::Kind::Name) {
            Variable *v = Resolve(target);
            if (!v) {
                if (IsClassName(target)) throw ScriptError(target.where, "cannot assign to the class \"" + target.name + "\"");
                throw ScriptError(target.where, Appended("unknown variable \"" + target.name + "\" (declare it with Dim)",
                                                         host::DidYouMean(target.name, VariableNames(), "\"")));
            }
            if (v->isConstant) throw ScriptError(target.where, "\"" + v->name + "\" is a constant");
            NoteVariable(target, *v);
            StaticType value = CheckExpr(*s.value);
            RequireFit(*s.value, value, v->type, "\"" + v->name + "\"", v->typeText);
            return;
        }
        if (target.kind == Expr::Kind::Member) {
            // The property's declared type takes the value by the same rules as a variable's.
            StaticType property = CheckMember(target, Use::Assigned);
            StaticType value = CheckExpr(*s.value);
            RequireFit(*s.value, value, property, "the property " + target.name, TypeText(property));
            return;
        }
        throw ScriptError(target.where, "only variables and properties can be assigned");
    }

    void CheckCallStatement(const Stmt &s) {
        const Expr &target = *s.target;
        if (const Procedure *p = target.kind == Expr::Kind::Name ? ProcedureNamed(target) : nullptr) {
            CheckProcedureCall(*p, target, s.args, target.where, false);
            return;
        }
        if (target.kind == Expr::Kind::Call && target.base->kind == Expr::Kind::Name && s.args.empty()) {
            if (const Procedure *p = ProcedureNamed(*target.base)) {
                CheckProcedureCall(*p, *target.base, target.args, target.where, false);
                return;
            }
        }
        CheckArguments(s.args);
        if (target.kind == Expr::Kind::Name) {
            if (Resolve(target))
                throw ScriptError(target.where, "\"" + target.name + "\" is a variable; a statement needs a call or an assignment");
            CheckFunction(target, s.args.size(), target.where);
            return;
        }
        if (target.kind == Expr::Kind::Member) {
            CheckMember(target, Use::Called, s.args.size());
            if (host::SameName(target.name, "Append")) CheckAppend(target, s.args);
            return;
        }
        if (target.kind == Expr::Kind::Call && target.base->kind == Expr::Kind::Member) {
            CheckArguments(target.args);
            CheckMember(*target.base, Use::Called, target.args.size());
            return;
        }
        CheckExpr(target);
    }

    void CheckArguments(const std::vector<ExprPtr> &args) {
        for (const ExprPtr &a : args) CheckExpr(*a);
    }

    void CheckFunction(const Expr &name, size_t count, SourceLocation where) {
        const Builtin *b = FindBuiltin(name.name);
        if (!b) {
            if (IsClassName(name)) throw ScriptError(where, "write New " + name.name + "(...) to make an instance of a class");
            if (host::SameName(name.name, "Redim"))
                throw ScriptError(name.where, "Redim is not available: declare the array with Dim a() As Type and add "
                                              "elements with a.Append");
            throw ScriptError(name.where, Appended("unknown function \"" + name.name + "\"",
                                                   host::DidYouMean(name.name, FunctionNames(), "\"")));
        }
        if (static_cast<int>(count) < b->minArgs || static_cast<int>(count) > b->maxArgs)
            throw ScriptError(where, std::string("wrong number of arguments: ") + b->signature);
    }

    bool IsClassName(const Expr &e) {
        if (e.kind != Expr::Kind::Name || Resolve(e)) return false;
        const host::ClassInfo *cls = host_.FindClass(e.name);
        return cls && !cls->isExtension;
    }

    // ---------- expressions ----------
    enum class Use {
        Read,      // a value, no arguments
        Assigned,  // the target of an assignment
        Called,    // a call statement: its value, if any, is dropped
        CalledForValue,
    };

    // `callArguments`: how many arguments a call of the member passes.
    StaticType CheckMember(const Expr &member, Use use, size_t callArguments = 0) {
        const Expr &base = *member.base;
        member.site = nextSite_++;
        bool called = use == Use::Called || use == Use::CalledForValue;
        if (IsClassName(base)) {
            const host::ClassInfo *cls = host_.FindClass(base.name);
            Members found = Find(cls, member.name, true);
            if (found.Empty()) NoSuchMember(cls, member.name, true, member.where);
            if (!called) return use == Use::Assigned ? AssignedMember(cls, member.name, found, member.where)
                                                     : ReadMember(cls, found, member.where);
            return CalledMember(cls, member, found, true, use, callArguments);
        }
        StaticType self = CheckExpr(base);
        if (!self.known) return StaticType::Unknown();
        if (self.isArray) {
            if (use != Use::Assigned && host::SameName(member.name, "Append")) return StaticType::Unknown();
            throw ScriptError(member.where, "an array has no member \"" + member.name + "\" (it has Append; Ubound(a) counts)");
        }
        if (self.kind != Kind::Object)
            throw ScriptError(member.where, std::string(host::KindArticle(self.kind)) + " has no member \"" + member.name + "\"");
        if (!self.cls) return StaticType::Unknown();
        member.declaredClass = self.cls;
        Members found = Find(self.cls, member.name, false);
        if (found.Empty()) NoSuchMember(self.cls, member.name, false, member.where);
        if (!called) return use == Use::Assigned ? AssignedMember(self.cls, member.name, found, member.where)
                                                 : ReadMember(self.cls, found, member.where);
        return CalledMember(self.cls, member, found, false, use, callArguments);
    }

    StaticType CalledMember(const host::ClassInfo *cls, const Expr &member, const Members &found, bool shared, Use use,
                            size_t count) {
        if (found.methods.empty()) {  // a property or a constant
            if (count > 0)
                throw ScriptError(member.where, cls->name + "." + member.name + " is a " +
                                                    (found.constant ? "constant" : "property") + " and takes no arguments");
            return ReadMember(cls, found, member.where);
        }
        std::vector<const host::MethodInfo *> fitting = CheckArgumentCount(cls, member.name, shared, count, member.where);
        if (use == Use::CalledForValue && !AnyGivesValue(fitting))
            throw ScriptError(member.where, cls->name + "." + fitting[0]->declaration.name +
                                                " is a method that gives no value (a Sub), so it cannot be used in an "
                                                "expression; declarations:" + Declarations(fitting));
        return ResultOf(fitting);
    }

    // ClassName(value): the object as that class, checked when the script runs (an object the
    // plug-in declared as one class may be of another, so no declared class is refused here).
    StaticType CheckCast(const Expr &e) {
        const host::ClassInfo *cls = RequireClass(e.base->name, e.base->where);
        if (e.args.size() != 1)
            throw ScriptError(e.where, "a cast, " + cls->name + "(value), takes one object; write New " + cls->name +
                                           "(...) to make an instance of the class");
        const Expr &arg = *e.args[0];
        StaticType value = CheckExpr(arg);
        if (value.known && (value.kind != Kind::Object || value.isArray))
            throw ScriptError(arg.where, "cannot cast " + Shown(arg, value) + " to " + cls->name + ": a cast takes an object");
        e.isCast = true;
        StaticType t = StaticType::Of(Kind::Object);
        t.cls = cls;
        return t;
    }

    StaticType CheckName(const Expr &e) {
        if (Variable *v = Resolve(e)) return v->type;
        if (const Procedure *p = ProcedureNamed(e)) {
            if (p->RequiredCount() > 0 && p->isFunction)
                throw ScriptError(e.where, "the Function " + Signature(*p) + " needs arguments");
            static const std::vector<ExprPtr> kNone;
            return CheckProcedureCall(*p, e, kNone, e.where, true);
        }
        if (IsClassName(e))
            throw ScriptError(e.where, "\"" + e.name + "\" is a class: write New " + e.name + "(...) or " + e.name + ".member");
        if (const Builtin *b = FindBuiltin(e.name)) {
            if (b->minArgs == 0) return StaticType::Unknown();
            throw ScriptError(e.where, std::string("the function ") + b->signature + " needs arguments");
        }
        std::vector<std::string> known = VariableNames();
        for (const std::string &f : FunctionNames()) known.push_back(f);
        for (const std::string &c : ClassNames()) known.push_back(c);
        throw ScriptError(e.where, Appended("unknown name \"" + e.name + "\"", host::DidYouMean(e.name, known, "\"")));
    }

    StaticType CheckExpr(const Expr &e) {
        StaticType t = CheckExprOf(e);
        if (t.known && t.kind == Kind::Object && !t.isArray) e.staticClass = t.cls;
        Annotate(e, t);
        return t;
    }

    // A variable's name: its kind, or for an array the kind of its elements, which no typed
    // instruction may take for the array's own.
    static void NoteVariable(const Expr &name, const Variable &v) {
        name.staticArray = v.type.isArray;
        name.staticKind = v.type.isArray ? StaticKind::Dynamic : v.held;
        name.elementKind = v.type.isArray ? v.held : StaticKind::Dynamic;
    }

    // Notes on the expression the kind its value always has, where declared types prove it: a
    // literal's, a variable's, an array element's, a procedure's or built-in function's result,
    // an operator's by its rule. A member's result is left Dynamic: the object may be of a
    // subclass that declares the member otherwise.
    void Annotate(const Expr &e, const StaticType &t) {
        auto declared = [&] { return t.known && !t.isArray && !t.isClassName ? StaticKindOf(t.kind) : StaticKind::Dynamic; };
        switch (e.kind) {
        case Expr::Kind::Integer: {
            bool word = (e.hexLiteral && e.integer <= 0xFFFFFFFFLL) || (e.integer >= INT32_MIN && e.integer <= INT32_MAX);
            e.staticKind = word ? StaticKind::Integer : StaticKind::Dynamic;
            return;
        }
        case Expr::Kind::Double: e.staticKind = StaticKind::Double; return;
        case Expr::Kind::String: e.staticKind = StaticKind::String; return;
        case Expr::Kind::Boolean: e.staticKind = StaticKind::Boolean; return;
        case Expr::Kind::Name:
            if (Variable *v = Resolve(e)) {
                NoteVariable(e, *v);
            } else if (e.procedure) {
                e.staticKind = declared();
            }
            return;
        case Expr::Kind::Call: {
            const Expr &callee = *e.base;
            if (callee.kind != Expr::Kind::Name) return;
            if (callee.procedure) {
                e.staticKind = declared();
            } else if (Variable *v = Resolve(callee)) {
                if (v->type.isArray) e.staticKind = v->held;
                NoteVariable(callee, *v);
            } else if (!e.isCast) {
                if (const Builtin *b = FindBuiltin(callee.name)) e.staticKind = b->result;
            }
            return;
        }
        case Expr::Kind::Unary: e.staticKind = UnaryResultKind(e.unaryOp, e.args[0]->staticKind); return;
        case Expr::Kind::Binary:
            e.staticKind = BinaryResultKind(e.binaryOp, e.args[0]->staticKind, e.args[1]->staticKind);
            return;
        case Expr::Kind::IsA: e.staticKind = StaticKind::Boolean; return;
        default: return;
        }
    }

    StaticType CheckExprOf(const Expr &e) {
        switch (e.kind) {
        case Expr::Kind::Integer: return StaticType::Of(Kind::Integer);
        case Expr::Kind::Double: return StaticType::Of(Kind::Double);
        case Expr::Kind::String: return StaticType::Of(Kind::String);
        case Expr::Kind::Boolean: return StaticType::Of(Kind::Boolean);
        case Expr::Kind::NilLiteral: return StaticType::Unknown();
        case Expr::Kind::Name: return CheckName(e);
        case Expr::Kind::Member: return CheckMember(e, Use::Read);
        case Expr::Kind::Call: {
            const Expr &callee = *e.base;
            if (callee.kind == Expr::Kind::Name)
                if (const Procedure *p = ProcedureNamed(callee)) return CheckProcedureCall(*p, callee, e.args, e.where, true);
            CheckArguments(e.args);
            if (callee.kind == Expr::Kind::Member) return CheckMember(callee, Use::CalledForValue, e.args.size());
            if (callee.kind == Expr::Kind::Name) {
                if (Variable *v = Resolve(callee)) {
                    if (v->type.known && !v->type.isArray)
                        throw ScriptError(e.where, "\"" + v->name + "\" is not an array or a function");
                    if (e.args.size() != 1) throw ScriptError(e.where, "an array element takes one index");
                    StaticType element = v->type;
                    element.isArray = false;
                    return element;
                }
                if (IsClassName(callee)) return CheckCast(e);
                CheckFunction(callee, e.args.size(), e.where);
                return StaticType::Unknown();
            }
            CheckExpr(callee);
            return StaticType::Unknown();
        }
        case Expr::Kind::Unary: CheckExpr(*e.args[0]); return StaticType::Unknown();
        case Expr::Kind::Binary: {
            CheckExpr(*e.args[0]);
            CheckExpr(*e.args[1]);
            switch (e.binaryOp) {
            case BinaryOp::Equal: case BinaryOp::NotEqual: case BinaryOp::Less: case BinaryOp::Greater:
            case BinaryOp::LessOrEqual: case BinaryOp::GreaterOrEqual: case BinaryOp::Is:
                return StaticType::Of(Kind::Boolean);
            case BinaryOp::Concatenate: return StaticType::Of(Kind::String);
            default: return StaticType::Unknown();
            }
        }
        case Expr::Kind::New: {
            StaticType t = StaticType::Of(Kind::Object);
            t.cls = RequireClass(e.name, e.where);
            CheckArguments(e.args);
            CheckArgumentCount(t.cls, "Constructor", false, e.args.size(), e.where);
            return t;
        }
        case Expr::Kind::IsA:
            RequireClass(e.name, e.where);
            CheckExpr(*e.base);
            return StaticType::Of(Kind::Boolean);
        }
        return StaticType::Unknown();
    }


    // ---------- procedures and handlers ----------
    // A Sub or Function the name calls: not a variable's name (a local hides a procedure).
    const Procedure *ProcedureNamed(const Expr &name) {
        if (name.kind != Expr::Kind::Name || Resolve(name)) return nullptr;
        auto found = procedures_.find(FoldCase(name.name));
        name.procedure = found == procedures_.end() ? nullptr : found->second;
        return name.procedure;
    }

    static std::string Signature(const Procedure &p) {
        std::string text = p.name + "(";
        for (size_t i = 0; i < p.params.size(); ++i) {
            const Parameter &q = p.params[i];
            if (i) text += ", ";
            text += (q.byRef ? "ByRef " : "") + q.name + " As " + q.typeName + (q.defaultValue ? " = ..." : "");
        }
        text += ")";
        if (p.isFunction) text += " As " + p.resultType;
        return text;
    }

    // The signatures of a script's procedures, known before any statement is checked, so that a
    // call may come before the declaration. `added`: the folded names declared, for a session.
    // A procedure whose name cannot be declared is noted, and its body still checked.
    void DeclareProcedures(const Script &script, std::vector<std::string> *added = nullptr) {
        for (const std::unique_ptr<Procedure> &p : script.procedures) {
            try {
                DeclareProcedure(*p, added);
            } catch (const ScriptError &e) {
                Note(e);
            }
        }
    }
    void DeclareProcedure(const Procedure &p, std::vector<std::string> *added) {
        std::string folded = FoldCase(p.name);
        auto existing = procedures_.find(folded);
        if (existing != procedures_.end())
            throw ScriptError(p.where, "\"" + p.name + "\" is already declared (line " +
                                           std::to_string(existing->second->where.line) + ")");
        if (FindBuiltin(p.name))
            throw ScriptError(p.where, "\"" + p.name + "\" is a built-in function and cannot name a " +
                                           (p.isFunction ? "Function" : "Sub"));
        if (host_.FindClass(p.name))
            throw ScriptError(p.where, "\"" + p.name + "\" is the name of a class and cannot name a " +
                                           (p.isFunction ? "Function" : "Sub"));
        procedures_[folded] = &p;
        p.index = nextProcedure_++;
        if (added) added->push_back(folded);
    }

    void CheckProcedures(const Script &script) {
        for (const std::unique_ptr<Procedure> &p : script.procedures) CheckProcedure(*p);
    }

    // A parameter's or a result's declared type; a type that is no type is reported where it is
    // declared, and not again at each call or Return (unknown there).
    StaticType DeclaredOnce(const std::string &typeName, SourceLocation where) {
        try {
            return DeclaredType(typeName, false, where);
        } catch (const ScriptError &) {
            return StaticType::Unknown();
        }
    }

    // A procedure's body sees its parameters and its own locals, in a frame of its own whose slots
    // begin at 0 with the parameters.
    void CheckProcedure(const Procedure &p) {
        struct Own {
            Checker &c;
            std::vector<std::vector<Variable>> scopes;
            std::unordered_map<std::string, Place> visible;
            int nextSlot;
            const Procedure *current;
            explicit Own(Checker &checker)
                : c(checker), scopes(std::move(checker.scopes_)), visible(std::move(checker.visible_)),
                  nextSlot(checker.nextSlot_), current(checker.current_) {
                c.scopes_.clear();
                c.visible_.clear();
                c.nextSlot_ = 0;
            }
            ~Own() {
                c.scopes_ = std::move(scopes);
                c.visible_ = std::move(visible);
                c.nextSlot_ = nextSlot;
                c.current_ = current;
            }
        } own(*this);
        current_ = &p;
        if (p.isFunction) {
            try {
                DeclaredType(p.resultType, false, p.resultWhere);
            } catch (const ScriptError &e) {
                Note(e);
            }
        }
        ScopeGuard scope(*this);
        for (const Parameter &q : p.params) {
            // Each parameter's problem is noted; the parameter is declared all the same (of a
            // type not known when its own is none), so that the body's uses of it are checked.
            StaticType type = StaticType::Unknown();
            std::string typeText = q.typeName;
            try {
                type = DeclaredType(q.typeName, false, q.typeWhere);
            } catch (const ScriptError &e) {
                Note(e);
                typeText.clear();
            }
            try {
                CheckDefault(q, type, typeText);
            } catch (const ScriptError &e) {
                Note(e);
            }
            try {
                Declare(q.name, type, q.where, typeText);
            } catch (const ScriptError &e) {
                Note(e);
                nextSlot_++;  // the parameter keeps its place among the slots
            }
        }
        CheckBlock(p.body);
        p.frameSize = nextSlot_;
    }

    // A default value is a constant that fits the parameter.
    void CheckDefault(const Parameter &q, const StaticType &type, const std::string &typeText) {
        if (!q.defaultValue) return;
        const Expr &d = *q.defaultValue;
        bool constant = d.kind == Expr::Kind::Integer || d.kind == Expr::Kind::Double || d.kind == Expr::Kind::String ||
                        d.kind == Expr::Kind::Boolean || d.kind == Expr::Kind::NilLiteral ||
                        (d.kind == Expr::Kind::Unary && d.unaryOp == UnaryOp::Negate &&
                         (d.args[0]->kind == Expr::Kind::Integer || d.args[0]->kind == Expr::Kind::Double));
        if (!constant)
            throw ScriptError(d.where, "the default value of \"" + q.name + "\" must be a constant (a number, a "
                                       "string, True, False or Nil)");
        RequireFit(d, CheckExpr(d), type, "\"" + q.name + "\"", typeText);
    }

    void CheckReturn(const Stmt &s) {
        if (!current_ || !s.target) return;  // the parser placed it
        StaticType value = CheckExpr(*s.target);
        StaticType result = DeclaredOnce(current_->resultType, current_->resultWhere);
        RequireFit(*s.target, value, result, "the result of " + current_->name, result.known ? current_->resultType : "");
    }

    // `forValue`: the call's value is used, so it must be a Function's.
    StaticType CheckProcedureCall(const Procedure &p, const Expr &callee, const std::vector<ExprPtr> &args,
                                  SourceLocation where, bool forValue) {
        callee.procedure = &p;
        if (forValue && !p.isFunction)
            throw ScriptError(callee.where, p.name + " is a Sub: it gives no value, so it cannot be used in an "
                                            "expression; declared as " + Signature(p));
        if (args.size() < p.RequiredCount() || args.size() > p.params.size())
            throw ScriptError(where, "wrong number of arguments: " + Signature(p) + " takes " +
                                         (p.RequiredCount() == p.params.size()
                                              ? std::to_string(p.params.size())
                                              : std::to_string(p.RequiredCount()) + " to " + std::to_string(p.params.size())) +
                                         ", not " + std::to_string(args.size()));
        for (size_t i = 0; i < args.size(); ++i) {
            const Parameter &q = p.params[i];
            const Expr &arg = *args[i];
            if (q.byRef) {
                Variable *v = arg.kind == Expr::Kind::Name ? Resolve(arg) : nullptr;
                if (!v || v->isConstant)
                    throw ScriptError(arg.where, p.name + " takes a variable for \"" + q.name + "\" (a ByRef " + q.typeName +
                                                     " that it may change)");
                bool same = false;
                try {
                    same = !v->typeText.empty() && host::SameType(host::ParseType(v->typeText), host::ParseType(q.typeName));
                } catch (const host::CallError &) {
                }
                if (!same)
                    throw ScriptError(arg.where, "\"" + v->name + "\" is " + (v->typeText.empty() ? "untyped" : v->typeText) +
                                                     ", but " + p.name + " takes a ByRef " + q.typeName + " for \"" +
                                                     q.name + "\"");
                continue;
            }
            StaticType type = DeclaredOnce(q.typeName, q.typeWhere);
            RequireFit(arg, CheckExpr(arg), type, "\"" + q.name + "\" of " + p.name, type.known ? q.typeName : "");
        }
        return p.isFunction ? DeclaredOnce(p.resultType, p.resultWhere) : StaticType::Unknown();
    }

    // AddHandler object.Event, AddressOf Procedure: the event exists for the object's class and
    // the procedure has the handler's shape (the object, then what the event passes; a Boolean
    // result exactly when the event has one). An object whose class is known only when running
    // is checked then.
    void CheckHandlerStatement(const Stmt &s) {
        const char *keyword = s.kind == Stmt::Kind::AddHandler ? "AddHandler" : "RemoveHandler";
        const Expr &event = *s.target;
        StaticType object = CheckExpr(*event.base);
        auto found = procedures_.find(FoldCase(s.names[0]));
        if (found == procedures_.end()) {
            std::vector<std::string> names;
            for (const auto &entry : procedures_) names.push_back(entry.second->name);
            throw ScriptError(s.nameLocations[0], Appended("unknown Sub or Function \"" + s.names[0] + "\"",
                                                           host::DidYouMean(s.names[0], names, "\"")));
        }
        s.procedure = found->second;
        if (!object.known) return;
        if (object.isArray || object.kind != Kind::Object)
            throw ScriptError(event.base->where, std::string(keyword) + " needs an object that raises events, found " +
                                                     Shown(*event.base, object));
        if (!object.cls) return;
        int row = FindHostEvent(*object.cls, event.name);
        if (row < 0)
            throw ScriptError(event.where, Appended("class " + object.cls->name + " has no event " + event.name,
                                                    host::DidYouMean(event.name, HostEventNames(*object.cls))));
        s.hostEvent = row;
        std::string problem = HandlerShapeProblem(*s.procedure, row, object.cls);
        if (!problem.empty()) throw ScriptError(s.nameLocations[0], problem);
    }

  public:
    // What keeps `p` from handling event `row` of objects of `cls`; "" when nothing does.
    static std::string HandlerShapeProblem(const Procedure &p, int row, const host::ClassInfo *cls) {
        const HostEventRow &r = HostEventRows()[static_cast<size_t>(row)];
        std::vector<std::string> types = {""};
        if (r.passes == EventPasses::Point) types.insert(types.end(), {"Integer", "Integer"});
        if (r.passes == EventPasses::Key) types.push_back("String");
        bool fits = p.params.size() == types.size() && p.isFunction == (r.result == EventResult::Boolean);
        if (fits && p.isFunction) fits = host::SameName(p.resultType, "Boolean");
        for (size_t i = 0; fits && i < types.size(); ++i) {
            const Parameter &q = p.params[i];
            if (q.byRef) fits = false;
            else if (i == 0) {
                // the sender's declared class is the object's or one it inherits from
                bool inherits = false;
                for (const host::ClassInfo *c = cls; c && !inherits; c = c->superclass) inherits = host::SameName(c->name, q.typeName);
                fits = inherits;
            } else {
                fits = host::SameName(q.typeName, types[i]);
            }
        }
        if (fits) return "";
        return "the handler of " + cls->name + "." + r.name + " is declared " + HostEventHandlerShape(row, cls->name) +
               ", but " + p.name + " is a " + (p.isFunction ? "Function" : "Sub") + ": " + Signature(p);
    }

  private:

    host::Host &host_;
    std::unordered_map<std::string, const Procedure *> procedures_;  // by folded name
    const Procedure *current_ = nullptr;  // the procedure whose body is being checked
    int nextProcedure_ = 0;
    std::vector<std::vector<Variable>> scopes_;
    struct Place {
        size_t scope;
        size_t index;
    };
    std::unordered_map<std::string, Place> visible_;  // by folded name: where each visible variable is
    int nextSlot_ = 0;  // slots and sites are never reused while the checker lives
    int nextSite_ = 0;
    std::vector<ScriptError> errors_;  // the problems found so far, in the order found
};

}  // namespace

CheckErrors::CheckErrors(std::vector<ScriptError> errors, bool stoppedEarly)
    : ScriptError(errors.front().where(), errors.front().what()), all_(std::move(errors)), stoppedEarly_(stoppedEarly) {}

void CheckScript(const Script &script, host::Host &host) { Checker(host).Run(script); }

std::string HandlerShapeProblem(const Procedure &handler, int row, const host::ClassInfo &cls) {
    return Checker::HandlerShapeProblem(handler, row, &cls);
}

struct SessionChecker::State {
    explicit State(host::Host &host) : checker(host) {}
    Checker checker;
    size_t beforeLastGroup = 0;
};

SessionChecker::SessionChecker(host::Host &host) : state_(std::make_unique<State>(host)) {}
SessionChecker::~SessionChecker() = default;

void SessionChecker::Check(const Script &group) {
    state_->beforeLastGroup = state_->checker.SessionNames();
    state_->checker.RunInSession(group);
}

void SessionChecker::ForgetLastGroup() { state_->checker.ForgetSince(state_->beforeLastGroup); }

}  // namespace tkvscript
