// Registration of the plug-in's records. Core knows the records only as the class groups above it
// hand them over: PluginRecords() is defined with the classes (classes/ClassRecords.cpp).
#pragma once

#include <tkvsdk/PluginInterface.h>

#include <span>

namespace tkv {

// One record as REALPluginMain registers it: a class of the plug-in's own, or an extension of a
// host class.
struct PluginRecord {
    enum Kind { Class, Extension } kind;
    REALclassDefinition &(*record)();
};

// Every record of the plug-in, in registration order.
std::span<const PluginRecord> PluginRecords();

// Rounds the record's data size up to a multiple of 16, writes it back and registers the class.
void RegisterClassDefinition(REALclassDefinition *record);

}  // namespace tkv
