// Host strings in the record layout plug-ins read, and conversions between encodings via ICU.
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "DeadBlocks.h"
#include "HostState.h"

namespace host {

namespace {

// ICU converter names for the CoreFoundation encoding numbers; raw bytes read as Mac Roman.
const char *ConverterName(uint32_t encoding) {
    switch (encoding) {
    case kEncodingMacRoman: case kEncodingRaw: return "macintosh";
    case kEncodingUTF16: return "UTF-16LE";
    case kEncodingISOLatin1: return "ISO-8859-1";
    case kEncodingWindowsLatin1: return "windows-1252";
    case kEncodingASCII: return "US-ASCII";
    case kEncodingUTF8: return "UTF-8";
    case kEncodingUTF32: return "UTF-32LE";
    default: return nullptr;
    }
}

struct Converter {
    explicit Converter(const char *name) {
        UErrorCode err = U_ZERO_ERROR;
        cnv = ucnv_open(name, &err);
        if (U_FAILURE(err)) cnv = nullptr;
    }
    ~Converter() {
        if (cnv) ucnv_close(cnv);
    }
    void Strict() {
        UErrorCode err = U_ZERO_ERROR;
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    }
    UConverter *cnv = nullptr;
};

bool Decode(std::string_view bytes, uint32_t from, bool strict, std::u16string &out) {
    const char *name = ConverterName(from);
    if (!name) return false;
    Converter c(name);
    if (!c.cnv) return false;
    if (strict) c.Strict();
    out.assign(bytes.size() * 2 + 2, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(c.cnv, reinterpret_cast<UChar *>(out.data()), static_cast<int32_t>(out.size()),
                              bytes.data(), static_cast<int32_t>(bytes.size()), &err);
    if (U_FAILURE(err)) return false;
    out.resize(n);
    return true;
}

bool Encode(const std::u16string &text, uint32_t to, bool strict, std::string &out) {
    const char *name = ConverterName(to);
    if (!name) return false;
    Converter c(name);
    if (!c.cnv) return false;
    if (strict) c.Strict();
    out.assign(text.size() * 4 + 8, '\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(c.cnv, out.data(), static_cast<int32_t>(out.size()),
                                reinterpret_cast<const UChar *>(text.data()), static_cast<int32_t>(text.size()), &err);
    if (U_FAILURE(err)) return false;
    out.resize(n);
    return true;
}

std::string_view Bytes(const REALstringRecord *r) {
    return std::string_view(reinterpret_cast<const char *>(r->storage) + 1, static_cast<size_t>(r->length));
}

}  // namespace

bool ConvertBytes(std::string_view bytes, uint32_t from, uint32_t to, std::string &out) {
    if (to == kEncodingRaw) {
        out.assign(bytes);
        return true;
    }
    std::u16string text;
    return Decode(bytes, from, true, text) && Encode(text, to, true, out);
}

REALstringRecord *CheckedString(const Host::State &state, REALstring s, const char *who) {
    if (!s) throw CallError(std::string(who) + ": the string is nil");
    if (!state.liveStrings.count(s)) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p", static_cast<void *>(s));
        throw CallError(std::string(who) + ": " + buffer + " is not a live host string");
    }
    auto *r = reinterpret_cast<REALstringRecord *>(s);
    if (r->reserved != kStringMagic) throw CallError(std::string(who) + ": string record is corrupt");
    return r;
}

namespace {

// A string record, the size of its storage, and room for the storage of a short text, in one
// block of 64 bytes: the record plug-ins read comes first, so the block's address is the record's.
// A longer text's storage is a block of its own.
constexpr size_t kBlockBytes = 64;
constexpr size_t kInlineStorage = kBlockBytes - sizeof(REALstringRecord) - sizeof(size_t);
struct StringBlock {
    REALstringRecord record;
    size_t capacity;  // bytes of storage: the leading byte, the text and its zero byte fit
    unsigned char inlineStorage[kInlineStorage];

    bool StorageInline() const { return record.storage == inlineStorage; }
};
static_assert(sizeof(StringBlock) == kBlockBytes);

// Memory of records given back, kept for the next records made. A script makes and gives back a
// record on most statements that touch a string (a literal's value, a conversion's result), and a
// plug-in hands the host large texts one after another; without this each of them cost heap
// allocations, and a large text's storage a fresh mapping whose pages fault in every time (the
// C library maps each block past its threshold and unmaps it on free). What is kept is bounded: a
// few hundred record blocks, and a few large storage blocks up to a total, the oldest let go
// first; nothing is kept unless KeepDeadBlocks says so.
class KeptBlocks {
public:
    static KeptBlocks &Instance() {
        static auto *kept = new KeptBlocks;  // never destroyed: records may be given back at exit
        return *kept;
    }

