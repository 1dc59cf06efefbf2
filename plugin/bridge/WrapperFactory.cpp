#include "bridge/WrapperFactory.h"

#include "core/HostEntries.h"
#include "core/Wrapper.h"

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace tkv {

namespace {

// Per toolkit class, the names a wrapper class may have along its chain, from the class itself
// toward the root: each named level's name plus "TKV". A class's name and superclass never
// change once it exists, so an entry never goes stale. Which of those names the host has a class
// for is asked again on every wrap, never kept: the host may register classes after the first
// wrap, and a more specific one registered then wins from the next wrap on.
const std::vector<std::string> *WrapperClassNamesOf(Class cls) {
    static auto *byClass = new std::unordered_map<Class, std::vector<std::string>>();  // for the process
    // A walk wraps objects of one class after another: the last class's entry answers first.
    static Class lastClass = nullptr;
    static const std::vector<std::string> *lastNames = nullptr;
    if (cls == lastClass) return lastNames;
    if (auto found = byClass->find(cls); found != byClass->end()) {
        lastClass = cls;
        return lastNames = &found->second;
    }
    try {
        std::vector<std::string> names;
        for (Class level = cls; level; level = SuperclassOf(level))
            if (const char *name = class_getName(level)) names.push_back(std::string(name) + "TKV");
        return &byClass->emplace(cls, std::move(names)).first->second;
    } catch (const std::bad_alloc &) {
        return nullptr;  // no memory for the names: no level can be tried
    }
}

}  // namespace

REALobject WrapKnown(id object, const char *wrapperClass) {
    if (!object) return nullptr;
    REALobject mapped = MapLookUp(object);
    // The mapped wrapper is handed out only with the reference the caller is owed; a host that
    // cannot add one gets a wrapper of its own, unmapped, as when there is no map.
    if (mapped && entries::Answers<REALLockObjectEntryName>()) {
        entries::REALLockObject(mapped);
        return mapped;
    }
    HostObjectRef wrapper(entries::PluginNewInstance(wrapperClass));
    if (!wrapper) return nullptr;
    // Entered only when the object is not mapped yet: a mapped object keeps its first wrapper.
    AdoptToolkitObject(wrapper.get(), Send<"retain", id>(object));
    return wrapper.release();
}

REALobject WrapMostDerived(id object, Class required) {
    if (!object) return nullptr;
    Class cls = Send<"class", Class>(object);
    if (!cls) return nullptr;
    const std::vector<std::string> *names = WrapperClassNamesOf(cls);
    if (!names) return nullptr;
    for (const std::string &name : *names) {
        HostObjectRef wrapper(entries::PluginNewInstance(name.c_str()));
        if (!wrapper || !Send<"isKindOfClass:", BOOL>(object, required)) continue;
        StoreToolkitObject(wrapper.get(), Send<"retain", id>(object));
        return wrapper.release();
    }
    return nullptr;
}

REALobject WrapAsView(id object) { return WrapMostDerived(object, ClassNamed<"NSView">()); }
REALobject WrapAsResponder(id object) { return WrapMostDerived(object, ClassNamed<"NSResponder">()); }

// By index over the count the array has: no enumerator object per array, and the host's insert
// function asked for once.
void FillViewArray(REALarray array, id views) {
    if (!views) return;
    NSUInteger count = Send<"count", NSUInteger>(views);
    RuntimeArrayInsertProc insert = count ? entries::RuntimeArrayDirectGetInsertProc(array) : nullptr;
    for (NSUInteger index = 0; index < count; ++index) {
        REALobject wrapper = WrapAsView(Send<"objectAtIndex:", id>(views, index));
        if (insert) insert(array, static_cast<int32_t>(index), wrapper);
        if (wrapper) entries::REALUnlockObject(wrapper);
    }
}

}  // namespace tkv
