// The host's entry points as the plug-in calls them, entries::Name(arguments...), cached from the
// resolver REALPluginMain received (tkvsdk/HostEntryCache.h says how an unanswered entry is
// skipped and asked for again).
#pragma once

#include <tkvsdk/HostEntryCache.h>
#include <tkvsdk/PluginInterface.h>

namespace tkv::entries {

void SetResolver(REALResolver resolver);
void *Resolve(const char *entryName);

#define TKV_HOST_ENTRY TKV_CACHED_HOST_ENTRY
#include <tkvsdk/HostEntryPoints.def>

// Whether the host answers the entry point `Name` (one of the NameEntryName texts), asked of
// the resolver until it does and then kept, as the cache asks. For the few paths where a skipped
// call would break ownership or hide a failure, so that they can take another way.
template <const char *Name> bool Answers() {
    static void *slot = nullptr;
    if (!slot) slot = Resolve(Name);
    return slot != nullptr;
}

}  // namespace tkv::entries

namespace tkv {

// A reference the plug-in owns (to a host string or object, or to a CoreFoundation object),
// given back when the scope ends, whichever way it ends.
template <class T, void (*Unlock)(T)> class HostRef {
  public:
    explicit HostRef(T value = nullptr) : value_(value) {}
    HostRef(const HostRef &) = delete;
    HostRef &operator=(const HostRef &) = delete;
    ~HostRef() {
        if (value_) Unlock(value_);
    }
    T get() const { return value_; }
    // Hands the reference on (to a result) instead of giving it back.
    T release() {
        T value = value_;
        value_ = nullptr;
        return value;
    }
    explicit operator bool() const { return value_ != nullptr; }

  private:
    T value_;
};
using HostStringRef = HostRef<REALstring, entries::REALUnlockString>;
using HostObjectRef = HostRef<REALobject, entries::REALUnlockObject>;

}  // namespace tkv
