// The plug-in's one exported function: declares the interface version and registers the classes
// and class extensions. Nothing starts the toolkit here.
#include "core/Registration.h"

#include "core/HostEntries.h"

namespace tkv {

void RegisterClassDefinition(REALclassDefinition *record) {
    record->dataSize = (record->dataSize + 15) / 16 * 16;
    entries::PluginRegisterClass(record);
}

}  // namespace tkv

extern "C" __attribute__((visibility("default"))) void REALPluginMain(REALResolver resolver) {
    using namespace tkv;
    entries::SetResolver(resolver);
    entries::RegisterPluginVersion(kPluginInterfaceVersion);
    for (const PluginRecord &entry : PluginRecords()) {
        if (entry.kind == PluginRecord::Class) RegisterClassDefinition(&entry.record());
        else entries::PluginRegisterClassExtension(&entry.record());
    }
}
