// A bundle's cache of the host's entry points. Each entry is asked of the bundle's resolver on
// first use and kept once the host answers; an entry the host does not answer is skipped (the
// call yields the zero of its result) and asked for again on the next call.
//
// A bundle expands the list inside a namespace of its own that declares its resolver,
// `void *Resolve(const char *entryName)`:
//
//   #define TKV_HOST_ENTRY TKV_CACHED_HOST_ENTRY
//   #include <tkvsdk/HostEntryPoints.def>
//
// and then calls host::PluginNewInstance("...") and the like.
#pragma once

#include "tkvsdk/PluginInterface.h"

template <void *(*Resolve)(const char *), const char *Name, class Proc> struct CachedHostEntry;

template <void *(*Resolve)(const char *), const char *Name, class Result, class... Parameters>
struct CachedHostEntry<Resolve, Name, Result (*)(Parameters...)> {
    static Result Call(Parameters... arguments) {
        static Result (*slot)(Parameters...) = nullptr;
        if (!slot) slot = reinterpret_cast<Result (*)(Parameters...)>(Resolve(Name));
        if (!slot) return Result();
        return slot(arguments...);
    }
};

// One row of the list as the cached entry `name`, resolved through the `Resolve` of the
// namespace it is expanded in.
#define TKV_CACHED_HOST_ENTRY(name, result, parameters) \
    inline constexpr auto &name = CachedHostEntry<Resolve, name##EntryName, name##Proc>::Call;
