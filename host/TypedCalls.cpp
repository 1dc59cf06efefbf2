// Typed reads and writes: one function per kind and entry form, from the one list of kinds.
#include "TypedCalls.h"

#include "FfiCall.h"
#include "Members.h"
#include "tkvhost/Conversions.h"

namespace host {

namespace {

// Calls the entry with the receiver and, for a property entry, its parameter word.
template <Kind K, bool Property> Value Read(Host::State &state, const Member &member, REALobject self) {
    using Storage = typename KindCaster<K>::Storage;
    Storage result;
    {
        NestingScope nesting(state);
        if constexpr (Property) {
            const PropertyInfo &p = *member.readProperty;
            result = reinterpret_cast<Storage (*)(REALobject, uint32_t)>(p.getter)(self, p.param);
        } else {
            result = reinterpret_cast<Storage (*)(REALobject)>(member.readMethod->function)(self);
        }
    }
    Value value = KindCaster<K>::Result(result);
    FinishCall(state);
    return value;
}

template <Kind K, bool Property> void CallWrite(Host::State &state, const Member &member, REALobject self,
                                                const Value &value) {
    using Storage = typename KindCaster<K>::Storage;
    Storage stored = KindCaster<K>::From(value);
    NestingScope nesting(state);
    if constexpr (Property) {
        const PropertyInfo &p = *member.writeProperty;
        reinterpret_cast<void (*)(REALobject, uint32_t, Storage)>(p.setter)(self, p.param, stored);
    } else {
        reinterpret_cast<void (*)(REALobject, Storage)>(member.writeMethod->setter)(self, stored);
    }
}

// A value of the declared kind itself goes as it is; objects and arrays always take the
// conversion, which checks their class or element kind.
template <Kind K, bool Property> void Write(Host::State &state, const Member &member, REALobject self,
                                            const Value &value, const ClassInfo *valueAs) {
    if (value.kind() == K && K != Kind::Object && K != Kind::Array) {
        CallWrite<K, Property>(state, member, self, value);
    } else {
        const TypeRef &type = Property ? member.writeProperty->type : member.writeMethod->declaration.result;
        Value converted = ConvertTo(value, type, &member.writeClass, valueAs);
        CallWrite<K, Property>(state, member, self, converted);
    }
    FinishCall(state);
}

template <bool Property> TypedRead ReadFor(Kind kind) {
    switch (kind) {
#define KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: return &Read<Kind::Name, Property>;
#define MARKER_KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: return nullptr;
#include "tkvhost/Kinds.def"
    }
    return nullptr;
}

template <bool Property> TypedWrite WriteFor(Kind kind) {
    switch (kind) {
#define KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: return &Write<Kind::Name, Property>;
#define MARKER_KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: return nullptr;
#include "tkvhost/Kinds.def"
    }
    return nullptr;
}

}  // namespace

TypedRead TypedReadOf(const Member &member) {
    if (const PropertyInfo *p = member.readProperty)
        return !p->directField && p->getter ? ReadFor<true>(p->type.kind) : nullptr;
    if (const MethodInfo *m = member.readMethod)
        return !m->shared && m->function && m->declaration.params.empty() ? ReadFor<false>(m->declaration.result.kind)
                                                                          : nullptr;
    return nullptr;
}

TypedWrite TypedWriteOf(const Member &member) {
    if (const PropertyInfo *p = member.writeProperty)
        return !p->directField && p->setter ? WriteFor<true>(p->type.kind) : nullptr;
    if (const MethodInfo *m = member.writeMethod)
        return !m->shared && m->setter ? WriteFor<false>(m->declaration.result.kind) : nullptr;
    return nullptr;
}

}  // namespace host
