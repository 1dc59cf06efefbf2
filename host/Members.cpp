// Member resolution along the class's levels, its per-class tables, and the overload choice.
#include "Members.h"

#include <unordered_map>

#include "tkvhost/Conversions.h"

namespace host {

namespace {

bool SameSignature(const Declaration &a, const Declaration &b) {
    if (a.params.size() != b.params.size()) return false;
    for (size_t i = 0; i < a.params.size(); ++i) {
        if (!SameType(a.params[i].type, b.params[i].type) || a.params[i].byRef != b.params[i].byRef) return false;
    }
    return true;
}

// Entries named `name` along the chain; a more derived entry hides one with the same signature.
std::vector<const MethodInfo *> Candidates(const ClassInfo &cls, std::string_view name, bool shared,
                                           bool nearestLevelOnly = false) {
    std::vector<const MethodInfo *> found;
    for (const ClassInfo *level : Levels(cls)) {
        size_t before = found.size();
        for (const MethodInfo &m : shared ? level->sharedMethods : level->methods) {
            if (!SameName(m.declaration.name, name)) continue;
            bool hidden = false;
            for (const MethodInfo *f : found)
                if (f->problem.empty() && m.problem.empty() && SameSignature(f->declaration, m.declaration)) hidden = true;
            if (!hidden) found.push_back(&m);
        }
        if (nearestLevelOnly && found.size() > before) break;
    }
    return found;
}

const PropertyInfo *FindProperty(const ClassInfo &level, std::string_view name) {
    for (const PropertyInfo &p : level.properties)
        if (SameName(p.name, name)) return &p;
    return nullptr;
}

// A method entry read like a property: a result and no parameters (computed properties), or
// only parameters with defaults, which the host language lets a call without parentheses omit.
const MethodInfo *FindGetter(const ClassInfo &level, std::string_view name, bool shared) {
    const MethodInfo *withDefaults = nullptr;
    for (const MethodInfo &m : shared ? level.sharedMethods : level.methods) {
        if (!m.problem.empty() || !SameName(m.declaration.name, name) || m.declaration.result.kind == Kind::Nil) continue;
        if (m.declaration.params.empty()) return &m;
        if (m.declaration.RequiredCount() == 0 && !withDefaults) withDefaults = &m;
    }
    return withDefaults;
}

const ConstantInfo *FindConstant(const ClassInfo &level, std::string_view name) {
    for (const ConstantInfo &c : level.constants)
        if (SameName(c.name, name)) return &c;
    return nullptr;
}

Member ResolveMember(const ClassInfo &cls, std::string_view name) {
    Member m;
    std::vector<const ClassInfo *> levels = Levels(cls);
    for (const ClassInfo *level : levels) {
        const PropertyInfo *p = FindProperty(*level, name);
        const MethodInfo *getter = p ? nullptr : FindGetter(*level, name, false);
        if (p || getter) {
            m.readProperty = p;
            m.readMethod = getter;
            break;
        }
    }
    if (m.readProperty && !m.readProperty->directField && m.readProperty->getter)
        m.readShape = ShapeOf(*m.readProperty, Role::PropertyGet);
    if (m.readMethod) m.readPrepared = Prepare(*m.readMethod);
    for (const ClassInfo *level : levels) {
        const PropertyInfo *p = FindProperty(*level, name);
        const MethodInfo *getter = p ? nullptr : FindGetter(*level, name, false);
        if (getter && !getter->declaration.params.empty()) getter = nullptr;
        if (p || getter) {
            m.writeProperty = p;
            m.writeMethod = getter;
            break;
        }
    }
    if (m.writeProperty) {
        m.writeClass = ClassNamedBy(m.writeProperty->type);
        if (!m.writeProperty->directField && m.writeProperty->setter)
            m.writeShape = ShapeOf(*m.writeProperty, Role::PropertySet);
    }
    if (m.writeMethod) {
        m.writeClass = ClassNamedBy(m.writeMethod->declaration.result);
        if (m.writeMethod->setter) m.writeShape = ShapeOf(*m.writeMethod, Role::Setter);
    }
    for (const MethodInfo *overload : Candidates(cls, name, false)) m.overloads.push_back(Prepare(*overload));
    for (const ClassInfo *level : levels) m.isProperty = m.isProperty || FindProperty(*level, name);

    for (const ClassInfo *level : levels) {
        if (!m.constantOnly) m.constantOnly = FindConstant(*level, name);
    }
    for (const ClassInfo *level : levels) {
        if (const ConstantInfo *c = FindConstant(*level, name)) {
            m.constant = c;
            break;
        }
        if (const MethodInfo *getter = FindGetter(*level, name, true)) {
            m.sharedReadMethod = getter;
            m.sharedReadPrepared = Prepare(*getter);
            break;
        }
    }
    for (const ClassInfo *level : levels) {
        const MethodInfo *getter = FindGetter(*level, name, true);
        if (getter && getter->declaration.params.empty()) {
            m.sharedWriteMethod = getter;
            m.sharedWriteClass = ClassNamedBy(getter->declaration.result);
            if (getter->setter) m.sharedWriteShape = ShapeOf(*getter, Role::Setter);
            break;
        }
    }
    for (const MethodInfo *overload : Candidates(cls, name, true)) m.sharedOverloads.push_back(Prepare(*overload));
    if (SameName(name, "Constructor"))
        for (const MethodInfo *overload : Candidates(cls, name, false, true)) m.constructors.push_back(Prepare(*overload));
    m.typedRead = TypedReadOf(m);
    m.typedWrite = TypedWriteOf(m);
    return m;
}

using MemberTable = std::unordered_map<std::string, Member, FoldedHash, FoldedEqual>;

// Every class's members as resolved so far. Registering a class or an extension can change what
// any name means (a new level, a superclass found, a parameter's class now known), so the
// tables are made anew when the number of registered records changes; the old ones are kept,
// since a call that is running may still hold one of their members.
struct Members {
    size_t generation = 0;
    std::unordered_map<const ClassInfo *, MemberTable> byClass;
    std::vector<std::unordered_map<const ClassInfo *, MemberTable>> retired;
};

Members &TheMembers() {
    static auto *members = new Members;
    return *members;
}

}  // namespace

const Member &MemberOf(const Host::State &state, const ClassInfo &cls, std::string_view name) {
    Members &members = TheMembers();
    if (members.generation != Generation(state)) {
        members.retired.push_back(std::move(members.byClass));
        members.byClass.clear();
        members.generation = Generation(state);
    }
    MemberTable &table = members.byClass[&cls];
    auto it = table.find(name);
    if (it == table.end()) it = table.emplace(std::string(name), ResolveMember(cls, name)).first;
    return it->second;
}

std::string DescribeArgs(std::span<const Value> args) {
    std::string text = "(";
    for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i].Describe();
    return text + ")";
}

