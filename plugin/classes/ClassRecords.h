// The class records this plug-in registers, and the pieces every declaration table uses.
#pragma once

#include <tkvsdk/PluginInterface.h>

#include <span>

namespace tkv {

#define TKV_CLASS_RECORD(function) REALclassDefinition &function();
#define TKV_EXTENSION_RECORD(function) REALclassDefinition &function();
#include "classes/ClassRecords.def"

// The "Handle" property every wrapper class declares: the first instance-data word, served by
// the host as a direct field.
std::span<REALproperty> HandlePropertyTable();

// The record of a wrapper class whose class constructor starts the toolkit, whose class
// destructor gives back the wrapped object and whose one property is "Handle"; `parts` names the
// rest (its constructor, destructor and properties are these three).
REALclassDefinition MakeWrapperClassRecord(ClassRecordParts parts);

}  // namespace tkv
