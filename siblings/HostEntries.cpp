#include "HostEntries.h"

namespace siblings::host {

namespace {
REALResolver gResolver = nullptr;
}

void SetResolver(REALResolver resolver) { gResolver = resolver; }

void *Resolve(const char *entryName) { return gResolver ? gResolver(entryName) : nullptr; }

}  // namespace siblings::host
