// Member resolution: what one name means on one class, found once along the class's levels and
// kept per class until registration changes the tables; the overload a call's arguments choose;
// and the call site's cache of the member it met last. Private to the TKVHost library.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FfiCall.h"
#include "TypedCalls.h"

namespace host {

// What one name means on one class, for every way of using it.
struct Member {
    // Reading: the nearest level's property, or else its getter method.
    const PropertyInfo *readProperty = nullptr;
    const MethodInfo *readMethod = nullptr;
    PreparedMethod readPrepared;
    CallShape *readShape = nullptr;
    // Assigning: the nearest level's property, or else its parameterless getter (with its setter).
    const PropertyInfo *writeProperty = nullptr;
    const MethodInfo *writeMethod = nullptr;
    CallShape *writeShape = nullptr;
    const ClassInfo *writeClass = nullptr;  // the class an object-typed value must be
    // Calling: the overloads, and whether a property of the name exists (read when called bare).
    std::vector<PreparedMethod> overloads;
    bool isProperty = false;
    // Through the class: constants, shared getters and setters, shared overloads, constructors.
    const ConstantInfo *constant = nullptr;          // a constant found before any shared getter
    const ConstantInfo *constantOnly = nullptr;      // the nearest constant, for Constant()
    const MethodInfo *sharedReadMethod = nullptr;
    PreparedMethod sharedReadPrepared;
    const MethodInfo *sharedWriteMethod = nullptr;
    CallShape *sharedWriteShape = nullptr;
    const ClassInfo *sharedWriteClass = nullptr;
    std::vector<PreparedMethod> sharedOverloads;
    std::vector<PreparedMethod> constructors;        // the nearest level that declares any
    // The read and the assignment by a typed call of the entry, where one serves (TypedCalls.h).
    TypedRead typedRead = nullptr;
    TypedWrite typedWrite = nullptr;
};

// The member `name` of `cls`, resolved on first use. A member stays valid for the life of the
// process: tables that registration retires are kept, since a running call may hold one.
const Member &MemberOf(const Host::State &state, const ClassInfo &cls, std::string_view name);

// Changes whenever a class or an extension is registered, which can change what any name means.
inline size_t Generation(const Host::State &state) { return state.records.size(); }

// The member a call site names on the receiver's class: what the site kept for the class when
// nothing was registered since, else resolved now. Either way the class is then kept first, so
// that the classes kept are the last few met, and the one met longest ago is let go.
template <class SiteCache>
[[gnu::noinline]] const Member &SiteMemberAmongOthers(const Host::State &state, std::string_view name,
                                                      const ClassInfo &cls, SiteCache &cache) {
    // A member of a retired table stays valid; the generation says whether it still applies.
    if (cache.generation == Generation(state)) {
        for (size_t i = 1; i < SiteCache::kClasses; ++i) {
            if (cache.entries[i].cls != &cls) continue;
            auto found = cache.entries[i];
            for (; i > 0; --i) cache.entries[i] = cache.entries[i - 1];
            cache.entries[0] = found;
            return *static_cast<const Member *>(found.member);
        }
    } else {
        cache = SiteCache();
        cache.generation = Generation(state);
    }
    const Member &member = MemberOf(state, cls, name);
    for (size_t i = SiteCache::kClasses - 1; i > 0; --i) cache.entries[i] = cache.entries[i - 1];
    cache.entries[0] = {&cls, &member};
    return member;
}
template <class SiteCache>
inline const Member &SiteMember(const Host::State &state, std::string_view name, const ClassInfo &cls,
                                SiteCache &cache) {
    if (cache.entries[0].cls == &cls && cache.generation == Generation(state))
        return *static_cast<const Member *>(cache.entries[0].member);
    return SiteMemberAmongOthers(state, name, cls, cache);
}

// How a call is named in messages: "Class.member".
struct CallName {
    const std::string &className;
    std::string_view member;
    std::string Text() const { return className + "." + std::string(member); }
};

// The overload the arguments choose: the lowest sum of fit ranks wins; a tie is ambiguous.
// `argumentsAs`: for each argument (or none), the class the program declared an object as
// (ValueFit's `declaredAs`). CallError when none fits.
const PreparedMethod &Choose(const std::vector<PreparedMethod> &candidates, Arguments args, const CallName &what,
                             ArgumentClasses argumentsAs = {});

// "(Integer 5, String \"a\")", and the declarations of candidates, one a line, for messages.
std::string DescribeArgs(std::span<const Value> args);
std::string ListDeclarations(const std::vector<PreparedMethod> &candidates);
std::string ListDeclarations(const std::vector<const MethodInfo *> &candidates);

}  // namespace host
