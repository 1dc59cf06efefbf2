#include "bridge/WrapperFactory.h"

#include "core/HostEntries.h"
#include "core/Startup.h"
#include "core/Wrapper.h"

#include <cstdlib>
#include <cstring>

namespace tkv {

namespace {

// A new instance of the class named after `level` plus "TKV", or nil.
REALobject NewInstanceForLevel(Class level) {
    const char *name = class_getName(level);
    if (!name) return nullptr;
    size_t size = std::strlen(name) + 20;
    char *buffer = static_cast<char *>(std::calloc(size, 1));
    if (!buffer) return nullptr;
    std::strcpy(buffer, name);
    std::strcat(buffer, "TKV");
    REALobject wrapper = entries::PluginNewInstance(buffer);
    std::free(buffer);
    return wrapper;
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
    StoreToolkitObject(wrapper.get(), Send<"retain", id>(object));
    if (!mapped) MapAdd(wrapper.get(), object);
    return wrapper.release();
}

REALobject WrapMostDerived(id object, Class required) {
    if (!object) return nullptr;
    for (Class level = Send<"class", Class>(object); level; level = SuperclassOf(level)) {
        HostObjectRef wrapper(NewInstanceForLevel(level));
        if (!wrapper || !Send<"isKindOfClass:", BOOL>(object, required)) continue;
        StoreToolkitObject(wrapper.get(), Send<"retain", id>(object));
        return wrapper.release();
    }
    return nullptr;
}

REALobject WrapAsView(id object) { return WrapMostDerived(object, ClassNamed<"NSView">()); }
REALobject WrapAsResponder(id object) { return WrapMostDerived(object, ClassNamed<"NSResponder">()); }

void FillViewArray(REALarray array, id views) {
    if (!views) return;
    id enumerator = Send<"objectEnumerator", id>(views);
    int32_t index = 0;
    while (id view = Send<"nextObject", id>(enumerator)) {
        REALobject wrapper = WrapAsView(view);
        if (RuntimeArrayInsertProc insert = entries::RuntimeArrayDirectGetInsertProc(array))
            insert(array, index, wrapper);
        ++index;
        if (wrapper) entries::REALUnlockObject(wrapper);
    }
}

}  // namespace tkv
