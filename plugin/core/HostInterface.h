// The host's plug-in interface (sdk/) under the name the plug-in's headers have used for it.
#pragma once

#include <tkvsdk/PluginInterface.h>
