#include "classes/ClassRecords.h"

#include "core/Registration.h"
#include "core/Wrapper.h"

namespace tkv {

std::span<const PluginRecord> PluginRecords() {
    static const PluginRecord records[] = {
#define TKV_CLASS_RECORD(function) {PluginRecord::Class, function},
#define TKV_EXTENSION_RECORD(function) {PluginRecord::Extension, function},
#include "classes/ClassRecords.def"
    };
    return records;
}

std::span<REALproperty> HandlePropertyTable() {
    static REALproperty handle[] = {DirectFieldProperty("Handle", "Integer", 0)};
    return handle;
}

REALclassDefinition MakeWrapperClassRecord(ClassRecordParts parts) {
    parts.constructor = StartToolkitConstructor;
    parts.destructor = ReleasingDestructor;
    parts.properties = HandlePropertyTable();
    return MakeClassRecord(parts);
}

}  // namespace tkv
