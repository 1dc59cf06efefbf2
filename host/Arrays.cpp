// Host arrays: single-dimension arrays whose elements are Values (object and string elements hold
// one reference each).
#include <cstdio>

#include "DeadBlocks.h"
#include "HostState.h"

namespace host {

namespace {

// Records of dead arrays, kept whole with the storage their elements had, for the next arrays
// made: a script that makes and lets go of arrays at a steady count (a getter's answer read in
// a loop) then costs the allocator nothing, neither for the record nor for the growth of its
// storage. A kept record is out of the live set and carries no magic, so every entry still
// refuses it. It is not poisoned for AddressSanitizer: its storage is reachable only through it,
// and LeakSanitizer does not look into poisoned memory for the pointers that keep a block.
class SpareArrays {
public:
    ArrayRecord *Take() {
        if (kept_.empty()) return new ArrayRecord();
        ArrayRecord *r = kept_.back();
        kept_.pop_back();
        r->magic = kArrayMagic;
        r->refCount = 1;
        return r;
    }
    // `r` is empty; its storage stays only when it is of a size a loop commonly rebuilds.
    void Give(ArrayRecord *r) {
        if (kept_.size() >= kKept || !KeepDeadBlocks()) return delete r;
        if (r->elements.capacity() > kLargestKeptStorage) std::vector<Value>().swap(r->elements);
        kept_.push_back(r);
    }

private:
    static constexpr size_t kKept = 1024;
    static constexpr size_t kLargestKeptStorage = 4096;
    std::vector<ArrayRecord *> kept_;
};

SpareArrays &TheSpareArrays() {
    static auto *spares = new SpareArrays;  // for the process
    return *spares;
}

}  // namespace

ArrayRecord *CheckedArray(const Host::State &state, REALarray a, const char *who) {
    if (!a) throw CallError(std::string(who) + ": the array is nil");
    if (!state.liveArrays.count(a)) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p", static_cast<void *>(a));
        throw CallError(std::string(who) + ": " + buffer + " is not a live host array");
    }
    auto *r = reinterpret_cast<ArrayRecord *>(a);
    if (r->magic != kArrayMagic) throw CallError(std::string(who) + ": array record is corrupt");
    return r;
}

REALarray MakeArray(Host::State &state, Kind element, std::string_view elementClass) {
    ArrayRecord *r = TheSpareArrays().Take();
    r->element = element;
    r->elementClass.assign(elementClass);
    auto a = reinterpret_cast<REALarray>(r);
    state.liveArrays.insert(a);
    return a;
}

void LockArray(Host::State &state, REALarray a) {
    if (!a) return;
    ++CheckedArray(state, a, "LockArray")->refCount;
}

void UnlockArray(Host::State &state, REALarray a) {
    if (!a) return;
    ArrayRecord *r = CheckedArray(state, a, "UnlockArray");
    if (--r->refCount > 0) return;
    state.liveArrays.erase(a);
    r->magic = 0;
    // The elements go while the record is neither live nor kept: their destructors may let go
    // of other arrays.
    std::vector<Value> elements = std::move(r->elements);
    elements.clear();
    r->elements = std::move(elements);
    TheSpareArrays().Give(r);
}

void InsertIntoArray(Host::State &state, REALarray a, int32_t index, Value element) {
    ArrayRecord *r = CheckedArray(state, a, "RuntimeArrayInsert");
    if (index < 0 || index > static_cast<int32_t>(r->elements.size()))
        throw CallError("RuntimeArrayInsert: index " + std::to_string(index) + " is outside 0 to " +
                        std::to_string(r->elements.size()));
    if (element.kind() == Kind::Nil && r->element == Kind::String) element = Value::AdoptString(nullptr);
    if (element.kind() != Kind::Nil && element.kind() != r->element)
        throw CallError(std::string("RuntimeArrayInsert: a ") + KindName(element.kind()) + " cannot go into an array of " +
                        KindName(r->element));
    r->elements.insert(r->elements.begin() + index, std::move(element));
}

Value Host::NewArray(Kind element, std::string_view elementClass) {
    return Value::AdoptArray(MakeArray(*state_, element, elementClass));
}

int32_t Host::ArrayCount(REALarray array) const {
    return static_cast<int32_t>(CheckedArray(*state_, array, "ArrayCount")->elements.size());
}

int32_t Host::ArrayUBound(REALarray array) const { return ArrayCount(array) - 1; }

Value Host::ArrayElement(REALarray array, int32_t index) const {
    ArrayRecord *r = CheckedArray(*state_, array, "ArrayElement");
    if (index < 0 || index >= static_cast<int32_t>(r->elements.size()))
        throw CallError("array index " + std::to_string(index) + " is outside 0 to " +
                        std::to_string(static_cast<int32_t>(r->elements.size()) - 1));
    return r->elements[index];
}

void Host::ArrayAppend(REALarray array, const Value &element) {
    InsertIntoArray(*state_, array, ArrayCount(array), element);
}

// A held array is live while its Value holds it: the record is read without the search.
namespace {
ArrayRecord &Held(const Value &array) {
    auto *r = reinterpret_cast<ArrayRecord *>(array.AsArray());
    if (!r) throw CallError("the array is nil");
    return *r;
}
}  // namespace

const Value *Host::HeldArrayElement(const Value &array, int32_t index) const {
    ArrayRecord &r = Held(array);
    if (index < 0 || static_cast<size_t>(index) >= r.elements.size()) return nullptr;
    return &r.elements[static_cast<size_t>(index)];
}

int32_t Host::HeldArrayUBound(const Value &array) const { return static_cast<int32_t>(Held(array).elements.size()) - 1; }

Kind Host::HeldArrayElementKind(const Value &array) const { return Held(array).element; }

void Host::HeldArrayAppend(const Value &array, Value element) {
    ArrayRecord &r = Held(array);
    if (element.kind() == r.element) {
        r.elements.push_back(std::move(element));
        return;
    }
    InsertIntoArray(*state_, array.AsArray(), static_cast<int32_t>(r.elements.size()), std::move(element));
}

Kind Host::ArrayElementKind(REALarray array) const { return CheckedArray(*state_, array, "ArrayElementKind")->element; }

TypeRef Host::ArrayElementType(REALarray array) const {
    const ArrayRecord *r = CheckedArray(*state_, array, "ArrayElementType");
    TypeRef type;
    type.kind = r->element;
    type.className = r->elementClass;
    type.text = r->element == Kind::Object ? (r->elementClass.empty() ? "Variant" : r->elementClass) : KindName(r->element);
    return type;
}

}  // namespace host
