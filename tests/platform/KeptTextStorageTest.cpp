// The storage of large strings that died serves the next large strings: a released string's
// text is kept within the bounds (a few blocks, a total, nothing small, nothing huge, the oldest
// let go first), a new string reuses a kept block only when its text fills at least half of it,
// and a string made in a reused block holds exactly its own text. Under AddressSanitizer nothing
// is kept, so the sanitizer still sees every use of a dead string's text.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeeps = false;
#else
constexpr bool kKeeps = true;
#endif

constexpr size_t Ki = 1024;

std::u16string Units(CFStringRef s) {
    std::u16string out(size_t(CFStringGetLength(s)), u'\0');
    CFStringGetCharacters(s, CFRange{0, CFIndex(out.size())}, reinterpret_cast<UniChar *>(out.data()));
    return out;
}

// A string of `units` copies of `c` made from UTF-8, the way a plug-in hands over host text.
CFStringRef MadeFromUTF8(size_t units, char c) {
    std::string bytes(units, c);
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), CFIndex(units),
                                   kCFStringEncodingUTF8, false);
}

// Makes strings of the lengths given, all alive at once (so none takes another's block), then
// releases them in that order, leaving their storage to be kept.
void Release(std::initializer_list<size_t> lengths) {
    std::vector<CFStringRef> made;
    for (size_t units : lengths) made.push_back(MadeFromUTF8(units, 'x'));
    for (CFStringRef s : made) CFRelease(s);
}
void Release(size_t units) { Release({units}); }

class KeptTextStorageTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        TKVLetGoOfKeptStringStorage();
    }
    void TearDown() override {
        TKVLetGoOfKeptStringStorage();
        PlatformTest::TearDown();
    }
    static size_t Blocks() { return TKVKeptStringStorageCounts().blocks; }
    static size_t Bytes() { return TKVKeptStringStorageCounts().bytes; }
    static size_t Taken() { return TKVKeptStringStorageCounts().taken; }
};

// Every way of making a string from outside text, each into a block a longer string left.
struct MakeCase {
    const char *name;
    CFStringRef (*make)(const std::u16string &text);
};

const MakeCase kMakers[] = {
    {"bytes in UTF-8",
     [](const std::u16string &text) {
         std::string bytes(text.begin(), text.end());  // the texts are ASCII
         return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), CFIndex(bytes.size()),
                                        kCFStringEncodingUTF8, false);
     }},
    {"bytes through a converter",
     [](const std::u16string &text) {
         std::string bytes(text.begin(), text.end());
         return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), CFIndex(bytes.size()),
                                        kCFStringEncodingISOLatin1, false);
     }},
    {"a C string",
     [](const std::u16string &text) {
         std::string bytes(text.begin(), text.end());
         return CFStringCreateWithCString(nullptr, bytes.c_str(), kCFStringEncodingUTF8);
     }},
    {"UTF-16 units",
     [](const std::u16string &text) {
         return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(text.data()),
                                             CFIndex(text.size()));
     }},
    {"-[NSString initWithUTF8String:]",
     [](const std::u16string &text) {
         std::string bytes(text.begin(), text.end());
         id made = objc::Send<id>(objc::Send<id>(Cls("NSString"), Sel("alloc")), Sel("initWithUTF8String:"),
                                  bytes.c_str());
         return reinterpret_cast<CFStringRef>(made);
     }},
};

TEST_F(KeptTextStorageTest, AStringInAReusedBlockHoldsExactlyItsOwnText) {
    for (const MakeCase &c : kMakers) {
        SCOPED_TRACE(c.name);
        Release(1024 * Ki);
        EXPECT_EQ(Blocks(), kKeeps ? 1u : 0u);
        size_t takenBefore = Taken();

        // Shorter than the dead text and of other characters, with a distinct last unit: a stale
        // tail of 'x' or a length taken from the block would show.
        std::u16string text(600 * Ki, u'b');
        text.back() = u'z';
        CFStringRef made = c.make(text);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Taken(), takenBefore + (kKeeps ? 1 : 0));
        EXPECT_EQ(Blocks(), 0u);
        EXPECT_EQ(size_t(CFStringGetLength(made)), text.size());
        EXPECT_TRUE(Units(made) == text);
        EXPECT_EQ(std::strlen(objc::Send<const char *>(AsId(made), Sel("UTF8String"))), text.size());

        CFRelease(made);
        EXPECT_EQ(Blocks(), kKeeps ? 1u : 0u);
        TKVLetGoOfKeptStringStorage();
    }
}

