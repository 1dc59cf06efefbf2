// The libffi call: prepared interfaces, and the calls of resolved entries with their arguments
// converted by the host's rules.
#include "FfiCall.h"

#include <map>

#include "tkvhost/Conversions.h"

namespace host {

ffi_type *FfiType(Kind kind) {
    switch (kind) {
#define KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: return &ffi_type_##Ffi;
#include "tkvhost/Kinds.def"
    }
    return &ffi_type_pointer;
}

namespace {

CallShape *MakeShape(std::vector<ffi_type *> args, ffi_type *result) {
    auto *shape = new CallShape{};
    shape->types = std::move(args);
    if (ffi_prep_cif(&shape->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(shape->types.size()), result,
                     shape->types.empty() ? nullptr : shape->types.data()) != FFI_OK) {
        delete shape;
        throw CallError("libffi cannot prepare this call");
    }
    shape->direct = DirectCallFor(result, shape->types.data(), shape->types.size());
    if (shape->direct)
        for (size_t i = 0; i < shape->types.size(); ++i)
            shape->argumentWords[i] = static_cast<uint8_t>(ArgumentWords(shape->types[i]));
    return shape;
}

std::map<std::pair<const void *, Role>, CallShape *> &ShapeCache() {
    static auto *cache = new std::map<std::pair<const void *, Role>, CallShape *>();
    return *cache;
}

Value StringDefault(const Parameter &p) {
    std::string_view text = p.defaultText;
    if (text.size() >= 2 && text.front() == '"') return String(text.substr(1, text.size() - 2));
    return Value();
}

}  // namespace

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

const ClassInfo *ClassNamedBy(const TypeRef &type) {
    if (type.kind != Kind::Object || type.className.empty()) return nullptr;
    return Host::Instance().FindClass(type.className);
}

PreparedMethod Prepare(const MethodInfo &m) {
    PreparedMethod prepared;
    prepared.method = &m;
    if (m.problem.empty()) {
        prepared.shape = ShapeOf(m, Role::Method);
        for (const Parameter &p : m.declaration.params) {
            prepared.parameterClasses.push_back(ClassNamedBy(p.type));
            if (p.byRef) prepared.byValueOnly = false;
        }
        prepared.requiredCount = m.declaration.RequiredCount();
    }
    return prepared;
}

namespace {

// The commonest call of a method with parameters: every argument given and of its parameter's
// own kind (the overload choice checked the classes of objects), none byref, and a direct call
// for the shape. The words go from the values to the call without slots of their own; false
// when the call is not of that form and the general path must make it.
bool InvokePlain(Host::State &state, const PreparedMethod &prepared, REALobject self, Arguments args,
                 Value &result) {
    const MethodInfo &m = *prepared.method;
    const Declaration &d = m.declaration;
    const CallShape &shape = *prepared.shape;
    if (!shape.direct || !prepared.byValueOnly || args.size() != d.params.size() || !m.function) return false;
    uint32_t words[kMaxDirectWords + 1];
    uint32_t *at = words;
    size_t k = 0;
    if (!m.shared) {
        Slot receiver;
        receiver.Set<void *>(self);
        std::memcpy(at, receiver.Address(), sizeof(uint32_t));
        at += shape.argumentWords[k++];
    }
    for (size_t i = 0; i < args.size(); ++i, ++k) {
        Kind kind = d.params[i].type.kind;
        if (args[i].kind() != kind) return false;
        Slot slot;
        Store(slot, args[i], kind);
        std::memcpy(at, slot.Address(), 2 * sizeof(uint32_t));
        at += shape.argumentWords[k];
    }
    Slot rvalue;
    {
        NestingScope nesting(state);
        shape.direct(m.function, words, rvalue.Address());
    }
    result = Load(rvalue, d.result, true, WidenedResult(d.result.kind));
    return true;
}

}  // namespace

Value InvokeWithArguments(Host::State &state, const PreparedMethod &prepared, REALobject self,
                          Arguments args) {
    if (Value result; InvokePlain(state, prepared, self, args, result)) {
        FinishCall(state);
        return result;
    }
    const MethodInfo &m = *prepared.method;
    const Declaration &d = m.declaration;
    size_t params = d.params.size();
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
        if (IsReference(type.kind) && out.Get<void *>() == before.Get<void *>()) continue;  // unchanged: the caller's value stays
        args[i].Target() = Load(out, type, true, false);
    }
    FinishCall(state);
    return result;
}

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
                 const ClassInfo *valueClass, const Value &value, const ClassInfo *valueAs) {
    Value converted = ConvertTo(value, p.type, &valueClass, valueAs);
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
                REALobject self, const Value &value, const ClassInfo *valueAs) {
    Value converted = ConvertTo(value, m.declaration.result, &valueClass, valueAs);
    Slot slots[2];
    void *values[2];
    size_t k = 0;
    if (!m.shared) slots[k++].Set<void *>(self);
    Store(slots[k++], converted, m.declaration.result.kind);
    for (size_t i = 0; i < k; ++i) values[i] = slots[i].Address();
    CallThrough(state, *shape, m.setter, values);
    FinishCall(state);
}

}  // namespace host
