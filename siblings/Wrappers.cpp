#include "Wrappers.h"

#include "HostEntries.h"

namespace siblings {

namespace {

// The retain the wrapper holds, its map entry, and both words, given up together.
void GiveBackWrappedObject(WrapperData &data) {
    id held = data.ownedObject ? data.ownedObject : data.handle;
    data.handle = nil;
    data.ownedObject = nil;
    if (!held) return;
    MapRemove(held);
    Send<"release">(held);
}

}  // namespace

void WrapperClassConstructor(REALobject) { EnsureToolkitStarted(); }

void WrapperClassDestructor(REALobject self) {
    EnsureToolkitStarted();
    RunToolkitOperation([&] { GiveBackWrappedObject(Wrapper(self)); });
}

void StoreOwnedObject(REALobject self, id retained) {
    WrapperData &data = Wrapper(self);
    GiveBackWrappedObject(data);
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
