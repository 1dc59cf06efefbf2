// Which method answers a selector for a class: the search along the superclass chain, remembered
// per class until a method is added to that class or to one it inherits from.
#pragma once

#include "Classes.h"

namespace platform::rt {

// Searches the chain and remembers the answer; nullptr when no class of it answers.
TKV_INTERNAL Method *SearchAndCache(Class cls, SEL sel);

inline Method *LookUp(Class cls, SEL sel) {
    if (const auto *hit = InfoOf(cls)->cache.Find(sel)) return hit->value.method;
    return SearchAndCache(cls, sel);
}

// Forgets the look-ups of `cls` and of every class below it, after its method table changed.
TKV_INTERNAL void FlushMethodCaches(Class cls);

}  // namespace platform::rt
