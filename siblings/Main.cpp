// The bundle's one export. Loading registers the classes and nothing else; the toolkit side
// starts when a wrapper class is first constructed or a shared method first runs.
#include "Classes.h"
#include "HostEntries.h"

namespace {

void RegisterClasses() {
    // Geometry and colour-space classes come before the classes whose declarations name them.
    for (REALclassDefinition *record :
         {&siblings::gExceptionClass, &siblings::gRectClass, &siblings::gSizeClass, &siblings::gPointClass,
          &siblings::gColorSpaceClass, &siblings::gColorClass, &siblings::gImageClass, &siblings::gScreenClass,
          &siblings::gMenuClass})
        siblings::host::PluginRegisterClass(record);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void REALPluginMain(REALResolver resolver) {
    siblings::host::SetResolver(resolver);
    siblings::host::RegisterPluginVersion(kPluginInterfaceVersion);
    RegisterClasses();
}
