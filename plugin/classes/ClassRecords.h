// The class records this plug-in registers, and the pieces every declaration table uses.
#pragma once

#include <tkvsdk/PluginInterface.h>

#include <span>

namespace tkv {

REALclassDefinition &UndoManagerClassRecord();
REALclassDefinition &ResponderClassRecord();
REALclassDefinition &ViewClassRecord();
REALclassDefinition &EventClassRecord();
REALclassDefinition &WindowClassRecord();
REALclassDefinition &ControlExtensionRecord();
REALclassDefinition &WindowExtensionRecord();

// The "Handle" property every wrapper class declares: the first instance-data word, served by
// the host as a direct field.
std::span<REALproperty> HandlePropertyTable();


}  // namespace tkv
