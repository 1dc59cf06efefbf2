// The walk along a class's levels (the folding of names is inline in the header).
#include "tkvhost/Lookup.h"

namespace host {

std::vector<const ClassInfo *> Levels(const ClassInfo &cls) {
    std::vector<const ClassInfo *> levels;
    ForEachLevel(cls, [&](const ClassInfo &level) { levels.push_back(&level); });
    return levels;
}

bool InheritsFrom(const ClassInfo *cls, const ClassInfo *ancestor) {
    for (const ClassInfo *c = cls; c; c = c->superclass)
        if (c == ancestor) return true;
    return false;
}

}  // namespace host
