// The kit's one setup block: classes are defined superclasses first.
#include "AppKitObjects.h"

TKV_PLATFORM_SETUP(platform::Layer::AppKit, DefineAppKit) {
    appkit::DefineResponderClasses();
    appkit::AddKeyBindingMethods(appkit::ResponderClass());
    appkit::DefineViewClass();
    appkit::DefineTextClasses();
    appkit::DefineWindowClass();
    appkit::DefineEventClass();
    appkit::DefineEventDispatch();
    appkit::DefineUndoManagerClass();
    appkit::DefineGraphicsClasses();
    appkit::DefineDrawing();
    appkit::DefineNotificationNames();
}
