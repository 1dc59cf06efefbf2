// Calls through libffi: one prepared call interface per entry and role, arguments and results
// in slots of their kind's storage, and the calls of resolved method, property and setter
// entries. Private to the TKVHost library.
#pragma once

#include <ffi.h>

#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "DirectCall.h"
#include "HostState.h"

namespace host {

ffi_type *FfiType(Kind kind);

// A call's arguments and the classes the program declared them as, as the engine's own functions
// hand them on: by reference, since on 32-bit Intel a span passed by value is two words stored
// apart and read back as one, a load the processor cannot serve from those stores.
using Arguments = const std::span<const Value> &;
using ArgumentClasses = const std::span<const ClassInfo *const> &;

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

// A kind's storage, a value's storage once the value is of the kind (borrowed pointers), and the
// value a stored result makes: adopted (it carries a reference) or retained. One caster per kind
// of the kinds list, for the typed calls and for libffi's slots alike.
template <Kind K> struct KindCaster;
#define KIND(Name, StorageType, Ffi, Spelling, Article)                                   \
    template <> struct KindCaster<Kind::Name> {                                            \
        using Storage = StorageType;                                                       \
        static Storage From(const Value &v) { return static_cast<Storage>(v.As##Name()); } \
        static Value Result(Storage s, bool = true) { return Value::Name(s); }             \
    };
#define REFERENCE_KIND(Name, StorageType, Ffi, Spelling, Article)                             \
    template <> struct KindCaster<Kind::Name> {                                               \
        using Storage = StorageType;                                                          \
        static Storage From(const Value &v) { return v.As##Name(); }                          \
        static Value Result(Storage s, bool adopt = true) {                                   \
            return adopt ? Value::Adopt##Name(s) : Value::Retain##Name(s);                    \
        }                                                                                     \
    };
#define MARKER_KIND(Name, StorageType, Ffi, Spelling, Article)
#include "tkvhost/Kinds.def"

// Writes a value already converted to the kind into a slot, in the kind's storage (borrowed
// pointers).
inline void Store(Slot &slot, const Value &v, Kind kind) {
    slot = Slot();
    switch (kind) {
#define KIND(Name, Storage, Ffi, Spelling, Article) \
    case Kind::Name: slot.Set(KindCaster<Kind::Name>::From(v)); break;
#define MARKER_KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: break;
#include "tkvhost/Kinds.def"
    }
}

// Whether a result of the kind comes back widened into an ffi_arg: integer storage narrower
// than it.
constexpr bool WidenedResult(Kind kind) {
    switch (kind) {
#define KIND(Name, Storage, Ffi, Spelling, Article) \
    case Kind::Name: return std::is_integral_v<Storage> && sizeof(Storage) < sizeof(ffi_arg);
#define MARKER_KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: return false;
#include "tkvhost/Kinds.def"
    }
    return false;
}

// A slot's storage of type T; `widened` when a narrow integer result filled the whole ffi_arg.
template <class T> T SlotValue(const Slot &slot, bool widened) {
    if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(ffi_arg))
        if (widened) return static_cast<T>(slot.Get<ffi_arg>());
    return slot.Get<T>();
}

// Reads a slot as a value of the type; pointers are adopted (they carry a reference) or retained.
inline Value Load(const Slot &slot, const TypeRef &type, bool adopt, bool widened) {
    switch (type.kind) {
#define KIND(Name, Storage, Ffi, Spelling, Article) \
    case Kind::Name: return KindCaster<Kind::Name>::Result(SlotValue<Storage>(slot, widened), adopt);
#define MARKER_KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: break;
#include "tkvhost/Kinds.def"
    }
    return Value();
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

// One prepared call interface per (entry, role), made once from the declaration and kept for the
// life of the process, like the entries; with the direct call of its shape when it has one.
struct CallShape {
    ffi_cif cif;
    std::vector<ffi_type *> types;
    DirectCall direct = nullptr;
    uint8_t argumentWords[kMaxDirectWords] = {};  // per argument, with `direct`
};
enum class Role { Method, Setter, PropertyGet, PropertySet };

// The interface for calling a method entry in a role: (self?, params...) -> result for the
// method, (self?, value) for the setter of a computed property.
CallShape *ShapeOf(const MethodInfo &m, Role role);
// (self, param) -> value for a property's getter, (self, param, value) for its setter.
CallShape *ShapeOf(const PropertyInfo &p, Role role);

// A method entry ready to call: its interface and the classes its object parameters name.
struct PreparedMethod {
    const MethodInfo *method = nullptr;
    CallShape *shape = nullptr;
    std::vector<const ClassInfo *> parameterClasses;  // per parameter
    size_t requiredCount = 0;  // the declaration's RequiredCount()
    bool byValueOnly = true;   // no parameter is byref
};
PreparedMethod Prepare(const MethodInfo &m);
// The class an object type names, as registered now (nullptr for variant or an unregistered
// class); any other type names none.
const ClassInfo *ClassNamedBy(const TypeRef &type);

// A raise by the callee surfaces when the outermost call ends.
inline void FinishCall(Host::State &state) {
    if (state.nesting == 0 && state.pendingException) ThrowPendingException(state);
}

// Calls through a prepared interface, each value a Slot of its argument; a raise by the callee
// stays pending until FinishCall.
inline Slot CallThrough(Host::State &state, CallShape &shape, void (*function)(void), void **values) {
    if (!function) throw CallError("the entry has no function");
    Slot rvalue;
    NestingScope nesting(state);
    if (shape.direct) {
        // Each slot's two words are copied whole (a slot is zeroed past its value), and the next
        // argument starts after the words this one takes: no copy of a variable length.
        uint32_t words[kMaxDirectWords + 1];
        uint32_t *at = words;
        for (size_t i = 0; i < shape.types.size(); ++i) {
            static_assert(sizeof(Slot) >= 2 * sizeof(uint32_t));
            std::memcpy(at, values[i], 2 * sizeof(uint32_t));
            at += shape.argumentWords[i];
        }
        shape.direct(function, words, rvalue.Address());
    } else {
        ffi_call(&shape.cif, FFI_FN(function), rvalue.Address(), values);
    }
    return rvalue;
}

// Calls a chosen method entry: (self?, params...) -> result. The arguments fit their parameters
// (the overload choice checked them); byref arguments get the callee's values back.
Value InvokeWithArguments(Host::State &state, const PreparedMethod &prepared, REALobject self,
                          Arguments args);
inline Value Invoke(Host::State &state, const PreparedMethod &prepared, REALobject self, Arguments args) {
    const MethodInfo &m = *prepared.method;
    const Declaration &d = m.declaration;
    if (!d.params.empty()) return InvokeWithArguments(state, prepared, self, args);
    // Getters and actions: the receiver alone, if any.
    Slot receiver;
    receiver.Set<void *>(self);
    void *values[1] = {receiver.Address()};
    Slot rvalue = CallThrough(state, *prepared.shape, m.function, m.shared ? nullptr : values);
    Value result = Load(rvalue, d.result, true, WidenedResult(d.result.kind));
    FinishCall(state);
    return result;
}
Value GetProperty(Host::State &state, REALobject self, const PropertyInfo &p, CallShape *shape);
// `valueClass`: the class an object-typed value must be, as resolved with the member; `valueAs`:
// the class the program declared an object value as (ValueFit's `declaredAs`).
void SetProperty(Host::State &state, REALobject self, const PropertyInfo &p, CallShape *shape,
                 const ClassInfo *valueClass, const Value &value, const ClassInfo *valueAs = nullptr);
void CallSetter(Host::State &state, const MethodInfo &m, CallShape *shape, const ClassInfo *valueClass,
                REALobject self, const Value &value, const ClassInfo *valueAs = nullptr);

}  // namespace host
