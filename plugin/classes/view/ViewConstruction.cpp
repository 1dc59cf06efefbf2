// NSViewTKV: construction and adoption of toolkit views.
#include "bridge/Geometry.h"
#include "classes/responder/Responder.h"
#include "classes/view/View.h"
#include "core/ExceptionBridge.h"
#include "core/Startup.h"

#include <tkvrows/Messaging.h>

namespace tkv::view {

namespace {

// Script subclasses learn through the callback that their wrapper now holds its view.
void CallConstructedCallback(REALobject self) {
    if (auto callback = ResponderDataOf(self).constructedCallback) callback(self);
}

}  // namespace

void NSViewClassMarker(REALobject) {}

// The reference from alloc and the initializer is the wrapper's; a nil view is stored as nil.
void ConstructWithFrame(REALobject self, double left, double top, double width, double height) {
    EnsureToolkitStarted();
    ToolkitGuard([&] {
        id view = Send<"initWithFrame:", id>(Send<"alloc", id>(ClassNamed<"NSView">()),
                                             RectFromDoubles(left, top, width, height));
        AdoptToolkitObject(self, view);
        CallConstructedCallback(self);
    });
}

void ConstructDefault(REALobject self) { ConstructWithFrame(self, 0, 0, 100, 100); }

// Adopts whatever object the address names (nothing checks that it is a view); 0 adopts nil and
// still tells the callback.
void ConstructFromHandle(REALobject self, int32_t handle) {
    EnsureToolkitStarted();
    ToolkitGuard([&] {
        id object = reinterpret_cast<id>(static_cast<uintptr_t>(static_cast<uint32_t>(handle)));
        AdoptToolkitObject(self, Send<"retain", id>(object));
        CallConstructedCallback(self);
    });
}

}  // namespace tkv::view
