// Host objects: 24-byte header, zeroed instance data shared by the whole class chain,
// reference counts, class constructors root-first and destructors leaf-first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "DeadBlocks.h"
#include "HostState.h"

namespace host {

namespace {

unsigned char *Data(REALobject object) { return InstanceData<unsigned char>(object); }

using Hook = void (*)(REALobject);

// Blocks of one size given back by instances that died, kept for the next instance of that size
// instead of going back to the heap (unless KeepDeadBlocks says otherwise): a script that makes
// and lets go of wrappers at a steady count (a view tree walked again and again) then costs the
// allocator nothing. A block in the list holds the next one in its first word.
class SpareBlocks {
public:
    explicit SpareBlocks(size_t size) : size_(size) {}
    // A zeroed block of the size, or nullptr when the heap has none.
    void *Take() {
        if (!first_) return std::calloc(1, size_);
        void *block = first_;
        std::memcpy(&first_, block, sizeof first_);
        --count_;
        std::memset(block, 0, size_);
        return block;
    }
    void Give(void *block) {
        if (count_ >= kKept || !KeepDeadBlocks()) return std::free(block);
        std::memcpy(block, &first_, sizeof first_);
        first_ = block;
        ++count_;
    }

private:
    // Enough for the wrappers of a large walk to come and go without the heap; a burst beyond it
    // goes back to the heap.
    static constexpr size_t kKept = 4096;
    size_t size_;
    void *first_ = nullptr;
    size_t count_ = 0;
};

// What making and destroying an instance of one class takes, worked out once per class and
// kept until a registration changes the records (a superclass registered later lengthens the
// chain): the instance data the chain shares, its hooks in the order they run, the direct
// fields that hold references, and where the class's live count and spare blocks are.
struct InstanceLayout {
    size_t generation = 0;
    std::string cannotCreate;  // why not: a superclass that is not registered
    uint32_t dataSize = 0;
    // Root first and leaf first; a level whose hook is the one that ran just before (a subclass
    // that names its superclass's own) runs it once.
    std::vector<Hook> constructors;
    std::vector<Hook> destructors;
    std::vector<const PropertyInfo *> heldFields;  // string, object and array direct fields
    int32_t *liveCount = nullptr;   // the class's entry in the live counts
    SpareBlocks *spares = nullptr;  // blocks of the header and dataSize
};

InstanceLayout MakeLayout(Host::State &state, const ClassInfo &cls) {
    InstanceLayout layout;
    layout.generation = state.records.size();
    std::vector<const ClassInfo *> chain;  // leaf first
    for (const ClassInfo *c = &cls; c; c = c->superclass) chain.push_back(c);
    for (const ClassInfo *c : chain) {
        layout.dataSize = std::max(layout.dataSize, c->dataSize);
        if (!c->superName.empty() && !c->superclass && layout.cannotCreate.empty())
            layout.cannotCreate = "cannot create " + cls.name + ": its superclass " + c->superName + " is not registered";
    }
    Hook last = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if ((*it)->constructor && (*it)->constructor != last) layout.constructors.push_back(last = (*it)->constructor);
    last = nullptr;
    for (const ClassInfo *c : chain)
        if (c->destructor && c->destructor != last) layout.destructors.push_back(last = c->destructor);
    for (const ClassInfo *c : chain)
        for (const PropertyInfo &p : c->properties)
            if (p.directField && IsReference(p.type.kind)) layout.heldFields.push_back(&p);
    layout.liveCount = &state.liveByClass[&cls];
    static auto *sparesBySize = new std::unordered_map<size_t, SpareBlocks>();  // for the process
    size_t size = kHostObjectHeaderSize + layout.dataSize;
    layout.spares = &sparesBySize->try_emplace(size, size).first->second;
    return layout;
}

// The class's layout as of the current records. A layout stays valid for the life of the
// process (one that registration makes stale is kept), so a constructor or destructor that
// registers records never pulls a list from under the loop that runs it.
const InstanceLayout &LayoutOf(Host::State &state, const ClassInfo &cls) {
    // The last few classes met answer from a small table by address before the map is asked.
    struct Recent {
        const ClassInfo *cls = nullptr;
        const InstanceLayout *layout = nullptr;
    };
    static Recent recent[16];
    Recent &slot = recent[(reinterpret_cast<uintptr_t>(&cls) >> 4) & 15];
    if (slot.cls == &cls && slot.layout->generation == state.records.size()) return *slot.layout;
    static auto *layouts = new std::unordered_map<const ClassInfo *, std::unique_ptr<InstanceLayout>>();
    static auto *retired = new std::vector<std::unique_ptr<InstanceLayout>>();  // both for the process
    std::unique_ptr<InstanceLayout> &layout = (*layouts)[&cls];
    if (!layout || layout->generation != state.records.size()) {
        if (layout) retired->push_back(std::move(layout));
        layout = std::make_unique<InstanceLayout>(MakeLayout(state, cls));
    }
    slot = {&cls, layout.get()};
    return *layout;
}

void Destroy(Host::State &state, REALobject object) {
    auto *header = reinterpret_cast<ObjectHeader *>(object);
    header->dying = 1;
    const ClassInfo &cls = *header->cls;
    const InstanceLayout &layout = LayoutOf(state, cls);
    for (Hook destructor : layout.destructors) destructor(object);
    if (header->refCount != 0) {
        EntryError(state, "an object of class " + cls.name + " was locked by its destructor and is freed regardless");
    }
    // References the host keeps in direct fields are given back after the destructors.
    for (const PropertyInfo *p : layout.heldFields) {
        void *held = nullptr;
        std::memcpy(&held, Data(object) + p->param, sizeof held);
        if (!held) continue;
        std::memset(Data(object) + p->param, 0, sizeof held);
        if (p->type.kind == Kind::String) UnlockString(state, static_cast<REALstring>(held));
        else if (p->type.kind == Kind::Object) UnlockObject(state, static_cast<REALobject>(held));
        else UnlockArray(state, static_cast<REALarray>(held));
    }
    state.liveObjects.erase(object);
    --*layout.liveCount;
    header->magic = 0xDEADDEAD;
    // A block made when the chain's data was of another size goes back to the heap.
    if (header->dataSize == layout.dataSize) layout.spares->Give(object);
    else std::free(object);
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
    const InstanceLayout &layout = LayoutOf(state, cls);
    if (!layout.cannotCreate.empty()) throw CallError(layout.cannotCreate);
    void *memory = layout.spares->Take();
    if (!memory) throw CallError("out of memory creating " + cls.name);
    auto *header = static_cast<ObjectHeader *>(memory);
    header->refCount = 1;
    header->cls = &cls;
    header->magic = kObjectMagic;
    header->dataSize = layout.dataSize;
    auto object = static_cast<REALobject>(memory);
    state.liveObjects.insert(object);
    ++*layout.liveCount;
    for (Hook constructor : layout.constructors) constructor(object);
    return object;
}

const ClassInfo *ClassForNewInstance(const Host::State &state, const char *className) {
    // Bundles name the class of a new instance with the same few texts again and again: the
    // answer for a text at the same address is kept, and checked against the class's own name
    // (names are unique without regard to case) before it is trusted.
    struct Kept {
        const char *text = nullptr;
        const ClassInfo *cls = nullptr;
        size_t generation = 0;
    };
    static Kept kept[64];
    Kept &slot = kept[(reinterpret_cast<uintptr_t>(className) >> 2) & 63];
    // The text as the class spells it is the common case, and the cheaper comparison.
    if (slot.text == className && slot.generation == state.records.size() &&
        (std::strcmp(slot.cls->name.c_str(), className) == 0 || SameName(slot.cls->name, className)))
        return slot.cls;
    auto it = state.classByName.find(std::string_view(className));
    if (it == state.classByName.end()) return nullptr;
    slot = {className, it->second, state.records.size()};
    return it->second;
}

void LockObject(Host::State &state, REALobject object) {
    if (!object) return;
    ObjectHeader *header = CheckedObject(state, object, "REALLockObject");
    ++header->refCount;
}

namespace {
void Unlock(Host::State &state, REALobject object, ObjectHeader *header) {
    if (header->refCount <= 0) {
        if (!header->dying) throw CallError("REALUnlockObject: object of class " + header->cls->name + " has no reference left");
        return;  // balanced lock/unlock inside its own destructor
    }
    if (--header->refCount == 0 && !header->dying) Destroy(state, object);
}
}  // namespace

void UnlockObject(Host::State &state, REALobject object) {
    if (!object) return;
    Unlock(state, object, CheckedObject(state, object, "REALUnlockObject"));
}

void LockHeldObject(Host::State &state, REALobject object) {
    if (ObjectHeader *header = HeldObjectHeader(object)) [[likely]]
        ++header->refCount;
    else
        LockObject(state, object);
}

void UnlockHeldObject(Host::State &state, REALobject object) {
    if (ObjectHeader *header = HeldObjectHeader(object)) [[likely]]
        Unlock(state, object, header);
    else
        UnlockObject(state, object);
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
