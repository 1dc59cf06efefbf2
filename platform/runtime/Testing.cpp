// The rest of what the runtime shows tests (TKVPlatform/Testing.h): the nil-structure poison,
// live counts, retain counts and what a class's method cache holds.
#include <TKVPlatform/Testing.h>

#include "RuntimePrivate.h"
#include "Send.h"

using namespace platform;

extern "C" {

void TKVSetNilStructPoison(BOOL enabled) { rt::gSend.nilStructPoison = enabled != NO; }
BOOL TKVNilStructPoisonIsOn(void) { return rt::gSend.nilStructPoison ? YES : NO; }

long TKVLiveObjectCount(const char *className) {
    if (!className) return 0;
    const auto &byName = rt::Live().byName;
    auto it = byName.find(className);
    return it == byName.end() ? 0 : it->second;
}

long TKVLiveObjectTotal(void) { return rt::Live().total; }

unsigned long TKVRetainCount(id object) {
    if (!object) return 0;
    if (!IsLiveObject(object)) Fatal("TKVRetainCount of %p, which is not a live object", static_cast<void *>(object));
    if (rt::IsClassObject(object)) return ~0UL;
    rt::ObjectHeader *header = rt::HeaderOf(object);
    return header->flags & rt::kImmortal ? ~0UL : header->retainCount;
}

size_t TKVMethodCacheCount(Class cls) {
    if (!cls) return 0;
    if (!rt::IsClassObject(cls)) Fatal("TKVMethodCacheCount of %p, which is not a class", static_cast<void *>(cls));
    return rt::InfoOf(cls)->cache.size();
}

}  // extern "C"
