// The runtime's two-ended array (behind NSMutableArray and a view's list of subviews) against a
// deque, through long mixes of work at both ends and inside, weighted differently so that its
// block slides, grows and shrinks in every direction; and its memory against how many items it
// holds, for the uses that could make it hold memory without bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <ostream>
#include <random>
#include <string>

#include "../../platform/runtime/TwoEndedArray.h"

namespace {

using platform::rt::TwoEndedArray;

enum Operation { kPushBack, kPushFront, kPopBack, kPopFront, kInsert, kErase, kEraseIf, kOperations };

struct Mix {
    const char *name;
    int weights[kOperations];  // in the order of Operation
};

const Mix kMixes[] = {
    {"growing at the back", {6, 0, 1, 1, 1, 1, 0}},
    {"growing at the front", {0, 6, 1, 1, 1, 1, 0}},
    {"a queue, in at the back and out at the front", {5, 0, 0, 5, 0, 0, 0}},
    {"a queue, in at the front and out at the back", {0, 5, 5, 0, 0, 0, 0}},
    {"inside only, around a fixed length", {2, 0, 0, 0, 4, 4, 0}},
    {"everything, shrinking", {1, 1, 3, 3, 1, 3, 1}},
};

void PrintTo(const Mix &mix, std::ostream *out) { *out << mix.name; }

class TwoEndedArrayMix : public testing::TestWithParam<Mix> {};

TEST_P(TwoEndedArrayMix, AgreesWithADequeItemForItem) {
    const Mix &mix = GetParam();
    TwoEndedArray<int> array;
    std::deque<int> reference;
    std::mt19937 random(11);
    std::discrete_distribution<int> pick(std::begin(mix.weights), std::end(mix.weights));
    for (int step = 0; step < 60000; ++step) {
        // A shrinking mix refills now and then, so that it passes through every size.
        Operation op = step % 5000 == 0 ? kPushBack : Operation(pick(random));
        size_t count = reference.size();
        switch (op) {
        case kPushBack:
            for (int i = step % 5000 == 0 ? 3000 : 1; i > 0; --i) {
                array.push_back(step + i);
                reference.push_back(step + i);
            }
            break;
        case kPushFront:
            array.push_front(step);
            reference.push_front(step);
            break;
        case kPopBack:
            if (count == 0) break;
            array.pop_back();
            reference.pop_back();
            break;
        case kPopFront:
            if (count == 0) break;
            array.pop_front();
            reference.pop_front();
            break;
        case kInsert: {
            size_t at = random() % (count + 1);
            array.InsertAt(at, step);
            reference.insert(reference.begin() + long(at), step);
            break;
        }
        case kErase: {
            if (count == 0) break;
            size_t at = random() % count;
            array.EraseAt(at);
            reference.erase(reference.begin() + long(at));
            break;
        }
        case kEraseIf: {
            int modulus = 2 + step % 7;
            array.EraseIf([&](int item) { return item % modulus == 0; });
            std::erase_if(reference, [&](int item) { return item % modulus == 0; });
            break;
        }
        case kOperations: break;
        }
        ASSERT_EQ(array.size(), reference.size()) << "step " << step;
        ASSERT_LE(array.size(), array.capacity());
        if (!reference.empty()) {
            ASSERT_EQ(array.front(), reference.front()) << "step " << step;
            ASSERT_EQ(array.back(), reference.back()) << "step " << step;
        }
        if (step % 500 == 0) {
            ASSERT_TRUE(std::equal(array.begin(), array.end(), reference.begin(), reference.end())) << "step " << step;
            for (size_t i = 0; i < reference.size(); ++i) ASSERT_EQ(array[i], reference[i]) << "index " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Mixes, TwoEndedArrayMix, testing::ValuesIn(kMixes), [](const auto &info) {
    std::string name;
    for (const char *c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

// A queue that never holds more than a few items keeps a small block however many pass through:
// the room its front leaves behind is used again rather than the block growing.
TEST(TwoEndedArray, AQueueThroughWhichManyPassKeepsASmallBlock) {
    for (bool inAtBack : {true, false}) {
        TwoEndedArray<int> queue;
        for (int i = 0; i < 200000; ++i) {
            if (inAtBack) {
                queue.push_back(i);
                if (queue.size() > 10) queue.pop_front();
            } else {
                queue.push_front(i);
                if (queue.size() > 10) queue.pop_back();
            }
        }
        EXPECT_EQ(queue.size(), 10u);
        EXPECT_LE(queue.capacity(), 64u) << (inAtBack ? "in at the back" : "in at the front");
    }
}

// Emptied one item at a time, from either end or the middle, the array gives its block back in
// proportion; cleared, it holds nothing.
TEST(TwoEndedArray, GivesMemoryBackAsItEmpties) {
    for (int where = 0; where < 3; ++where) {
        TwoEndedArray<int> array;
        for (int i = 0; i < 100000; ++i) array.push_back(i);
        size_t full = array.capacity();
        while (array.size() > 100) {
            if (where == 0)
                array.pop_front();
            else if (where == 1)
                array.pop_back();
            else
                array.EraseAt(array.size() / 2);
        }
        EXPECT_LE(array.capacity(), 400u) << "emptied from " << where << ", full at " << full;
        array.clear();
        EXPECT_EQ(array.capacity(), 0u);
        EXPECT_TRUE(array.empty());
    }
}

}  // namespace
