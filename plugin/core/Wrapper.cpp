#include "core/Wrapper.h"

#include "core/ExceptionBridge.h"
#include "core/Startup.h"

#include <tkvrows/Messaging.h>
#include <tkvsdk/WrapperMap.h>

#include <unordered_map>

namespace tkv {

namespace {

CFMutableDictionaryRef gWrapperMap = nullptr;

// Wrapper to owned object, for every live wrapper of this plug-in's classes.
std::unordered_map<REALobject, id> &OwnedObjects() {
    static auto *owned = new std::unordered_map<REALobject, id>();  // outlives every wrapper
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

void RegisterWrapper(REALobject wrapper) { OwnedObjects().insert_or_assign(wrapper, nil); }

id OwnedObject(REALobject wrapper) {
    auto found = OwnedObjects().find(wrapper);
    return found == OwnedObjects().end() ? nil : found->second;
}

REALobject MapLookUp(id object) { return tkvsdk::WrapperMapLookUp(gWrapperMap, object); }

void StoreToolkitObject(REALobject wrapper, id retainedObject) {
    HandleOf(wrapper) = retainedObject;
    auto found = OwnedObjects().find(wrapper);
    if (found == OwnedObjects().end()) return;
    // A constructor run again on a live wrapper: what the wrapper held goes, as its destructor
    // would give it up, once the new object is in place (it may be the same object).
    id previous = found->second;
    found->second = retainedObject;
    GiveUp(wrapper, previous);
}

void AdoptToolkitObject(REALobject wrapper, id retainedObject) {
    StoreToolkitObject(wrapper, retainedObject);
    tkvsdk::WrapperMapAdd(gWrapperMap, retainedObject, wrapper);
}

void GiveBackToolkitObject(REALobject wrapper) {
    id owned = nil;
    if (auto found = OwnedObjects().find(wrapper); found != OwnedObjects().end()) {
        owned = found->second;
        OwnedObjects().erase(found);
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