    StringBlock *TakeRecordBlock() {
        if (records_.empty()) return static_cast<StringBlock *>(std::malloc(sizeof(StringBlock)));
        StringBlock *block = records_.back();
        records_.pop_back();
        ++counts_.recordBlocksTaken;
        return block;
    }
    void GiveBackRecordBlock(StringBlock *block) {
        if (records_.size() >= kKeptRecords || !KeepDeadBlocks() || !Reserve(records_)) return std::free(block);
        records_.push_back(block);
    }

    // Storage of at least `bytes`, and its size in `capacity`; nullptr when memory ran out. A kept
    // block serves when it is at most twice as large as asked.
    unsigned char *TakeStorage(size_t bytes, size_t &capacity) {
        if (bytes >= kLargeStorage) {
            for (size_t i = large_.size(); i-- > 0;) {
                if (large_[i].capacity < bytes || large_[i].capacity / 2 > bytes) continue;
                Large found = large_[i];
                large_.erase(large_.begin() + static_cast<std::ptrdiff_t>(i));
                largeBytes_ -= found.capacity;
                ++counts_.storageBlocksTaken;
                capacity = found.capacity;
                return found.storage;
            }
        }
        capacity = bytes;
        return static_cast<unsigned char *>(std::malloc(bytes));
    }
    void GiveBackStorage(unsigned char *storage, size_t capacity) {
        if (capacity < kLargeStorage || capacity > kKeptLargeBytes || !KeepDeadBlocks() || !Reserve(large_))
            return std::free(storage);
        while (large_.size() >= kKeptLarge || largeBytes_ + capacity > kKeptLargeBytes) {
            std::free(large_.front().storage);
            largeBytes_ -= large_.front().capacity;
            large_.erase(large_.begin());
        }
        large_.push_back({storage, capacity});
        largeBytes_ += capacity;
    }

    Host::KeptStringMemory Counts() const {
        Host::KeptStringMemory counts = counts_;
        counts.recordBlocks = records_.size();
        counts.storageBlocks = large_.size();
        counts.storageBytes = largeBytes_;
        return counts;
    }

private:
    static constexpr size_t kKeptRecords = 256;
    static constexpr size_t kLargeStorage = size_t(64) << 10;
    static constexpr size_t kKeptLarge = 4;
    static constexpr size_t kKeptLargeBytes = size_t(16) << 20;

    struct Large {
        unsigned char *storage;
        size_t capacity;
    };

    // Room for one more entry, made before the block is kept: giving back never throws.
    template <class List> static bool Reserve(List &list) {
        if (list.size() < list.capacity()) return true;
        try {
            list.reserve(list.size() < 8 ? 8 : list.size() * 2);
            return true;
        } catch (const std::bad_alloc &) {
            return false;
        }
    }

    std::vector<StringBlock *> records_;
    std::vector<Large> large_;  // oldest first
    size_t largeBytes_ = 0;
    Host::KeptStringMemory counts_;  // the blocks taken
};

StringBlock *BlockOf(REALstringRecord *r) { return reinterpret_cast<StringBlock *>(r); }

void GiveBack(StringBlock *block) {
    KeptBlocks &kept = KeptBlocks::Instance();
    if (!block->StorageInline()) kept.GiveBackStorage(block->record.storage, block->capacity);
    kept.GiveBackRecordBlock(block);
}

}  // namespace

REALstring MakeString(Host::State &state, std::string_view bytes, uint32_t encoding) {
    KeptBlocks &kept = KeptBlocks::Instance();
    size_t needed = bytes.size() + 2;
    StringBlock *block = kept.TakeRecordBlock();
    if (!block) throw CallError("out of memory creating a string");
    unsigned char *storage = block->inlineStorage;
    size_t capacity = kInlineStorage;
    if (needed > kInlineStorage) storage = kept.TakeStorage(needed, capacity);
    if (!storage) {
        kept.GiveBackRecordBlock(block);
        throw CallError("out of memory creating a string");
    }
    REALstringRecord *r = &block->record;
    storage[0] = 0;
    if (!bytes.empty()) std::memcpy(storage + 1, bytes.data(), bytes.size());
    state.stringCopies.bytesCopied += bytes.size();
    storage[bytes.size() + 1] = 0;
    block->capacity = capacity;
    r->refCount = 1;
    r->storage = storage;
    r->reserved = kStringMagic;
    r->length = static_cast<int32_t>(bytes.size());
    r->encoding = encoding;
    auto s = reinterpret_cast<REALstring>(r);
    try {
        state.liveStrings.insert(s);
    } catch (const std::bad_alloc &) {
        r->reserved = 0;
        GiveBack(block);
        throw CallError("out of memory creating a string");
    }
    return s;
}

void LockString(Host::State &state, REALstring s) {
    if (!s) return;
    ++CheckedString(state, s, "REALLockString")->refCount;
}

void UnlockString(Host::State &state, REALstring s) {
    if (!s) return;
    REALstringRecord *r = CheckedString(state, s, "REALUnlockString");
    if (--r->refCount > 0) return;
    state.liveStrings.erase(s);
    r->reserved = 0;
    GiveBack(BlockOf(r));
}

REALstring ConvertString(Host::State &state, REALstring s, uint32_t encoding) {
    if (!s) return nullptr;
    REALstringRecord *r = CheckedString(state, s, "REALConvertString");
    if (!ConverterName(encoding) && encoding != kEncodingRaw) {
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, "REALConvertString: encoding 0x%X is not supported", encoding);
        EntryError(state, buffer);
        return nullptr;
    }
    std::string out;
    if (!ConvertBytes(Bytes(r), r->encoding, encoding, out)) return nullptr;
    return MakeString(state, out, encoding);
}

