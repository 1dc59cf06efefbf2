#include "core/HostEntries.h"

namespace tkv::entries {

namespace {
REALResolver gResolver = nullptr;
}  // namespace

void SetResolver(REALResolver resolver) { gResolver = resolver; }

void *Resolve(const char *entryName) { return gResolver ? gResolver(entryName) : nullptr; }

}  // namespace tkv::entries
