#include "Wrappers.h"

#include "HostEntries.h"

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
    if (MapLookup(held) == self) MapRemove(held);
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
    MapAdd(retained, self);
}

REALobject WrapObject(id object, const char *className) {
    if (!object) return nullptr;
    if (REALobject mapped = MapLookup(object)) {
        host::REALLockObject(mapped);
        return mapped;
    }
    REALobject wrapper = host::PluginNewInstance(className);
    if (!wrapper) return nullptr;
    StoreOwnedObject(wrapper, Send<"retain", id>(object));
    return wrapper;
}

}  // namespace siblings
