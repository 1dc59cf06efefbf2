// A separately loaded bundle that reads and writes Gestalt values, to show that every library in
// the process shares one table.
#include <CoreServices/CoreServices.h>

extern "C" __attribute__((visibility("default"))) OSErr PeerPublish(OSType selector, SInt32 value) {
    return SetGestaltValue(selector, value);
}

extern "C" __attribute__((visibility("default"))) OSErr PeerRead(OSType selector, SInt32 *value) {
    return Gestalt(selector, value);
}
