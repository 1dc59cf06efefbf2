// The records of this bundle.
#pragma once

#include <tkvsdk/PluginInterface.h>

namespace siblings {

// The records, each beside its class's functions; registered in this order.
extern REALclassDefinition gExceptionClass;
extern REALclassDefinition gRectClass;
extern REALclassDefinition gSizeClass;
extern REALclassDefinition gPointClass;
extern REALclassDefinition gColorSpaceClass;
extern REALclassDefinition gColorClass;
extern REALclassDefinition gImageClass;
extern REALclassDefinition gScreenClass;
extern REALclassDefinition gMenuClass;

}  // namespace siblings
