// How the host language finds what a name means. Names are case-insensitive in ASCII: they fold,
// hash, compare and order by one rule that asks no locale. A member of an instance or a class is
// looked up on the class's levels, most derived first: the class itself and the extension
// records applied to it, then its superclass and that one's extensions, and so on to the root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tkvhost/Host.h"

namespace host {

inline unsigned char FoldedChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

inline std::string FoldCase(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = static_cast<char>(FoldedChar(c));
    return out;
}

inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldedChar(a[i]) != FoldedChar(b[i])) return false;
    return true;
}

// Negative, zero or positive as `a` orders before, with or after `b` once both are folded.
inline int CompareFolded(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = FoldedChar(a[i]), cb = FoldedChar(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct CaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return CompareFolded(a, b) < 0; }
};
struct FoldedHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const {
        uint32_t h = 2166136261u;  // FNV-1a over the folded bytes
        for (char c : text) h = (h ^ FoldedChar(c)) * 16777619u;
        return h;
    }
};
struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return SameName(a, b); }
};

// Calls `visit(level)` on each level of `cls` in lookup order until it returns true; returns
// whether one did. `visit` may also return nothing, to see every level.
template <class Visit> bool ForEachLevel(const ClassInfo &cls, Visit &&visit) {
    auto at = [&](const ClassInfo &level) {
        if constexpr (std::is_void_v<decltype(visit(level))>) {
            visit(level);
            return false;
        } else {
            return static_cast<bool>(visit(level));
        }
    };
    for (const ClassInfo *c = &cls; c; c = c->superclass) {
        if (at(*c)) return true;
        for (const ClassInfo *extension : c->extensions)
            if (at(*extension)) return true;
    }
    return false;
}

// The levels of `cls` in lookup order.
std::vector<const ClassInfo *> Levels(const ClassInfo &cls);

// Whether `cls` is `ancestor` or inherits from it (extensions are no ancestors).
bool InheritsFrom(const ClassInfo *cls, const ClassInfo *ancestor);

}  // namespace host
