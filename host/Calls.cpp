// Calls by declaration: member lookup along the class chain, overload choice by the arguments,
// conversions by the host's rules, and calls through libffi (one cif per declaration and role).
#include <ffi.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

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

int Fit(const Value &value, const TypeRef &type) {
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
        const ClassInfo *want = Host::Instance().FindClass(type.className);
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

Value ConvertTo(const Value &in, const TypeRef &type) {
    const Value &v = in.kind() == Kind::ByRef ? in.Target() : in;
    if (Fit(v, type) == kNoMatch)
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

// One prepared call interface per (entry, role).
struct CallShape {
    ffi_cif cif;
    std::vector<ffi_type *> types;
};
enum class Role { Method, Setter, PropertyGet, PropertySet };

std::map<std::pair<const void *, Role>, std::unique_ptr<CallShape>> &ShapeCache() {
    static auto *cache = new std::map<std::pair<const void *, Role>, std::unique_ptr<CallShape>>();
    return *cache;
}

CallShape &Shape(const void *key, Role role, const std::vector<ffi_type *> &args, ffi_type *result) {
    auto &slot = ShapeCache()[{key, role}];
    if (!slot) {
        auto shape = std::make_unique<CallShape>();
        shape->types = args;
        if (ffi_prep_cif(&shape->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(shape->types.size()), result,
                         shape->types.empty() ? nullptr : shape->types.data()) != FFI_OK)
            throw CallError("libffi cannot prepare this call");
        slot = std::move(shape);
    }
    return *slot;
}

// An outgoing call: arguments as slots, the result read by its declared type. Pending raises are
// thrown once the outermost call returns.
struct Invocation {
    std::vector<ffi_type *> types;
    std::vector<Slot> slots;
    std::vector<Slot> byRefStorage;
    std::vector<int> byRefOf;  // per slot: index into byRefStorage, or -1

    void Add(Kind kind, const Value &converted) {
        types.push_back(FfiType(kind));
        slots.emplace_back();
        Store(slots.back(), converted, kind);
        byRefOf.push_back(-1);
    }
    void AddPointer(void *p) {
        types.push_back(&ffi_type_pointer);
        slots.emplace_back();
        slots.back().Set<void *>(p);
        byRefOf.push_back(-1);
    }
    void AddByRef(Kind kind, const Value &converted) {
        types.push_back(&ffi_type_pointer);
        slots.emplace_back();
        byRefStorage.emplace_back();
        Store(byRefStorage.back(), converted, kind);
        byRefOf.push_back(static_cast<int>(byRefStorage.size()) - 1);
    }

    Value Run(Host::State &state, const void *key, Role role, void (*function)(void), const TypeRef &result) {
        if (!function) throw CallError("the entry has no function");
        CallShape &shape = Shape(key, role, types, FfiType(result.kind));
        std::vector<void *> values(slots.size());
        for (size_t i = 0; i < slots.size(); ++i) {
            if (byRefOf[i] >= 0) slots[i].Set<void *>(byRefStorage[byRefOf[i]].Address());
            values[i] = slots[i].Address();
        }
        Slot rvalue;
        {
            NestingScope nesting(state);
            ffi_call(&shape.cif, FFI_FN(function), rvalue.Address(), values.empty() ? nullptr : values.data());
        }
        bool widened = result.kind == Kind::Integer || result.kind == Kind::UInt32 || result.kind == Kind::Color ||
                       result.kind == Kind::Boolean;
        return Load(rvalue, result, true, widened);
    }
};

void FinishCall(Host::State &state) {
    if (state.nesting == 0) ThrowPendingException(state);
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

std::string DescribeArgs(const std::vector<Value> &args) {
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

// The overload the arguments choose: fewest conversions wins; a tie is ambiguous.
const MethodInfo &Choose(const std::vector<const MethodInfo *> &candidates, const std::vector<Value> &args,
                         const std::string &what) {
    const MethodInfo *best = nullptr;
    int bestScore = 0;
    std::vector<const MethodInfo *> tied;
    for (const MethodInfo *m : candidates) {
        if (!m->problem.empty()) continue;
        const Declaration &d = m->declaration;
        if (args.size() < d.RequiredCount() || args.size() > d.params.size()) continue;
        int score = 0;
        bool ok = true;
        for (size_t i = 0; i < args.size() && ok; ++i) {
            const Parameter &p = d.params[i];
            if (p.byRef && args[i].kind() != Kind::ByRef) ok = false;
            else {
                int fit = Fit(args[i], p.type);
                if (fit == kNoMatch) ok = false;
                else score += fit;
            }
        }
        if (!ok) continue;
        if (!best || score < bestScore) {
            best = m;
            bestScore = score;
            tied.clear();
        } else if (score == bestScore) {
            tied.push_back(m);
        }
    }
    if (!best) {
        if (candidates.size() == 1 && !candidates[0]->problem.empty())
            throw CallError(what + " cannot be called: " + candidates[0]->problem);
        throw CallError("no declaration of " + what + " matches the arguments " + DescribeArgs(args) +
                        "; candidates:" + ListDeclarations(candidates));
    }
    if (!tied.empty()) {
        tied.insert(tied.begin(), best);
        throw CallError("the call of " + what + " with " + DescribeArgs(args) + " is ambiguous between:" +
                        ListDeclarations(tied));
    }
    return *best;
}

Value StringDefault(const Parameter &p) {
    std::string_view text = p.defaultText;
    if (text.size() >= 2 && text.front() == '"') return String(text.substr(1, text.size() - 2));
    return Value();
}

// Calls a chosen method entry: (self?, params...) -> result.
Value Invoke(Host::State &state, const MethodInfo &m, REALobject self, std::vector<Value> &args) {
    const Declaration &d = m.declaration;
    Invocation call;
    std::vector<Value> converted;  // keeps converted string/object arguments alive for the call
    converted.reserve(d.params.size());
    if (!m.shared) call.AddPointer(self);
    for (size_t i = 0; i < d.params.size(); ++i) {
        const Parameter &p = d.params[i];
        Value v = i < args.size() ? ConvertTo(args[i], p.type)
                                  : (p.type.kind == Kind::String ? StringDefault(p) : p.defaultValue);
        converted.push_back(std::move(v));
        if (p.byRef) call.AddByRef(p.type.kind, converted.back());
        else call.Add(p.type.kind, converted.back());
    }
    Value result = call.Run(state, &m, Role::Method, m.function, d.result);
    // byref write-back: a changed string or object carries one reference for the engine.
    for (size_t i = 0, k = 0; i < d.params.size(); ++i) {
        if (!d.params[i].byRef) continue;
        const Slot &out = call.byRefStorage[k++];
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

const ClassInfo &ClassOfSelf(const Value &self, std::string_view member) {
    const Value &v = self.kind() == Kind::ByRef ? self.Target() : self;
    if (v.IsNil()) NilObject(member);
    if (v.kind() != Kind::Object)
        throw CallError("cannot use member " + std::string(member) + " of " + v.Describe() + ": not an object");
    return *Host::Instance().ClassOf(v.AsObject());
}

REALobject SelfObject(const Value &self) { return (self.kind() == Kind::ByRef ? self.Target() : self).AsObject(); }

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

Value GetProperty(Host::State &state, REALobject self, const PropertyInfo &p) {
    if (p.directField) {
        Value v = ReadField(self, p);
        FinishCall(state);
        return v;
    }
    if (!p.getter) throw CallError("property " + p.name + " of " + p.owner->name + " cannot be read");
    Invocation call;
    call.AddPointer(self);
    call.Add(Kind::UInt32, Value::UInt32(p.param));
    Value v = call.Run(state, &p, Role::PropertyGet, p.getter, p.type);
    FinishCall(state);
    return v;
}

void SetProperty(Host::State &state, REALobject self, const PropertyInfo &p, const Value &value) {
    Value converted = ConvertTo(value, p.type);
    if (p.directField) {
        WriteField(state, self, p, converted);
        FinishCall(state);
        return;
    }
    if (!p.setter) throw CallError("property " + p.name + " of " + p.owner->name + " is read-only");
    Invocation call;
    call.AddPointer(self);
    call.Add(Kind::UInt32, Value::UInt32(p.param));
    call.Add(p.type.kind, converted);
    TypeRef none;
    call.Run(state, &p, Role::PropertySet, p.setter, none);
    FinishCall(state);
}

void CallSetter(Host::State &state, const MethodInfo &m, REALobject self, const Value &value) {
    Value converted = ConvertTo(value, m.declaration.result);
    Invocation call;
    if (!m.shared) call.AddPointer(self);
    call.Add(m.declaration.result.kind, converted);
    TypeRef none;
    call.Run(state, &m, Role::Setter, m.setter, none);
    FinishCall(state);
}

const ClassInfo &RequireClassInfo(std::string_view className) {
    const ClassInfo *cls = Host::Instance().FindClass(className);
    if (!cls) throw CallError("unknown class " + std::string(className));
    return *cls;
}

}  // namespace

// ---- Host members ----

Value Host::Convert(const Value &value, const TypeRef &type) { return ConvertTo(value, type); }

Value Host::New(std::string_view className, std::vector<Value> args) {
    const ClassInfo &cls = RequireClassInfo(className);
    if (cls.isExtension) throw CallError(cls.name + " is an extension, not a class");
    std::vector<const MethodInfo *> constructors = Candidates(cls, "Constructor", false, true);
    if (constructors.empty() && !args.empty())
        throw CallError("class " + cls.name + " declares no Constructor, so New takes no arguments; got " +
                        DescribeArgs(args));
    const MethodInfo *chosen = constructors.empty() ? nullptr : &Choose(constructors, args, cls.name + ".Constructor");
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
    const ClassInfo &cls = ClassOfSelf(self, name);
    std::vector<const MethodInfo *> candidates = Candidates(cls, name, false);
    if (candidates.empty()) {
        for (const ClassInfo *level : Levels(cls))
            if (FindProperty(*level, name)) {
                if (!args.empty()) throw CallError(cls.name + "." + std::string(name) + " is a property and takes no arguments");
                return Get(self, name);
            }
        throw CallError("class " + cls.name + " has no method " + std::string(name));
    }
    const MethodInfo &m = Choose(candidates, args, cls.name + "." + std::string(name));
    return Invoke(*state_, m, SelfObject(self), args);
}

Value Host::CallShared(std::string_view className, std::string_view name, std::vector<Value> args) {
    const ClassInfo &cls = RequireClassInfo(className);
    std::vector<const MethodInfo *> candidates = Candidates(cls, name, true);
    if (candidates.empty()) throw CallError("class " + cls.name + " has no shared method " + std::string(name));
    const MethodInfo &m = Choose(candidates, args, cls.name + "." + std::string(name));
    return Invoke(*state_, m, nullptr, args);
}

Value Host::Get(const Value &self, std::string_view name) {
    const ClassInfo &cls = ClassOfSelf(self, name);
    REALobject object = SelfObject(self);
    for (const ClassInfo *level : Levels(cls)) {
        if (const PropertyInfo *p = FindProperty(*level, name)) return GetProperty(*state_, object, *p);
        if (const MethodInfo *m = FindGetter(*level, name, false)) {
            std::vector<Value> none;
            return Invoke(*state_, *m, object, none);
        }
    }
    std::vector<const MethodInfo *> methods = Candidates(cls, name, false);
    if (!methods.empty())
        throw CallError(cls.name + "." + std::string(name) +
                        " is a method, not a property: it needs a call with its parameters; declarations:" +
                        ListDeclarations(methods));
    throw CallError("class " + cls.name + " has no property " + std::string(name));
}

void Host::Set(const Value &self, std::string_view name, Value value) {
    const ClassInfo &cls = ClassOfSelf(self, name);
    REALobject object = SelfObject(self);
    for (const ClassInfo *level : Levels(cls)) {
        if (const PropertyInfo *p = FindProperty(*level, name)) return SetProperty(*state_, object, *p, value);
        if (const MethodInfo *m = FindGetter(*level, name, false); m && m->declaration.params.empty()) {
            if (!m->setter) throw CallError(cls.name + "." + std::string(name) + " is read-only (\"" + m->declarationText + "\")");
            return CallSetter(*state_, *m, object, value);
        }
    }
    throw CallError("class " + cls.name + " has no property " + std::string(name) + " to assign");
}

Value Host::Constant(std::string_view className, std::string_view name) {
    const ClassInfo &cls = RequireClassInfo(className);
    for (const ClassInfo *level : Levels(cls))
        for (const ConstantInfo &c : level->constants)
            if (SameName(c.name, name)) return c.value;
    throw CallError("class " + cls.name + " has no constant " + std::string(name));
}

Value Host::GetShared(std::string_view className, std::string_view name) {
    const ClassInfo &cls = RequireClassInfo(className);
    for (const ClassInfo *level : Levels(cls)) {
        for (const ConstantInfo &c : level->constants)
            if (SameName(c.name, name)) return c.value;
        if (const MethodInfo *m = FindGetter(*level, name, true)) {
            std::vector<Value> none;
            return Invoke(*state_, *m, nullptr, none);
        }
    }
    throw CallError("class " + cls.name + " has no constant or shared property " + std::string(name));
}

void Host::SetShared(std::string_view className, std::string_view name, Value value) {
    const ClassInfo &cls = RequireClassInfo(className);
    for (const ClassInfo *level : Levels(cls)) {
        if (const MethodInfo *m = FindGetter(*level, name, true); m && m->declaration.params.empty()) {
            if (!m->setter) throw CallError(cls.name + "." + std::string(name) + " is read-only (\"" + m->declarationText + "\")");
            return CallSetter(*state_, *m, nullptr, value);
        }
    }
    throw CallError("class " + cls.name + " has no shared property " + std::string(name) + " to assign");
}

}  // namespace host
