/* Selectors, and the type encodings of methods: each text kept once, so that equal names are the
   same pointer and a selector compares by address. */
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "RuntimePrivate.h"

namespace tkv {
namespace {

/* Text tables looked up by any string form, without making a std::string to ask. */
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

class InternTable {
public:
    /* The one lasting copy of `text`. */
    const char *Intern(std::string_view text) {
        auto it = index_.find(text);
        if (it != index_.end()) return it->second;
        storage_.emplace_back(text);
        const char *interned = storage_.back().c_str();
        index_.emplace(storage_.back(), interned);
        return interned;
    }

private:
    std::unordered_map<std::string, const char *, TextHash, std::equal_to<>> index_;
    std::deque<std::string> storage_; /* a deque never moves what it holds */
};

/* Made on first use and never destroyed, like every table a send may read. */
InternTable &Selectors() {
    static InternTable *table = new InternTable;
    return *table;
}
InternTable &Encodings() {
    static InternTable *table = new InternTable;
    return *table;
}

}  // namespace

const char *rt::InternEncoding(const char *types) { return types ? Encodings().Intern(types) : nullptr; }

}  // namespace tkv

using namespace tkv;

extern "C" {

SEL sel_registerName(const char *name) {
    return name ? reinterpret_cast<SEL>(Selectors().Intern(name)) : nullptr;
}

SEL sel_getUid(const char *name) { return sel_registerName(name); }

const char *sel_getName(SEL sel) { return sel ? reinterpret_cast<const char *>(sel) : "<null selector>"; }

const char *objc_internTypeEncoding(const char *types) { return rt::InternEncoding(types); }

}  // extern "C"
