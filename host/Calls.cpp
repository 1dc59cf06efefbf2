// Calls by declaration: member lookup along the class chain, overload choice by the arguments,
// conversions by the host's rules, and calls through libffi (one cif per declaration and role).
#include <ffi.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <span>
#include <unordered_map>
#include <vector>

#include "HostState.h"

namespace host {

namespace {

// ---- Conversions ----

// How well a value fits a declared type: exact beats a conversion within the integer or the
// floating-point family, which beats integer to floating point, which beats floating point to
// integer (the fraction is lost).
constexpr int kNoMatch = -1, kExact = 0, kWidening = 1, kToReal = 2, kNarrowing = 3;

bool IsIntegral(Kind k) {
    return k == Kind::Integer || k == Kind::UInt32 || k == Kind::Int64 || k == Kind::UInt64 || k == Kind::Color;
}
bool IsReal(Kind k) { return k == Kind::Double || k == Kind::Single; }

// For an object type, `resolved` (when given) is the class it names as resolved before, nullptr
// when that class is not registered; without it the class is looked up by name.
int Fit(const Value &value, const TypeRef &type, const ClassInfo *const *resolved = nullptr) {
    Kind from = value.kind() == Kind::ByRef ? value.Target().kind() : value.kind();
    const Value &v = value.kind() == Kind::ByRef ? value.Target() : value;
    Kind to = type.kind;
    switch (to) {
    case Kind::Integer: case Kind::UInt32: case Kind::Int64: case Kind::UInt64:
        if (from == to) return kExact;
        if (IsIntegral(from)) return kWidening;
        if (IsReal(from)) return kNarrowing;
        return kNoMatch;
    case Kind::Color:
        if (from == Kind::Color) return kExact;
        if (from == Kind::Integer || from == Kind::UInt32) return kWidening;
        return kNoMatch;
    case Kind::Double: case Kind::Single:
        if (from == to) return kExact;
        if (IsReal(from)) return kWidening;
        if (IsIntegral(from)) return kToReal;
        return kNoMatch;
    case Kind::Boolean:
        return from == Kind::Boolean ? kExact : kNoMatch;
    case Kind::String:
        if (from == Kind::String) return kExact;
        return from == Kind::Nil ? kWidening : kNoMatch;
    case Kind::Ptr:
        if (from == Kind::Ptr) return kExact;
        if (from == Kind::Nil) return kWidening;
        if (from == Kind::Integer || from == Kind::UInt32) return kNarrowing;
        return kNoMatch;
    case Kind::Object: {
        if (from == Kind::Nil) return kWidening;
        if (from != Kind::Object) return kNoMatch;
        if (type.className.empty()) return kWidening;  // variant: any object
        const ClassInfo *want = resolved ? *resolved : Host::Instance().FindClass(type.className);
        if (!want) return kNoMatch;  // the class's bundle is not loaded
        const ClassInfo *have = Host::Instance().ClassOf(v.AsObject());
        if (have == want) return kExact;
        for (const ClassInfo *c = have->superclass; c; c = c->superclass)
            if (c == want) return kWidening;
        return kNoMatch;
    }
    case Kind::Array: {
        if (from == Kind::Nil) return kWidening;
        if (from != Kind::Array) return kNoMatch;
        return Host::Instance().ArrayElementKind(v.AsArray()) == type.element ? kExact : kNoMatch;
    }
    default:
        return kNoMatch;
    }
}

// Floating point to integer: the fraction is dropped (toward zero) and out-of-range values
// saturate, as the host language coerces.
template <class I> I TruncateSaturating(double d) {
    if (std::isnan(d)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
    if (d <= lo) return std::numeric_limits<I>::min();
    if (d >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(d);
}

uint64_t IntegralBits(const Value &v) {
    switch (v.kind()) {
    case Kind::Integer: return static_cast<uint64_t>(static_cast<int64_t>(v.AsInteger()));
    case Kind::UInt32: return v.AsUInt32();
    case Kind::Color: return v.AsColor();
    case Kind::Int64: return static_cast<uint64_t>(v.AsInt64());
    default: return v.AsUInt64();
    }
}

Value ConvertTo(const Value &in, const TypeRef &type, const ClassInfo *const *resolved = nullptr) {
    const Value &v = in.kind() == Kind::ByRef ? in.Target() : in;
    if (Fit(v, type, resolved) == kNoMatch)
        throw CallError("cannot convert " + v.Describe() + " to " + (type.text.empty() ? KindName(type.kind) : type.text));
    Kind from = v.kind();
    switch (type.kind) {
    case Kind::Integer:
        return Value::Integer(IsReal(from) ? TruncateSaturating<int32_t>(v.NumberAsDouble())
                                           : static_cast<int32_t>(IntegralBits(v)));
    case Kind::UInt32:
        return Value::UInt32(IsReal(from) ? TruncateSaturating<uint32_t>(v.NumberAsDouble())
                                          : static_cast<uint32_t>(IntegralBits(v)));
    case Kind::Int64:
        return Value::Int64(IsReal(from) ? TruncateSaturating<int64_t>(v.NumberAsDouble())
                                         : static_cast<int64_t>(IntegralBits(v)));
    case Kind::UInt64:
        return Value::UInt64(IsReal(from) ? TruncateSaturating<uint64_t>(v.NumberAsDouble()) : IntegralBits(v));
    case Kind::Color: return Value::Color(static_cast<uint32_t>(IntegralBits(v)));
    case Kind::Double: return Value::Double(v.NumberAsDouble());
    case Kind::Single: return Value::Single(static_cast<float>(v.NumberAsDouble()));
    case Kind::Ptr:
        if (from == Kind::Nil) return Value::Ptr(nullptr);
        if (from == Kind::Ptr) return v;
        return Value::Ptr(reinterpret_cast<void *>(static_cast<uintptr_t>(IntegralBits(v))));
    default: return v;  // Boolean, String, Object, Array: the value itself (or Nil)
    }
}

// ---- libffi ----

ffi_type *FfiType(Kind kind) {
    switch (kind) {
    case Kind::Nil: return &ffi_type_void;
    case Kind::Integer: return &ffi_type_sint32;
    case Kind::UInt32: case Kind::Color: return &ffi_type_uint32;
    case Kind::Int64: return &ffi_type_sint64;
    case Kind::UInt64: return &ffi_type_uint64;
    case Kind::Double: return &ffi_type_double;
    case Kind::Single: return &ffi_type_float;
    case Kind::Boolean: return &ffi_type_uint8;
    default: return &ffi_type_pointer;
    }
}

// One argument or result as libffi reads and writes it: room for the widest kind, and for the
// ffi_arg that a narrow integer result is widened into. Zeroed when made.
class Slot {
public:
    template <class T> T Get() const {
        static_assert(sizeof(T) <= kSize);
        T value;
        std::memcpy(&value, bytes_, sizeof value);
        return value;
    }
    template <class T> void Set(T value) {
        static_assert(sizeof(T) <= kSize);
        std::memcpy(bytes_, &value, sizeof value);
    }
    void *Address() { return bytes_; }

private:
    static constexpr size_t kSize = sizeof(ffi_arg) > 8 ? sizeof(ffi_arg) : 8;
    alignas(8) unsigned char bytes_[kSize] = {};
};

// Writes a value already converted to the kind into a slot (borrowed pointers).
void Store(Slot &slot, const Value &v, Kind kind) {
    slot = Slot();
    switch (kind) {
    case Kind::Integer: slot.Set<int32_t>(v.AsInteger()); break;
    case Kind::UInt32: slot.Set<uint32_t>(v.AsUInt32()); break;
    case Kind::Color: slot.Set<uint32_t>(v.AsColor()); break;
    case Kind::Int64: slot.Set<int64_t>(v.AsInt64()); break;
    case Kind::UInt64: slot.Set<uint64_t>(v.AsUInt64()); break;
    case Kind::Double: slot.Set<double>(v.AsDouble()); break;
    case Kind::Single: slot.Set<float>(v.AsSingle()); break;
    case Kind::Boolean: slot.Set<uint8_t>(v.AsBoolean() ? 1 : 0); break;
    case Kind::Ptr: slot.Set<void *>(v.AsPtr()); break;
    case Kind::String: slot.Set<void *>(v.AsString()); break;
    case Kind::Object: slot.Set<void *>(v.AsObject()); break;
    case Kind::Array: slot.Set<void *>(v.AsArray()); break;
    default: break;
    }
}

// Reads a slot as a value of the type; pointers are adopted (they carry a reference) or retained.
Value Load(const Slot &slot, const TypeRef &type, bool adopt, bool widened) {
    switch (type.kind) {
    case Kind::Integer: return Value::Integer(widened ? static_cast<int32_t>(slot.Get<ffi_arg>()) : slot.Get<int32_t>());
    case Kind::UInt32: return Value::UInt32(widened ? static_cast<uint32_t>(slot.Get<ffi_arg>()) : slot.Get<uint32_t>());
    case Kind::Color: return Value::Color(widened ? static_cast<uint32_t>(slot.Get<ffi_arg>()) : slot.Get<uint32_t>());
    case Kind::Int64: return Value::Int64(slot.Get<int64_t>());
    case Kind::UInt64: return Value::UInt64(slot.Get<uint64_t>());
    case Kind::Double: return Value::Double(slot.Get<double>());
    case Kind::Single: return Value::Single(slot.Get<float>());
    case Kind::Boolean:
        return Value::Boolean((widened ? static_cast<uint8_t>(slot.Get<ffi_arg>()) : slot.Get<uint8_t>()) != 0);
    case Kind::Ptr: return Value::Ptr(slot.Get<void *>());
    case Kind::String: {
        auto string = static_cast<REALstring>(slot.Get<void *>());
        return adopt ? Value::AdoptString(string) : Value::RetainString(string);
    }
    case Kind::Object: {
        auto object = static_cast<REALobject>(slot.Get<void *>());
        return adopt ? Value::AdoptObject(object) : Value::RetainObject(object);
    }
    case Kind::Array: {
        auto array = static_cast<REALarray>(slot.Get<void *>());
        return adopt ? Value::AdoptArray(array) : Value::RetainArray(array);
    }
    default: return Value();
    }
}

// A narrow integer result comes back widened into an ffi_arg.
bool WidenedResult(Kind kind) {
    return kind == Kind::Integer || kind == Kind::UInt32 || kind == Kind::Color || kind == Kind::Boolean;
}

// Storage for the `count` items of one call, made as T() on the stack unless the call has many.
template <class T, size_t N = 12> class CallArray {
public:
    explicit CallArray(size_t count) : count_(count) {
        if (count > N) {
            heap_.resize(count);
            data_ = heap_.data();
        } else {
            data_ = reinterpret_cast<T *>(inline_);
            for (size_t i = 0; i < count; ++i) new (data_ + i) T();
        }
    }
    ~CallArray() {
        if (count_ <= N)
            for (size_t i = count_; i > 0; --i) data_[i - 1].~T();
    }
    CallArray(const CallArray &) = delete;
    CallArray &operator=(const CallArray &) = delete;
    T &operator[](size_t i) { return data_[i]; }
    T *data() { return data_; }

private:
    size_t count_;
    alignas(T) unsigned char inline_[N * sizeof(T)];
    std::vector<T> heap_;
    T *data_;
};

// One prepared call interface per (entry, role), made once from the declaration.
struct CallShape {
    ffi_cif cif;
    std::vector<ffi_type *> types;
};
enum class Role { Method, Setter, PropertyGet, PropertySet };

CallShape *MakeShape(std::vector<ffi_type *> args, ffi_type *result) {
    auto *shape = new CallShape{};  // kept for the life of the process, like the entries
    shape->types = std::move(args);
    if (ffi_prep_cif(&shape->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(shape->types.size()), result,
                     shape->types.empty() ? nullptr : shape->types.data()) != FFI_OK) {
        delete shape;
        throw CallError("libffi cannot prepare this call");
    }
    return shape;
}

std::map<std::pair<const void *, Role>, CallShape *> &ShapeCache() {
    static auto *cache = new std::map<std::pair<const void *, Role>, CallShape *>();
    return *cache;
}

// The interface for calling a method entry in a role: (self?, params...) -> result for the
// method, (self?, value) for the setter of a computed property.
CallShape *ShapeOf(const MethodInfo &m, Role role) {
    CallShape *&slot = ShapeCache()[{&m, role}];
    if (!slot) {
        std::vector<ffi_type *> args;
        if (!m.shared) args.push_back(&ffi_type_pointer);
        if (role == Role::Setter) {
            args.push_back(FfiType(m.declaration.result.kind));
            slot = MakeShape(std::move(args), &ffi_type_void);
        } else {
            for (const Parameter &p : m.declaration.params) args.push_back(p.byRef ? &ffi_type_pointer : FfiType(p.type.kind));
            slot = MakeShape(std::move(args), FfiType(m.declaration.result.kind));
        }
    }
    return slot;
}

// (self, param) -> value for a property's getter, (self, param, value) for its setter.
CallShape *ShapeOf(const PropertyInfo &p, Role role) {
    CallShape *&slot = ShapeCache()[{&p, role}];
    if (!slot) {
        std::vector<ffi_type *> args{&ffi_type_pointer, &ffi_type_uint32};
        if (role == Role::PropertySet) {
            args.push_back(FfiType(p.type.kind));
            slot = MakeShape(std::move(args), &ffi_type_void);
        } else {
            slot = MakeShape(std::move(args), FfiType(p.type.kind));
        }
    }
    return slot;
}

void FinishCall(Host::State &state) {
    if (state.nesting == 0 && state.pendingException) ThrowPendingException(state);
}

// Calls through a prepared interface; a raise by the callee surfaces when the outermost call ends.
Slot CallThrough(Host::State &state, CallShape &shape, void (*function)(void), void **values) {
    if (!function) throw CallError("the entry has no function");
    Slot rvalue;
    NestingScope nesting(state);
    ffi_call(&shape.cif, FFI_FN(function), rvalue.Address(), values);
    return rvalue;
}

// ---- Lookup ----

std::vector<const ClassInfo *> Levels(const ClassInfo &cls) {
    std::vector<const ClassInfo *> levels;
    for (const ClassInfo *c = &cls; c; c = c->superclass) {
        levels.push_back(c);
        auto range = TheState().extensionsByName.equal_range(c->name);
        for (auto it = range.first; it != range.second; ++it) levels.push_back(it->second);
    }
    return levels;
}

bool SameSignature(const Declaration &a, const Declaration &b) {
    if (a.params.size() != b.params.size()) return false;
    for (size_t i = 0; i < a.params.size(); ++i) {
        const TypeRef &x = a.params[i].type, &y = b.params[i].type;
        if (x.kind != y.kind || !SameName(x.className, y.className) || x.element != y.element ||
            a.params[i].byRef != b.params[i].byRef)
            return false;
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

// The class an object type names, as registered now (nullptr for variant or an unregistered
// class); any other type names none.
const ClassInfo *ClassNamedBy(const TypeRef &type) {
    if (type.kind != Kind::Object || type.className.empty()) return nullptr;
    return Host::Instance().FindClass(type.className);
}

// A method entry ready to call: its interfaces and the classes its object parameters name.
struct PreparedMethod {
    const MethodInfo *method = nullptr;
    CallShape *shape = nullptr;
    std::vector<const ClassInfo *> parameterClasses;  // per parameter
};

PreparedMethod Prepare(const MethodInfo &m) {
    PreparedMethod prepared;
    prepared.method = &m;
    if (m.problem.empty()) {
        prepared.shape = ShapeOf(m, Role::Method);
        for (const Parameter &p : m.declaration.params) prepared.parameterClasses.push_back(ClassNamedBy(p.type));
    }
    return prepared;
}

// What one name means on one class, for every way of using it, found once by walking the class
// chain (leaf first, each level's extensions after it) as the host's lookup rules say.
struct Member {
    // Reading: the nearest level's property, or else its getter method.
    const PropertyInfo *readProperty = nullptr;
    const MethodInfo *readMethod = nullptr;
    PreparedMethod readPrepared;
    CallShape *readShape = nullptr;
    // Assigning: the nearest level's property, or else its parameterless getter (with its setter).
    const PropertyInfo *writeProperty = nullptr;
    const MethodInfo *writeMethod = nullptr;
    CallShape *writeShape = nullptr;
    const ClassInfo *writeClass = nullptr;  // the class an object-typed value must be
    // Calling: the overloads, and whether a property of the name exists (read when called bare).
    std::vector<PreparedMethod> overloads;
    bool isProperty = false;
    // Through the class: constants, shared getters and setters, shared overloads, constructors.
    const ConstantInfo *constant = nullptr;          // a constant found before any shared getter
    const ConstantInfo *constantOnly = nullptr;      // the nearest constant, for Constant()
    const MethodInfo *sharedReadMethod = nullptr;
    PreparedMethod sharedReadPrepared;
    const MethodInfo *sharedWriteMethod = nullptr;
    CallShape *sharedWriteShape = nullptr;
    const ClassInfo *sharedWriteClass = nullptr;
    std::vector<PreparedMethod> sharedOverloads;
    std::vector<PreparedMethod> constructors;        // the nearest level that declares any
};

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
    return m;
}

// Names hash and compare without regard to ASCII case, as the host language reads them.
struct FoldedHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const {
        uint32_t h = 2166136261u;
        for (char c : text) h = (h ^ FoldedChar(c)) * 16777619u;
        return h;
    }
};
struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (FoldedChar(a[i]) != FoldedChar(b[i])) return false;
        return true;
    }
};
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

size_t Generation(const Host::State &state) { return state.records.size(); }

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

// How a call is named in messages: "Class.member".
struct CallName {
    const std::string &className;
    std::string_view member;
    std::string Text() const { return className + "." + std::string(member); }
};

// The overload the arguments choose: fewest conversions wins; a tie is ambiguous.
const PreparedMethod &Choose(const std::vector<PreparedMethod> &candidates, std::span<const Value> args,
                             const CallName &what) {
    const PreparedMethod *best = nullptr;
    int bestScore = 0;
    std::vector<const MethodInfo *> tied;
    for (const PreparedMethod &prepared : candidates) {
        const MethodInfo *m = prepared.method;
        if (!m->problem.empty()) continue;
        const Declaration &d = m->declaration;
        if (args.size() < d.RequiredCount() || args.size() > d.params.size()) continue;
        int score = 0;
        bool ok = true;
        for (size_t i = 0; i < args.size() && ok; ++i) {
            const Parameter &p = d.params[i];
            if (p.byRef && args[i].kind() != Kind::ByRef) ok = false;
            else {
                int fit = Fit(args[i], p.type, &prepared.parameterClasses[i]);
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

Value StringDefault(const Parameter &p) {
    std::string_view text = p.defaultText;
    if (text.size() >= 2 && text.front() == '"') return String(text.substr(1, text.size() - 2));
    return Value();
}

// Calls a chosen method entry: (self?, params...) -> result. The arguments fit their parameters
// (the overload choice checked them); byref arguments get the callee's values back.
Value Invoke(Host::State &state, const PreparedMethod &prepared, REALobject self, std::span<const Value> args) {
    const MethodInfo &m = *prepared.method;
    const Declaration &d = m.declaration;
    size_t params = d.params.size();
    if (params == 0) {  // getters and actions: the receiver alone, if any
        Slot receiver;
        receiver.Set<void *>(self);
        void *values[1] = {receiver.Address()};
        Slot rvalue = CallThrough(state, *prepared.shape, m.function, m.shared ? nullptr : values);
        Value result = Load(rvalue, d.result, true, WidenedResult(d.result.kind));
        FinishCall(state);
        return result;
    }
    size_t count = params + (m.shared ? 0 : 1);
    CallArray<Slot> slots(count);
    CallArray<Slot> byRefStorage(params);
    CallArray<void *> values(count);
    CallArray<Value> converted(params);  // keeps converted string/object arguments alive for the call
    size_t k = 0;
    if (!m.shared) slots[k++].Set<void *>(self);
    for (size_t i = 0; i < params; ++i, ++k) {
        const Parameter &p = d.params[i];
        if (i < args.size() && !p.byRef && args[i].kind() == p.type.kind) {
            Store(slots[k], args[i], p.type.kind);  // of the parameter's own kind: passed as it is
            continue;
        }
        converted[i] = i < args.size() ? ConvertTo(args[i], p.type, &prepared.parameterClasses[i])
                                       : (p.type.kind == Kind::String ? StringDefault(p) : p.defaultValue);
        if (p.byRef) {
            Store(byRefStorage[i], converted[i], p.type.kind);
            slots[k].Set<void *>(byRefStorage[i].Address());
        } else {
            Store(slots[k], converted[i], p.type.kind);
        }
    }
    for (size_t i = 0; i < count; ++i) values[i] = slots[i].Address();
    Slot rvalue = CallThrough(state, *prepared.shape, m.function, count ? values.data() : nullptr);
    Value result = Load(rvalue, d.result, true, WidenedResult(d.result.kind));
    // byref write-back: a changed string or object carries one reference for the engine.
    for (size_t i = 0; i < params; ++i) {
        if (!d.params[i].byRef) continue;
        const Slot &out = byRefStorage[i];
        const TypeRef &type = d.params[i].type;
        Slot before;
        Store(before, converted[i], type.kind);
        bool pointerKind = type.kind == Kind::String || type.kind == Kind::Object || type.kind == Kind::Array;
        if (pointerKind && out.Get<void *>() == before.Get<void *>()) continue;  // unchanged: the caller's value stays
        args[i].Target() = Load(out, type, true, false);
    }
    FinishCall(state);
    return result;
}

[[noreturn]] void NilObject(std::string_view member) {
    REALobject e = Host::Instance().NewInstance("NilObjectException");
    Value exception = Value::AdoptObject(e);
    Host::Instance().Set(exception, "Message", String("Nil object: cannot use member " + std::string(member)));
    throw ScriptException(exception);
}

const ClassInfo &ClassOfSelf(const Host &host, const Value &self, std::string_view member) {
    const Value &v = self.kind() == Kind::ByRef ? self.Target() : self;
    if (v.kind() != Kind::Object) {
        if (v.IsNil()) NilObject(member);
        throw CallError("cannot use member " + std::string(member) + " of " + v.Describe() + ": not an object");
    }
    return *host.ClassOf(v.AsObject());
}

REALobject SelfObject(const Value &self) { return (self.kind() == Kind::ByRef ? self.Target() : self).AsObject(); }

Value GetProperty(Host::State &state, REALobject self, const PropertyInfo &p, CallShape *shape) {
    if (p.directField) {
        Value v = ReadField(self, p);
        FinishCall(state);
        return v;
    }
    if (!p.getter) throw CallError("property " + p.name + " of " + p.owner->name + " cannot be read");
    Slot slots[2];
    slots[0].Set<void *>(self);
    slots[1].Set<uint32_t>(p.param);
    void *values[2] = {slots[0].Address(), slots[1].Address()};
    Slot rvalue = CallThrough(state, *shape, p.getter, values);
    Value v = Load(rvalue, p.type, true, WidenedResult(p.type.kind));
    FinishCall(state);
    return v;
}

void SetProperty(Host::State &state, REALobject self, const PropertyInfo &p, CallShape *shape,
                 const ClassInfo *valueClass, const Value &value) {
    Value converted = ConvertTo(value, p.type, &valueClass);
    if (p.directField) {
        WriteField(state, self, p, converted);
        FinishCall(state);
        return;
    }
    if (!p.setter) throw CallError("property " + p.name + " of " + p.owner->name + " is read-only");
    Slot slots[3];
    slots[0].Set<void *>(self);
    slots[1].Set<uint32_t>(p.param);
    Store(slots[2], converted, p.type.kind);
    void *values[3] = {slots[0].Address(), slots[1].Address(), slots[2].Address()};
    CallThrough(state, *shape, p.setter, values);
    FinishCall(state);
}

void CallSetter(Host::State &state, const MethodInfo &m, CallShape *shape, const ClassInfo *valueClass,
                REALobject self, const Value &value) {
    Value converted = ConvertTo(value, m.declaration.result, &valueClass);
    Slot slots[2];
    void *values[2];
    size_t k = 0;
    if (!m.shared) slots[k++].Set<void *>(self);
    Store(slots[k++], converted, m.declaration.result.kind);
    for (size_t i = 0; i < k; ++i) values[i] = slots[i].Address();
    CallThrough(state, *shape, m.setter, values);
    FinishCall(state);
}

const ClassInfo &RequireClassInfo(std::string_view className) {
    const ClassInfo *cls = Host::Instance().FindClass(className);
    if (!cls) throw CallError("unknown class " + std::string(className));
    return *cls;
}

// ---- Uses of a member, once it is resolved ----

Value ReadMember(Host::State &state, const ClassInfo &cls, const Member &member, REALobject object,
                 std::string_view name) {
    if (member.readProperty) return GetProperty(state, object, *member.readProperty, member.readShape);
    if (member.readMethod) return Invoke(state, member.readPrepared, object, {});
    if (!member.overloads.empty())
        throw CallError(cls.name + "." + std::string(name) +
                        " is a method, not a property: it needs a call with its parameters; declarations:" +
                        ListDeclarations(member.overloads));
    throw CallError("class " + cls.name + " has no property " + std::string(name));
}

void WriteMember(Host::State &state, const ClassInfo &cls, const Member &member, REALobject object,
                 std::string_view name, const Value &value) {
    if (member.writeProperty)
        return SetProperty(state, object, *member.writeProperty, member.writeShape, member.writeClass, value);
    if (const MethodInfo *m = member.writeMethod) {
        if (!m->setter) throw CallError(cls.name + "." + std::string(name) + " is read-only (\"" + m->declarationText + "\")");
        return CallSetter(state, *m, member.writeShape, member.writeClass, object, value);
    }
    throw CallError("class " + cls.name + " has no property " + std::string(name) + " to assign");
}

Value CallMember(Host &host, Host::State &state, const ClassInfo &cls, const Member &member, const Value &self,
                 std::string_view name, std::span<const Value> args) {
    if (member.overloads.empty()) {
        if (member.isProperty) {
            if (!args.empty()) throw CallError(cls.name + "." + std::string(name) + " is a property and takes no arguments");
            return host.Get(self, name);
        }
        throw CallError("class " + cls.name + " has no method " + std::string(name));
    }
    const PreparedMethod &chosen = Choose(member.overloads, args, CallName{cls.name, name});
    return Invoke(state, chosen, SelfObject(self), args);
}

Value CallSharedMember(Host::State &state, const ClassInfo &cls, const Member &member, std::string_view name,
                       std::span<const Value> args) {
    if (member.sharedOverloads.empty()) throw CallError("class " + cls.name + " has no shared method " + std::string(name));
    const PreparedMethod &chosen = Choose(member.sharedOverloads, args, CallName{cls.name, name});
    return Invoke(state, chosen, nullptr, args);
}

// The member a call site names on the receiver's class: what it kept when the class is the one
// it met last and nothing was registered since, else resolved (and kept) now.
const Member &SiteMember(const Host::State &state, const CallSite &site, const ClassInfo &cls,
                         const ClassInfo *&siteClass, const void *&siteMember, size_t &siteGeneration) {
    // A member of a retired table stays valid; the generation says whether it still applies.
    if (siteClass == &cls && siteGeneration == Generation(state)) return *static_cast<const Member *>(siteMember);
    const Member &member = MemberOf(state, cls, site.Name());
    siteClass = &cls;
    siteMember = &member;
    siteGeneration = Generation(state);
    return member;
}

}  // namespace

// ---- Host members ----

Value Host::Convert(const Value &value, const TypeRef &type) { return ConvertTo(value, type); }

Value Host::New(std::string_view className, std::vector<Value> args) {
    const ClassInfo &cls = RequireClassInfo(className);
    return New(cls, args);
}

Value Host::New(const ClassInfo &cls, std::span<const Value> args) {
    if (cls.isExtension) throw CallError(cls.name + " is an extension, not a class");
    const std::vector<PreparedMethod> &constructors = MemberOf(*state_, cls, "Constructor").constructors;
    if (constructors.empty() && !args.empty())
        throw CallError("class " + cls.name + " declares no Constructor, so New takes no arguments; got " +
                        DescribeArgs(args));
    const PreparedMethod *chosen =
        constructors.empty() ? nullptr : &Choose(constructors, args, CallName{cls.name, "Constructor"});
    Value instance;
    {
        NestingScope nesting(*state_);  // a raise by a class constructor surfaces after New returns
        instance = Value::AdoptObject(CreateInstance(*state_, cls));
    }
    if (chosen) Invoke(*state_, *chosen, instance.AsObject(), args);
    FinishCall(*state_);
    return instance;
}

Value Host::Call(const Value &self, std::string_view name, std::vector<Value> args) {
    const ClassInfo &cls = ClassOfSelf(*this, self, name);
    return CallMember(*this, *state_, cls, MemberOf(*state_, cls, name), self, name, args);
}

Value Host::CallShared(std::string_view className, std::string_view name, std::vector<Value> args) {
    const ClassInfo &cls = RequireClassInfo(className);
    return CallSharedMember(*state_, cls, MemberOf(*state_, cls, name), name, args);
}

Value Host::Get(const Value &self, std::string_view name) {
    const ClassInfo &cls = ClassOfSelf(*this, self, name);
    return ReadMember(*state_, cls, MemberOf(*state_, cls, name), SelfObject(self), name);
}

void Host::Set(const Value &self, std::string_view name, Value value) {
    const ClassInfo &cls = ClassOfSelf(*this, self, name);
    WriteMember(*state_, cls, MemberOf(*state_, cls, name), SelfObject(self), name, value);
}

Value Host::Constant(std::string_view className, std::string_view name) {
    const ClassInfo &cls = RequireClassInfo(className);
    if (const ConstantInfo *c = MemberOf(*state_, cls, name).constantOnly) return c->value;
    throw CallError("class " + cls.name + " has no constant " + std::string(name));
}

Value Host::GetShared(std::string_view className, std::string_view name) {
    const ClassInfo &cls = RequireClassInfo(className);
    const Member &member = MemberOf(*state_, cls, name);
    if (member.constant) return member.constant->value;
    if (member.sharedReadMethod) return Invoke(*state_, member.sharedReadPrepared, nullptr, {});
    throw CallError("class " + cls.name + " has no constant or shared property " + std::string(name));
}

void Host::SetShared(std::string_view className, std::string_view name, Value value) {
    const ClassInfo &cls = RequireClassInfo(className);
    const Member &member = MemberOf(*state_, cls, name);
    if (const MethodInfo *m = member.sharedWriteMethod) {
        if (!m->setter) throw CallError(cls.name + "." + std::string(name) + " is read-only (\"" + m->declarationText + "\")");
        return CallSetter(*state_, *m, member.sharedWriteShape, member.sharedWriteClass, nullptr, value);
    }
    throw CallError("class " + cls.name + " has no shared property " + std::string(name) + " to assign");
}

// ---- Through call sites ----

Value Host::Get(const Value &self, const CallSite &site) {
    const ClassInfo &cls = ClassOfSelf(*this, self, site.Name());
    const Member &member = SiteMember(*state_, site, cls, site.class_, site.member_, site.generation_);
    return ReadMember(*state_, cls, member, SelfObject(self), site.Name());
}

void Host::Set(const Value &self, const CallSite &site, const Value &value) {
    const ClassInfo &cls = ClassOfSelf(*this, self, site.Name());
    const Member &member = SiteMember(*state_, site, cls, site.class_, site.member_, site.generation_);
    WriteMember(*state_, cls, member, SelfObject(self), site.Name(), value);
}

Value Host::Call(const Value &self, const CallSite &site, std::span<const Value> args) {
    const ClassInfo &cls = ClassOfSelf(*this, self, site.Name());
    const Member &member = SiteMember(*state_, site, cls, site.class_, site.member_, site.generation_);
    return CallMember(*this, *state_, cls, member, self, site.Name(), args);
}

Value Host::CallShared(const ClassInfo &cls, const CallSite &site, std::span<const Value> args) {
    const Member &member = SiteMember(*state_, site, cls, site.class_, site.member_, site.generation_);
    return CallSharedMember(*state_, cls, member, site.Name(), args);
}

}  // namespace host
