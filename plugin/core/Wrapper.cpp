#include "core/Wrapper.h"

#include "core/AddressMap.h"
#include "core/ExceptionBridge.h"
#include "core/Startup.h"

#include <tkvrows/Messaging.h>
#include <tkvsdk/WrapperMap.h>


namespace tkv {

namespace {

CFMutableDictionaryRef gWrapperMap = nullptr;

// Wrapper to owned object, for every live wrapper of this plug-in's classes.
AddressMap<REALobject, id> &OwnedObjects() {
    static auto *owned = new AddressMap<REALobject, id>();  // outlives every wrapper
    return *owned;
}

// The wrapper's retain and, when it names the wrapper, the object's entry.
void GiveUp(REALobject wrapper, id owned) {
    if (!owned) return;
    tkvsdk::WrapperMapRemove(gWrapperMap, owned, wrapper);
    Send<"release">(owned);
}

}  // namespace

void AttachSharedWrapperMap() { gWrapperMap = tkvsdk::FindOrPublishWrapperMap(); }

CFMutableDictionaryRef SharedWrapperMap() { return gWrapperMap; }

// Without memory for the record the wrapper stays unregistered: it owns nothing, as a sibling
// part's wrapper does.
void RegisterWrapper(REALobject wrapper) { OwnedObjects().Put(wrapper, nil); }

id OwnedObject(REALobject wrapper) {
    id *found = OwnedObjects().Find(wrapper);
    return found ? *found : nil;
}

REALobject MapLookUp(id object) { return tkvsdk::WrapperMapLookUp(gWrapperMap, object); }

void StoreToolkitObject(REALobject wrapper, id retainedObject) {
    HandleOf(wrapper) = retainedObject;
    id *found = OwnedObjects().Find(wrapper);
    if (!found) return;
    // A constructor run again on a live wrapper: what the wrapper held goes, as its destructor
    // would give it up, once the new object is in place (it may be the same object).
    id previous = *found;
    *found = retainedObject;
    GiveUp(wrapper, previous);
}

void AdoptToolkitObject(REALobject wrapper, id retainedObject) {
    StoreToolkitObject(wrapper, retainedObject);
    tkvsdk::WrapperMapAdd(gWrapperMap, retainedObject, wrapper);
}

void GiveBackToolkitObject(REALobject wrapper) {
    id owned = nil;
    if (id *found = OwnedObjects().Find(wrapper)) {
        owned = *found;
        OwnedObjects().Remove(wrapper);
    }
    HandleOf(wrapper) = nil;
    GiveUp(wrapper, owned);
}

void StartToolkitConstructor(REALobject wrapper) {
    EnsureToolkitStarted();
    RegisterWrapper(wrapper);
}

void ReleasingDestructor(REALobject wrapper) {
    EnsureToolkitStarted();
    ToolkitGuard([&] { GiveBackToolkitObject(wrapper); });
}

}  // namespace tkv
