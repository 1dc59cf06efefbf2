// The text storage of large strings that died, kept for the next large strings made. A plug-in
// hands the toolkit large texts one after another; without this, each text's storage is a block
// past the C library's mapping threshold, mapped afresh and unmapped on free, so its pages fault
// in on every conversion. What is kept is bounded: a few blocks up to a total, the oldest let go
// first, and a kept block serves only a text that fills at least half of it, so a short text
// never pins a long one's memory.
//
// When AddressSanitizer runs in the process nothing is kept: every block goes back to the heap,
// and the sanitizer's quarantine still reports a use of a string's text after the string died.
//
// Strings may be made and released on any thread, as Cocoa's immutable strings may; the list
// is guarded by a lock, taken only for texts past the threshold, where it costs nothing beside
// the text's own work.
#include <TKVPlatform/Testing.h>

#include <mutex>
#include <vector>

#include "../foundation/FoundationPrivate.h"

extern "C" void __asan_poison_memory_region(void const volatile *, size_t) __attribute__((weak));

namespace platform {
namespace {

constexpr size_t kLargeBytes = size_t(128) << 10;  // glibc's default mapping threshold
constexpr size_t kKeptBlocks = 4;
constexpr size_t kKeptBytes = size_t(16) << 20;

size_t StorageBytes(size_t units) { return (units + 1) * sizeof(char16_t); }  // with the terminator

bool KeepsStorage() {
    static const bool keep = &__asan_poison_memory_region == nullptr;
    return keep;
}

class KeptTexts {
public:
    static KeptTexts &Instance() {
        static auto *kept = new KeptTexts;  // never destroyed: strings may die at exit
        return *kept;
    }

    void Take(std::u16string &out, size_t units) {
        std::lock_guard<std::mutex> hold(lock_);
        for (size_t i = blocks_.size(); i-- > 0;) {
            size_t capacity = blocks_[i].capacity();
            if (capacity < units || capacity / 2 > units) continue;
            out.swap(blocks_[i]);
            out.clear();  // room only: nothing of the text that died shows through
            bytes_ -= StorageBytes(capacity);
            // What `out` held (short, or none) is freed as it leaves.
            blocks_.erase(blocks_.begin() + std::ptrdiff_t(i));
            ++taken_;
            return;
        }
    }

    void GiveBack(std::u16string &text) {
        size_t bytes = StorageBytes(text.capacity());
        if (bytes > kKeptBytes) return;
        std::lock_guard<std::mutex> hold(lock_);
        while (blocks_.size() >= kKeptBlocks || bytes_ + bytes > kKeptBytes) {
            bytes_ -= StorageBytes(blocks_.front().capacity());
            blocks_.erase(blocks_.begin());
        }
        blocks_.push_back(std::move(text));
        bytes_ += bytes;
    }

    void LetGo() {
        std::lock_guard<std::mutex> hold(lock_);
        blocks_.clear();
        bytes_ = 0;
    }

    TKVKeptStringStorage Counts() {
        std::lock_guard<std::mutex> hold(lock_);
        return {blocks_.size(), bytes_, taken_};
    }

private:
    // Room for every block is made once, so giving back never allocates and never throws.
    KeptTexts() { blocks_.reserve(kKeptBlocks); }

    std::mutex lock_;
    std::vector<std::u16string> blocks_;  // oldest first
    size_t bytes_ = 0;
    size_t taken_ = 0;
};

}  // namespace

void ReserveTextStorage(std::u16string &out, size_t units) {
    if (StorageBytes(units) < kLargeBytes || out.capacity() >= units || !KeepsStorage()) return;
    KeptTexts::Instance().Take(out, units);
}

void GiveBackTextStorage(std::u16string &text) noexcept {
    if (StorageBytes(text.capacity()) < kLargeBytes || !KeepsStorage()) return;
    KeptTexts::Instance().GiveBack(text);
}

}  // namespace platform

extern "C" {

TKVKeptStringStorage TKVKeptStringStorageCounts(void) { return platform::KeptTexts::Instance().Counts(); }

void TKVLetGoOfKeptStringStorage(void) { platform::KeptTexts::Instance().LetGo(); }

}