std::string StringToUTF8(const Host::State &state, REALstring s) {
    if (!s) return "";
    REALstringRecord *r = CheckedString(state, s, "Text");
    if (r->encoding == kEncodingUTF8) return std::string(Bytes(r));
    std::u16string text;
    std::string out;
    if (Decode(Bytes(r), r->encoding, false, text) && Encode(text, kEncodingUTF8, false, out)) return out;
    return std::string(Bytes(r));  // unknown tag: the bytes as they are
}

Value Host::String(std::string_view utf8) {
    return Value::AdoptString(utf8.empty() ? nullptr : MakeString(*state_, utf8, kEncodingUTF8));
}

Value Host::BuildString(std::string_view bytes, uint32_t encoding) {
    return Value::AdoptString(bytes.empty() ? nullptr : MakeString(*state_, bytes, encoding));
}

namespace {

// The storage of an appended-to record grown to hold `needed` bytes: at least doubled, so that a
// string built by appending moves each byte a bounded number of times.
[[gnu::noinline]] void GrowStorage(Host::State &state, REALstringRecord *r, StringBlock *block, size_t needed) {
    size_t length = static_cast<size_t>(r->length);
    size_t capacity = std::max(needed, block->capacity * 2);
    unsigned char *storage = nullptr;
    if (block->StorageInline()) {
        storage = static_cast<unsigned char *>(std::malloc(capacity));
        if (storage) std::memcpy(storage, r->storage, length + 2);
    } else {
        storage = static_cast<unsigned char *>(std::realloc(r->storage, capacity));
    }
    if (!storage) throw CallError("out of memory appending to a string");
    state.stringCopies.growths += 1;
    state.stringCopies.bytesMoved += length + 2;
    r->storage = storage;
    block->capacity = capacity;
}

}  // namespace

bool Host::AppendInPlace(Value &s, const char *utf8, size_t size) {
    if (s.kind() != Kind::String) return false;
    if (size == 0) return true;
    REALstring held = s.AsString();
    if (!held) {
        s = String(std::string_view(utf8, size));
        return true;
    }
    // The Value holds a reference to the record: it is read without a search of the live records
    // unless its mark says a plug-in released it once too often.
    REALstringRecord *r = HeldRecord<REALstringRecord, &REALstringRecord::reserved, kStringMagic>(held);
    if (!r) r = CheckedString(*state_, held, "AppendInPlace");
    if (r->refCount != 1 || r->encoding != kEncodingUTF8) return false;
    StringBlock *block = BlockOf(r);
    size_t length = static_cast<size_t>(r->length), needed = length + size + 2;
    if (needed > static_cast<size_t>(INT32_MAX)) throw CallError("a string longer than 2 GB");
    if (needed > block->capacity) GrowStorage(*state_, r, block, needed);
    unsigned char *end = r->storage + 1 + length;
    if (size == 1)
        *end = static_cast<unsigned char>(*utf8);  // a character at a time, the common case
    else
        std::memcpy(end, utf8, size);
    end[size] = 0;
    r->length = static_cast<int32_t>(length + size);
    return true;
}

std::string Host::Text(REALstring s) const { return StringToUTF8(*state_, s); }

Host::KeptStringMemory Host::KeptStringMemoryCounts() const { return KeptBlocks::Instance().Counts(); }

int32_t Host::RefCount(REALstring s) const { return CheckedString(*state_, s, "RefCount")->refCount; }

void Host::LockString(REALstring s) { host::LockString(*state_, s); }
void Host::UnlockString(REALstring s) { host::UnlockString(*state_, s); }

Value String(std::string_view utf8) { return Host::Instance().String(utf8); }
std::string Text(REALstring s) { return Host::Instance().Text(s); }

}  // namespace host
