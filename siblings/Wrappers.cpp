#include "Wrappers.h"

#include "HostEntries.h"

#include <tkvsdk/WrapperMap.h>

namespace siblings {

namespace {

// The retain the wrapper holds, its map entry, and both words, given up together. The entry
// goes only when it names this wrapper: another wrapper may keep the object's identity.
void GiveBackWrappedObject(REALobject self) {
    WrapperData &data = Wrapper(self);
    id held = data.ownedObject ? data.ownedObject : data.handle;
    data.handle = nil;
    data.ownedObject = nil;
    if (!held) return;
    tkvsdk::WrapperMapRemove(WrapperMap(), held, self);
    Send<"release">(held);
}

}  // namespace

void WrapperClassConstructor(REALobject) { EnsureToolkitStarted(); }

void WrapperClassDestructor(REALobject self) {
    EnsureToolkitStarted();
    RunToolkitOperation([&] { GiveBackWrappedObject(self); });
}

void StoreOwnedObject(REALobject self, id retained) {
    GiveBackWrappedObject(self);
    WrapperData &data = Wrapper(self);
    data.handle = retained;
    data.ownedObject = retained;
    tkvsdk::WrapperMapAdd(WrapperMap(), retained, self);
}

REALobject WrapObject(id object, const char *className) {
    if (!object) return nullptr;
    if (REALobject mapped = tkvsdk::WrapperMapLookUp(WrapperMap(), object)) {
        host::REALLockObject(mapped);
        return mapped;
    }
    REALobject wrapper = host::PluginNewInstance(className);
    if (!wrapper) return nullptr;
    StoreOwnedObject(wrapper, Send<"retain", id>(object));
    return wrapper;
}

}  // namespace siblings
