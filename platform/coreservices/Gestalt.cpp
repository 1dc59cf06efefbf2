// Gestalt: one process-wide table of selector values, in this library so that every bundle loaded
// into the process reads and writes the same table.
#include <CoreServices/CoreServices.h>

#include <map>

namespace {

std::map<OSType, SInt32> &Table() {
    // The system's own selectors, as a 10.6 Intel Mac answers them.
    static auto *table = new std::map<OSType, SInt32>{
        {0x73797376 /* 'sysv' */, 0x1068},
        {0x73797331 /* 'sys1' */, 10},
        {0x73797332 /* 'sys2' */, 6},
        {0x73797333 /* 'sys3' */, 8},
    };
    return *table;
}

}  // namespace

extern "C" {

OSErr Gestalt(OSType selector, SInt32 *response) {
    if (!response) return paramErr;
    auto it = Table().find(selector);
    if (it == Table().end()) return gestaltUndefSelectorErr;
    *response = it->second;
    return noErr;
}

OSErr SetGestaltValue(OSType selector, SInt32 newValue) {
    Table()[selector] = newValue;
    return noErr;
}

OSErr NewGestaltValue(OSType selector, SInt32 newValue) {
    if (!Table().emplace(selector, newValue).second) return gestaltDupSelectorErr;
    return noErr;
}

OSErr DeleteGestaltValue(OSType selector) {
    return Table().erase(selector) ? noErr : gestaltUndefSelectorErr;
}

}  // extern "C"
