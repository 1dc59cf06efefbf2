// A contiguous array of plain values that is cheap at both ends: the items sit in one block with
// free room kept before them as well as after, so adding or removing at either end costs the same
// however long the array is, an insertion or removal inside moves only the shorter side, and
// reading an item by its index is one add, as in a vector. (A deque serves both ends too, but
// each index goes through its map of blocks, which at tens of thousands of items costs a
// second cache line per read.)
//
// When an end runs out of room the items slide toward the other end if at least as much room as
// they fill lies there, else the block doubles, the new room going to the end that ran out; once
// three quarters of the block are empty it halves, so an array emptied one item at a time gives
// its memory back. Every operation is O(1) amortised at the ends.
//
// Items are trivially copyable (pointers); the array owns none of what they point to. Running out
// of memory throws std::bad_alloc and leaves the array as it was; a length beyond what the block
// can address throws std::length_error.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace platform::rt {

template <class T> class TwoEndedArray {
    static_assert(std::is_trivially_copyable_v<T>, "items move as bytes");

public:
    TwoEndedArray() = default;
    TwoEndedArray(const TwoEndedArray &) = delete;
    TwoEndedArray &operator=(const TwoEndedArray &) = delete;
    TwoEndedArray(TwoEndedArray &&other) noexcept { swap(other); }
    TwoEndedArray &operator=(TwoEndedArray &&other) noexcept {
        TwoEndedArray gone(std::move(other));
        swap(gone);
        return *this;
    }
    ~TwoEndedArray() { std::free(block_); }

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Free room before and after the items plus the items themselves.
    size_t capacity() const { return capacity_; }

    T *begin() { return block_ + head_; }
    T *end() { return block_ + head_ + count_; }
    const T *begin() const { return block_ + head_; }
    const T *end() const { return block_ + head_ + count_; }
    // Unchecked, as a vector's: the caller keeps `index` below size().
    T &operator[](size_t index) { return block_[head_ + index]; }
    const T &operator[](size_t index) const { return block_[head_ + index]; }
    T &front() { return block_[head_]; }
    T &back() { return block_[head_ + count_ - 1]; }

    void push_back(T item) {
        if (head_ + count_ == capacity_) MakeRoom(false);
        block_[head_ + count_++] = item;
    }
    void push_front(T item) {
        if (head_ == 0) MakeRoom(true);
        block_[--head_] = item;
        ++count_;
    }
    void pop_back() {
        --count_;
        ShrinkIfSparse();
    }
    void pop_front() {
        ++head_;
        --count_;
        ShrinkIfSparse();
    }

    // Puts `item` before the one at `index` (at most size()), moving the shorter side.
    void InsertAt(size_t index, T item) {
        if (index < count_ / 2) {
            if (head_ == 0) MakeRoom(true);
            std::memmove(block_ + head_ - 1, block_ + head_, index * sizeof(T));
            --head_;
        } else {
            if (head_ + count_ == capacity_) MakeRoom(false);
            std::memmove(block_ + head_ + index + 1, block_ + head_ + index, (count_ - index) * sizeof(T));
        }
        ++count_;
        block_[head_ + index] = item;
    }

    // Removes the item at `index` (below size()), moving the shorter side.
    void EraseAt(size_t index) {
        if (index < count_ / 2) {
            std::memmove(block_ + head_ + 1, block_ + head_, index * sizeof(T));
            ++head_;
        } else {
            std::memmove(block_ + head_ + index, block_ + head_ + index + 1, (count_ - index - 1) * sizeof(T));
        }
        --count_;
        ShrinkIfSparse();
    }

    // Removes every item `remove` answers true for, keeping the others in order. The items are
    // moved while `remove` runs: it must neither throw nor touch this array.
    template <class Predicate> void EraseIf(Predicate remove) {
        T *kept = begin();
        for (T *item = begin(); item != end(); ++item)
            if (!remove(*item)) *kept++ = *item;
        count_ = size_t(kept - begin());
        ShrinkIfSparse();
    }

    void clear() {
        TwoEndedArray gone;
        swap(gone);
    }
    void swap(TwoEndedArray &other) noexcept {
        std::swap(block_, other.block_);
        std::swap(capacity_, other.capacity_);
        std::swap(head_, other.head_);
        std::swap(count_, other.count_);
    }

private:
    static constexpr size_t kSmallest = 8;
    static constexpr size_t kLargest = size_t(-1) / 2 / sizeof(T);

    // Room for one more item at the front (`atFront`) or at the back.
    void MakeRoom(bool atFront) {
        size_t otherRoom = atFront ? capacity_ - head_ - count_ : head_;
        if (count_ > 0 && otherRoom >= count_) {
            // Half the other end's room comes over: the next slide is at least half as many
            // additions away as there are items.
            size_t newHead = atFront ? head_ + (otherRoom + 1) / 2 : head_ / 2;
            std::memmove(block_ + newHead, block_ + head_, count_ * sizeof(T));
            head_ = newHead;
            return;
        }
        if (capacity_ >= kLargest) throw std::length_error("TwoEndedArray is as long as it can be");
        size_t capacity = capacity_ < kSmallest ? kSmallest : capacity_ * 2;
        size_t added = capacity - capacity_;
        Move(capacity, atFront ? head_ + added : head_);
    }

    // Once three quarters are empty, half the block goes: what is left keeps room at both ends.
    void ShrinkIfSparse() {
        if (capacity_ <= kSmallest || count_ * 4 >= capacity_) return;
        size_t capacity = capacity_ / 2;
        try {
            Move(capacity, (capacity - count_) / 2);
        } catch (const std::bad_alloc &) {
            // Keeping the larger block loses nothing but memory.
        }
    }

    // The items into a new block of `capacity`, starting at `head`.
    void Move(size_t capacity, size_t head) {
        T *block = static_cast<T *>(std::malloc(capacity * sizeof(T)));
        if (!block) throw std::bad_alloc();
        if (count_) std::memcpy(block + head, block_ + head_, count_ * sizeof(T));
        std::free(block_);
        block_ = block;
        capacity_ = capacity;
        head_ = head;
    }

    T *block_ = nullptr;
    size_t capacity_ = 0;
    size_t head_ = 0;  // the free room before the first item
    size_t count_ = 0;
};

}  // namespace platform::rt
