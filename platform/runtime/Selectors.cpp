// Selectors, and the type encodings of methods: each text kept once, so that equal names are the
// same pointer and a selector compares by address.
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "RuntimePrivate.h"
#include "Send.h"

namespace platform {
namespace {

// Text tables looked up by any string form, without making a std::string to ask.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

class InternTable {
public:
    // The one lasting copy of `text`.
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
    std::deque<std::string> storage_;  // a deque never moves what it holds
};

// Made on first use and never destroyed, like every table a send may read.
InternTable &Selectors() {
    static InternTable *table = new InternTable;
    return *table;
}

// Type encodings, each kept once in a record that begins with what a message to nil sent with
// it leaves in the result, so that such a message reads that instead of parsing the text. The
// records lie in blocks that are never freed; which blocks they are tells interned text from any
// other.
class EncodingTable {
public:
    const char *Intern(std::string_view text) {
        auto it = index_.find(text);
        if (it != index_.end()) return it->second;
        size_t need = (sizeof(rt::NilResult) + text.size() + 1 + 3) & ~size_t(3);
        if (blocks_.empty() || used_ + need > kBlockSize) {
            blocks_.push_back(new char[need > kBlockSize ? need : kBlockSize]);
            used_ = 0;
        }
        char *record = blocks_.back() + used_;
        used_ += need;
        char *interned = record + sizeof(rt::NilResult);
        text.copy(interned, text.size());
        interned[text.size()] = '\0';
        rt::NilResult answer = rt::NilResultOf(interned);
        std::memcpy(record, &answer, sizeof answer);
        index_.emplace(std::string(text), interned);
        return interned;
    }

    bool Holds(const char *text) const {
        for (const char *block : blocks_)
            if (text >= block && text < block + kBlockSize) return true;
        return false;
    }

private:
    static constexpr size_t kBlockSize = 16384;
    std::unordered_map<std::string, const char *, TextHash, std::equal_to<>> index_;
    std::vector<char *> blocks_;
    size_t used_ = 0;
};

EncodingTable &Encodings() {
    static EncodingTable *table = new EncodingTable;
    return *table;
}

}  // namespace

const char *rt::InternEncoding(const char *types) { return types ? Encodings().Intern(types) : nullptr; }

bool rt::InternedNilResult(const char *types, NilResult &out) {
    if (!types || !Encodings().Holds(types)) return false;
    std::memcpy(&out, types - sizeof(NilResult), sizeof out);
    return true;
}

}  // namespace platform

using namespace platform;

extern "C" {

SEL sel_registerName(const char *name) {
    return name ? reinterpret_cast<SEL>(Selectors().Intern(name)) : nullptr;
}

SEL sel_getUid(const char *name) { return sel_registerName(name); }

const char *sel_getName(SEL sel) { return sel ? reinterpret_cast<const char *>(sel) : "<null selector>"; }

const char *objc_internTypeEncoding(const char *types) { return rt::InternEncoding(types); }

}  // extern "C"
