// NSResponderTKV: the instance record shared with NSViewTKV, and its lifecycle.
#include "classes/responder/Responder.h"

#include "classes/ClassRecords.h"
#include "core/ExceptionBridge.h"
#include "core/Startup.h"

#include <tkvrows/Messaging.h>

namespace tkv {

namespace {

void ResponderConstructor(REALobject self) {
    EnsureToolkitStarted();
    RegisterWrapper(self);
}

// Unlike the other classes' destructors, this one does not start the toolkit: a responder
// wrapper's class constructor has.
void ResponderDestructor(REALobject self) {
    ToolkitGuard([&] {
        GiveBackToolkitObject(self);  // removes the map entry first
        ResponderData &data = ResponderDataOf(self);
        if (id holder = data.targetHolder) {
            Send<"clearTarget">(holder);
            Send<"release">(holder);
            data.targetHolder = nil;
        }
    });
}

}  // namespace

REALclassDefinition &ResponderClassRecord() {
    static REALclassDefinition record = MakeClassRecord({
        .name = "NSResponderTKV",
        .dataSize = sizeof(ResponderData),
        .constructor = ResponderConstructor,
        .destructor = ResponderDestructor,
        .properties = HandlePropertyTable(),
        .methods = ResponderMethodTable(),
    });
    return record;
}

}  // namespace tkv