std::string ListDeclarations(const std::vector<const MethodInfo *> &candidates) {
    std::string text;
    for (const MethodInfo *m : candidates) {
        text += "\n  " + m->declarationText;
        if (!m->problem.empty()) text += "  [" + m->problem + "]";
        for (const Parameter &p : m->declaration.params)
            if (!p.type.className.empty() && !Host::Instance().FindClass(p.type.className))
                text += "  [class " + p.type.className + " is not registered]";
    }
    return text;
}
std::string ListDeclarations(const std::vector<PreparedMethod> &candidates) {
    std::vector<const MethodInfo *> methods;
    for (const PreparedMethod &p : candidates) methods.push_back(p.method);
    return ListDeclarations(methods);
}

const PreparedMethod &Choose(const std::vector<PreparedMethod> &candidates, Arguments args, const CallName &what,
                             ArgumentClasses argumentsAs) {
    const PreparedMethod *best = nullptr;
    int bestScore = 0;
    std::vector<const MethodInfo *> tied;
    for (const PreparedMethod &prepared : candidates) {
        const MethodInfo *m = prepared.method;
        if (!m->problem.empty()) continue;
        const Declaration &d = m->declaration;
        if (args.size() < prepared.requiredCount || args.size() > d.params.size()) continue;
        int score = 0;
        bool ok = true;
        for (size_t i = 0; i < args.size() && ok; ++i) {
            const Parameter &p = d.params[i];
            if (p.byRef && args[i].kind() != Kind::ByRef) ok = false;
            else {
                int fit = ValueFit(args[i], p.type, &prepared.parameterClasses[i],
                                   i < argumentsAs.size() ? argumentsAs[i] : nullptr);
                if (fit == kNoMatch) ok = false;
                else score += fit;
            }
        }
        if (!ok) continue;
        if (!best || score < bestScore) {
            best = &prepared;
            bestScore = score;
            tied.clear();
        } else if (score == bestScore) {
            tied.push_back(m);
        }
    }
    if (!best) {
        if (candidates.size() == 1 && !candidates[0].method->problem.empty())
            throw CallError(what.Text() + " cannot be called: " + candidates[0].method->problem);
        throw CallError("no declaration of " + what.Text() + " matches the arguments " + DescribeArgs(args) +
                        "; candidates:" + ListDeclarations(candidates));
    }
    if (!tied.empty()) {
        tied.insert(tied.begin(), best->method);
        throw CallError("the call of " + what.Text() + " with " + DescribeArgs(args) + " is ambiguous between:" +
                        ListDeclarations(tied));
    }
    return *best;
}

}  // namespace host