// Which kept block a new text of `units` may take: one it fills at least half of, never one too
// short for it.
TEST_F(KeptTextStorageTest, AKeptBlockServesOnlyATextFillingAtLeastHalfOfIt) {
    struct Case {
        size_t units;
        bool takes;
    } const cases[] = {
        {1024 * Ki, true},      // the same length
        {512 * Ki, true},       // exactly half
        {512 * Ki - 1, false},  // less than half: the block would pin twice the memory
        {1024 * Ki + 1, false}, // longer than the block
        {200 * Ki, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.units);
        Release(1024 * Ki);
        size_t takenBefore = Taken();
        CFStringRef made = MadeFromUTF8(c.units, 'q');
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Taken() - takenBefore, kKeeps && c.takes ? 1u : 0u);
        EXPECT_EQ(size_t(CFStringGetLength(made)), c.units);
        CFRelease(made);
        TKVLetGoOfKeptStringStorage();
    }
}

// What is kept of the strings released: nothing below the threshold or above the total, at most
// four blocks and 16 MiB.
TEST_F(KeptTextStorageTest, WhatIsKeptStaysWithinItsBounds) {
    struct Case {
        const char *name;
        size_t units;  // of each string released
        size_t count;  // strings alive together, then released
        size_t kept;   // blocks kept after them
    } const cases[] = {
        {"small texts use the heap alone", 32 * Ki, 3, 0},
        {"just under the threshold", 64 * Ki - 2, 3, 0},
        {"at most four blocks", 1024 * Ki, 6, 4},
        {"at most 16 MiB in all", 3 * 1024 * Ki, 4, 2},
        {"a block past the total is never kept", 9 * 1024 * Ki, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CFStringRef> made;
        for (size_t i = 0; i < c.count; ++i) made.push_back(MadeFromUTF8(c.units, 'x'));
        for (CFStringRef s : made) CFRelease(s);
        EXPECT_EQ(Blocks(), kKeeps ? c.kept : 0u);
        EXPECT_LE(Bytes(), size_t(16) << 20);
        EXPECT_GE(Bytes(), kKeeps ? c.kept * c.units * 2 : 0u);
        TKVLetGoOfKeptStringStorage();
        EXPECT_EQ(Blocks(), 0u);
        EXPECT_EQ(Bytes(), 0u);
    }
}

// When a fifth block comes, the oldest goes: a text only the first block can serve (a fourth of
// the others' length) finds it while four are kept, and not after the fifth.
TEST_F(KeptTextStorageTest, TheOldestBlockIsLetGoFirst) {
    for (size_t released : {4u, 5u}) {
        SCOPED_TRACE(released);
        if (released == 4) Release({256 * Ki, 800 * Ki, 800 * Ki, 800 * Ki});
        else Release({256 * Ki, 800 * Ki, 800 * Ki, 800 * Ki, 800 * Ki});
        size_t takenBefore = Taken();
        CFStringRef made = MadeFromUTF8(200 * Ki, 'o');
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Taken() - takenBefore, kKeeps && released == 4 ? 1u : 0u);
        CFRelease(made);
        TKVLetGoOfKeptStringStorage();
    }
}

// A string's text changed in place and then released leaves its storage too, and a mutable
// string made in a kept block grows from there like any other.
TEST_F(KeptTextStorageTest, MutableStringsGiveBackAndTakeLikeOthers) {
    CFStringRef base = MadeFromUTF8(300 * Ki, 'm');
    CFMutableStringRef grown = CFStringCreateMutableCopy(nullptr, 0, base);
    CFRelease(base);
    id tail = AsId(MadeFromUTF8(300 * Ki, 'n'));
    objc::Send<void>(AsId(grown), Sel("appendString:"), tail);
    objc::Send<void>(tail, Sel("release"));
    EXPECT_EQ(size_t(CFStringGetLength(grown)), 600 * Ki);
    size_t blocksBefore = Blocks();
    CFRelease(grown);
    EXPECT_EQ(Blocks(), kKeeps ? blocksBefore + 1 : 0u);

    size_t takenBefore = Taken();
    id made = objc::Send<id>(objc::Send<id>(Cls("NSMutableString"), Sel("alloc")), Sel("initWithUTF8String:"),
                             std::string(500 * Ki, 'r').c_str());
    EXPECT_EQ(Taken() - takenBefore, kKeeps ? 1u : 0u);
    objc::Send<void>(made, Sel("appendString:"), AsId(CFSTR("!")));
    std::u16string expected(500 * Ki, u'r');
    expected += u'!';
    EXPECT_TRUE(Units(reinterpret_cast<CFStringRef>(made)) == expected);
    objc::Send<void>(made, Sel("release"));
}

}  // namespace
