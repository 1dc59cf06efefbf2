// Host objects: 24-byte header, zeroed instance data shared by the whole class chain,
// reference counts, class constructors root-first and destructors leaf-first.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HostState.h"

namespace host {

namespace {

unsigned char *Data(REALobject object) { return InstanceData<unsigned char>(object); }

// The class and its ancestors, leaf first.
std::vector<const ClassInfo *> Chain(const ClassInfo &cls) {
    std::vector<const ClassInfo *> chain;
    for (const ClassInfo *c = &cls; c; c = c->superclass) chain.push_back(c);
    return chain;
}

void Destroy(Host::State &state, REALobject object) {
    auto *header = reinterpret_cast<ObjectHeader *>(object);
    header->dying = 1;
    std::vector<const ClassInfo *> chain = Chain(*header->cls);
    void (*last)(REALobject) = nullptr;
    for (const ClassInfo *c : chain) {
        if (c->destructor && c->destructor != last) {
            last = c->destructor;
            c->destructor(object);
        }
    }
    if (header->refCount != 0) {
        EntryError(state, "an object of class " + header->cls->name +
                              " was locked by its destructor and is freed regardless");
    }
    // References the host keeps in direct fields are given back after the destructors.
    for (const ClassInfo *c : chain) {
        for (const PropertyInfo &p : c->properties) {
            if (!p.directField) continue;
            if (p.type.kind != Kind::String && p.type.kind != Kind::Object && p.type.kind != Kind::Array) continue;
            void *held = nullptr;
            std::memcpy(&held, Data(object) + p.param, sizeof held);
            if (!held) continue;
            std::memset(Data(object) + p.param, 0, sizeof held);
            if (p.type.kind == Kind::String) UnlockString(state, static_cast<REALstring>(held));
            else if (p.type.kind == Kind::Object) UnlockObject(state, static_cast<REALobject>(held));
            else UnlockArray(state, static_cast<REALarray>(held));
        }
    }
    state.liveObjects.erase(object);
    if (--state.liveByClass[header->cls] == 0) state.liveByClass.erase(header->cls);
    header->magic = 0xDEADDEAD;
    std::free(object);
}

}  // namespace

ObjectHeader *CheckedObject(const Host::State &state, REALobject object, const char *who) {
    if (!object) throw CallError(std::string(who) + ": the object is nil");
    if (!state.liveObjects.count(object)) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p", static_cast<void *>(object));
        throw CallError(std::string(who) + ": " + buffer + " is not a live host object");
    }
    auto *header = reinterpret_cast<ObjectHeader *>(object);
    if (header->magic != kObjectMagic) throw CallError(std::string(who) + ": object header is corrupt");
    return header;
}

REALobject CreateInstance(Host::State &state, const ClassInfo &cls) {
    if (cls.isExtension) throw CallError(cls.name + " is an extension record, not a class");
    std::vector<const ClassInfo *> chain = Chain(cls);
    uint32_t dataSize = 0;
    for (const ClassInfo *c : chain) {
        if (c->dataSize > dataSize) dataSize = c->dataSize;
        if (!c->superName.empty() && !c->superclass)
            throw CallError("cannot create " + cls.name + ": its superclass " + c->superName + " is not registered");
    }
    void *memory = std::calloc(1, kHostObjectHeaderSize + dataSize);
    if (!memory) throw CallError("out of memory creating " + cls.name);
    auto *header = static_cast<ObjectHeader *>(memory);
    header->refCount = 1;
    header->cls = &cls;
    header->magic = kObjectMagic;
    header->dataSize = dataSize;
    auto object = static_cast<REALobject>(memory);
    state.liveObjects.insert(object);
    ++state.liveByClass[&cls];
    void (*last)(REALobject) = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const ClassInfo *c = *it;
        if (c->constructor && c->constructor != last) {
            last = c->constructor;
            c->constructor(object);
        }
    }
    return object;
}

void LockObject(Host::State &state, REALobject object) {
    if (!object) return;
    ObjectHeader *header = CheckedObject(state, object, "REALLockObject");
    ++header->refCount;
}

void UnlockObject(Host::State &state, REALobject object) {
    if (!object) return;
    ObjectHeader *header = CheckedObject(state, object, "REALUnlockObject");
    if (header->refCount <= 0) {
        if (!header->dying) throw CallError("REALUnlockObject: object of class " + header->cls->name + " has no reference left");
        return;  // balanced lock/unlock inside its own destructor
    }
    if (--header->refCount == 0 && !header->dying) Destroy(state, object);
}

size_t FieldSize(const TypeRef &type) {
    switch (type.kind) {
#define KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: return sizeof(Storage);
#define MARKER_KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: return 0;
#include "tkvhost/Kinds.def"
    }
    return 0;
}

// A field holds its kind's storage; a string, object or array field holds one reference.
Value ReadField(REALobject object, const PropertyInfo &p) {
    const unsigned char *at = Data(object) + p.param;
    auto read = [at](auto &v) { std::memcpy(&v, at, sizeof v); return v; };
    switch (p.type.kind) {
#define KIND(Name, Storage, Ffi, Spelling, Article) \
    case Kind::Name: { Storage v; return Value::Name(read(v)); }
#define REFERENCE_KIND(Name, Storage, Ffi, Spelling, Article) \
    case Kind::Name: { Storage v; return Value::Retain##Name(read(v)); }
#define MARKER_KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: break;
#include "tkvhost/Kinds.def"
    }
    throw CallError("property " + p.name + " has no field type");
}

// The value is already converted to the field's type.
void WriteField(Host::State &state, REALobject object, const PropertyInfo &p, const Value &value) {
    unsigned char *at = Data(object) + p.param;
    auto write = [at](auto v) { std::memcpy(at, &v, sizeof v); };
    switch (p.type.kind) {
#define KIND(Name, Storage, Ffi, Spelling, Article) \
    case Kind::Name: write(static_cast<Storage>(value.As##Name())); return;
#define REFERENCE_KIND(Name, Storage, Ffi, Spelling, Article) \
    case Kind::Name: {                                         \
        Storage old;                                           \
        std::memcpy(&old, at, sizeof old);                     \
        Storage now = value.As##Name();                        \
        if (now) Lock##Name(state, now);                       \
        write(now);                                            \
        if (old) Unlock##Name(state, old);                     \
        return;                                                \
    }
#define MARKER_KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: break;
#include "tkvhost/Kinds.def"
    }
    throw CallError("property " + p.name + " has no field type");
}

// ---- Host members ----

REALobject Host::NewInstance(std::string_view className) {
    const ClassInfo *cls = FindClass(className);
    if (!cls) return nullptr;
    return CreateInstance(*state_, *cls);
}

void Host::Lock(REALobject object) { LockObject(*state_, object); }
void Host::Unlock(REALobject object) { UnlockObject(*state_, object); }

int32_t Host::RefCount(REALobject object) const {
    return CheckedObject(*state_, object, "RefCount")->refCount;
}

const ClassInfo *Host::ClassOf(REALobject object) const { return CheckedObject(*state_, object, "ClassOf")->cls; }

bool Host::IsA(REALobject object, std::string_view className) const {
    if (!object) return false;
    for (const ClassInfo *c = ClassOf(object); c; c = c->superclass)
        if (SameName(c->name, className)) return true;
    return false;
}

bool Host::IsA(const Value &object, std::string_view className) const {
    return object.kind() == Kind::Object && IsA(object.AsObject(), className);
}

}  // namespace host
