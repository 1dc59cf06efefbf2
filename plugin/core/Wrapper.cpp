#include "core/Wrapper.h"

#include "core/ExceptionBridge.h"
#include "core/Startup.h"

#include <tkvrows/Messaging.h>

#include <unordered_map>

namespace tkv {

namespace {

// Wrapper to owned object, for every live wrapper of this plug-in's classes.
std::unordered_map<REALobject, id> &OwnedObjects() {
    static auto *owned = new std::unordered_map<REALobject, id>();  // outlives every wrapper
    return *owned;
}

}  // namespace

void RegisterWrapper(REALobject wrapper) { OwnedObjects().insert_or_assign(wrapper, nil); }

id OwnedObject(REALobject wrapper) {
    auto found = OwnedObjects().find(wrapper);
    return found == OwnedObjects().end() ? nil : found->second;
}

void StoreToolkitObject(REALobject wrapper, id retainedObject) {
    HandleOf(wrapper) = retainedObject;
    auto found = OwnedObjects().find(wrapper);
    if (found == OwnedObjects().end()) return;
    // A constructor run again on a live wrapper: what the wrapper held goes, as its destructor
    // would give it up, once the new object is in place (it may be the same object).
    id previous = found->second;
    found->second = retainedObject;
    if (previous) {
        MapRemove(wrapper, previous);
        Send<"release">(previous);
    }
}

void AdoptToolkitObject(REALobject wrapper, id retainedObject) {
    StoreToolkitObject(wrapper, retainedObject);
    MapAdd(wrapper, retainedObject);
}

void GiveBackToolkitObject(REALobject wrapper) {
    id owned = nil;
    if (auto found = OwnedObjects().find(wrapper); found != OwnedObjects().end()) {
        owned = found->second;
        OwnedObjects().erase(found);
    }
    HandleOf(wrapper) = nil;
    if (owned) {
        MapRemove(wrapper, owned);
        Send<"release">(owned);
    }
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
