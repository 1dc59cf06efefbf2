// A bundle that registers nothing: it declares its version when the host offers the entry, and
// records which entry points the resolver answered.
#include <string>

#include <tkvsdk/PluginInterface.h>

namespace {
std::string gResolved;
const char *const kNames[] = {
    "RegisterPluginVersion", "PluginRegisterClass", "PluginRegisterClassExtension", "PluginNewInstance",
    "REALLockObject", "REALUnlockObject", "REALBuildString", "REALSetStringEncoding", "REALConvertString",
    "REALLockString", "REALUnlockString", "FolderItemFromFSSpec", "REALFSSpecFromFolderItem",
    "REALFSRefFromFolderItem", "REALFolderItemFromParentFSRef", "REALGetPropValueInt", "REALSetPropValueString",
    "RuntimeRaiseException", "RuntimeArrayCreateSingleDimBoundedArray", "RuntimeArrayDirectGetInsertProc",
    "RuntimeMsgBox", "NoSuchEntryPoint",
};
}  // namespace

extern "C" __attribute__((visibility("default"))) void REALPluginMain(REALResolver resolver) {
    for (const char *name : kNames)
        if (resolver(name)) gResolved += std::string(name) + " ";
    if (auto version = reinterpret_cast<RegisterPluginVersionProc>(resolver("RegisterPluginVersion"))) version(9);
}

// The names the resolver answered at load, separated by spaces.
extern "C" __attribute__((visibility("default"))) const char *ProbeResolvedNames() { return gResolved.c_str(); }
