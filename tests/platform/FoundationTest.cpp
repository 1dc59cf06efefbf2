// Foundation and CoreFoundation: NSObject introspection, strings and encodings, formatting,
// arrays, enumerators, data and exceptions.
#include <gmock/gmock.h>

#include <cstdarg>
#include <cstring>
#include <deque>
#include <vector>

#include "Support.h"

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

static_assert(sizeof(NSRect) == 16 && sizeof(CGFloat) == 4 && sizeof(NSUInteger) == 4 && sizeof(id) == 4,
              "the platform's 32-bit layout");

namespace {

std::u16string Units(CFStringRef s) {
    std::u16string out(size_t(CFStringGetLength(s)), u'\0');
    CFStringGetCharacters(s, CFRange{0, CFIndex(out.size())}, reinterpret_cast<UniChar *>(out.data()));
    return out;
}

class FoundationTest : public PlatformTest {};

// ---------- NSObject ----------

TEST_F(FoundationTest, ObjectsAnswerIntrospection) {
    id array = objc::Send<id>(Cls("NSMutableArray"), Sel("array"));
    EXPECT_TRUE((objc::Send<BOOL, Class>(array, Sel("isKindOfClass:"), Cls("NSArray"))));
    EXPECT_TRUE((objc::Send<BOOL, Class>(array, Sel("isKindOfClass:"), Cls("NSObject"))));
    EXPECT_FALSE((objc::Send<BOOL, Class>(array, Sel("isKindOfClass:"), Cls("NSString"))));
    EXPECT_TRUE((objc::Send<BOOL, Class>(array, Sel("isMemberOfClass:"), Cls("NSMutableArray"))));
    EXPECT_FALSE((objc::Send<BOOL, Class>(array, Sel("isMemberOfClass:"), Cls("NSArray"))));
    EXPECT_TRUE((objc::Send<BOOL, SEL>(array, Sel("respondsToSelector:"), Sel("addObject:"))));
    EXPECT_FALSE((objc::Send<BOOL, SEL>(array, Sel("respondsToSelector:"), Sel("fooBar"))));
    EXPECT_EQ(objc::Send<Class>(array, Sel("class")), Cls("NSMutableArray"));
    EXPECT_EQ(objc::Send<Class>(Cls("NSMutableArray"), Sel("class")), Cls("NSMutableArray"));
    EXPECT_EQ(objc::Send<Class>(array, Sel("superclass")), Cls("NSArray"));
    EXPECT_EQ(Text(objc::Send<id>(array, Sel("className"))), "NSMutableArray");
    EXPECT_TRUE((objc::Send<BOOL, SEL>(Cls("NSString"), Sel("instancesRespondToSelector:"), Sel("length"))));
    EXPECT_STREQ(object_getClassName(array), "NSMutableArray");

    id obj = objc::Send<id>(New("NSObject"), Sel("autorelease"));
    EXPECT_THAT(Text(objc::Send<id>(obj, Sel("description"))), MatchesRegex("<NSObject: 0x[0-9a-f]+>"));
    EXPECT_TRUE((objc::Send<BOOL, id>(obj, Sel("isEqual:"), obj)));
    EXPECT_FALSE((objc::Send<BOOL, id>(obj, Sel("isEqual:"), array)));
    EXPECT_EQ(objc::Send<NSUInteger>(obj, Sel("hash")), reinterpret_cast<NSUInteger>(obj));
}

// ---------- strings: decoding ----------

struct DecodeCase {
    const char *label;
    std::vector<unsigned char> bytes;
    CFStringEncoding encoding;
    bool decodes;
    std::u16string text;
};

void PrintTo(const DecodeCase &c, std::ostream *os) { *os << c.label; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, BytesDecodeToTheExpectedUnitsOrToNULL) {
    const DecodeCase &c = GetParam();
    CFStringRef s = CFStringCreateWithBytes(nullptr, c.bytes.data(), CFIndex(c.bytes.size()), c.encoding, false);
    if (!c.decodes) {
        EXPECT_EQ(s, nullptr);
        return;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Units(s), c.text);
    CFRelease(s);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodeTest,
    ::testing::Values(
        DecodeCase{"MacRomanBullet", {0xA5, 0x41}, kCFStringEncodingMacRoman, true, u"\u2022A"},
        DecodeCase{"MacRomanAccent", {0x8E}, kCFStringEncodingMacRoman, true, u"\u00E9"},
        DecodeCase{"UTF8", {'c', 'a', 'f', 0xC3, 0xA9}, kCFStringEncodingUTF8, true, u"caf\u00E9"},
        DecodeCase{"UTF8Invalid", {0xE9, 0x41}, kCFStringEncodingUTF8, false, u""},
        DecodeCase{"WindowsLatin1Euro", {0x80}, kCFStringEncodingWindowsLatin1, true, u"\u20AC"},
        DecodeCase{"ISOLatin1", {0xE9}, kCFStringEncodingISOLatin1, true, u"\u00E9"},
        DecodeCase{"ASCIIHighBit", {0x80}, kCFStringEncodingASCII, false, u""},
        DecodeCase{"UTF16HostOrder", {0x41, 0x00, 0x22, 0x20}, kCFStringEncodingUTF16, true, u"A\u2022"},
        DecodeCase{"UTF16ByteOrderMark", {0xFE, 0xFF, 0x00, 0x41}, kCFStringEncodingUTF16, true, u"A"},
        DecodeCase{"UTF16OddByteCount", {0x41, 0x00, 0x42}, kCFStringEncodingUTF16, false, u""},
        DecodeCase{"UTF32", {0x00, 0xF6, 0x01, 0x00}, kCFStringEncodingUTF32, true, u"\U0001F600"},
        DecodeCase{"UTF32Truncated", {0x41, 0x00}, kCFStringEncodingUTF32, false, u""},
        DecodeCase{"UnknownEncoding", {0x41}, 0x1234, false, u""},
        DecodeCase{"Empty", {}, kCFStringEncodingUTF8, true, u""}),
    [](const ::testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.label); });

// ---------- strings: encoding into C strings ----------

TEST_F(FoundationTest, GetCStringWritesTheEncodedTextOrRefuses) {
    CFStringRef s = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(u"\u00E9t\u00E9"), 3);
    char buf[16];
    ASSERT_TRUE(CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8));
    EXPECT_STREQ(buf, "\xC3\xA9t\xC3\xA9");
    ASSERT_TRUE(CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingMacRoman));
    EXPECT_STREQ(buf, "\x8Et\x8E");
    EXPECT_FALSE(CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingASCII)) << "no ASCII form";
    EXPECT_FALSE(CFStringGetCString(s, buf, sizeof buf, 0x1234)) << "unknown encoding";
    EXPECT_FALSE(CFStringGetCString(s, buf, 5, kCFStringEncodingUTF8)) << "5 bytes + terminator need 6";
    EXPECT_TRUE(CFStringGetCString(s, buf, 6, kCFStringEncodingUTF8));
    EXPECT_FALSE(CFStringGetCString(s, nullptr, 16, kCFStringEncodingUTF8));
    EXPECT_FALSE(CFStringGetCString(s, buf, 0, kCFStringEncodingUTF8));

    unsigned char wide[16];
    std::memset(wide, 0xAB, sizeof wide);
    ASSERT_TRUE(CFStringGetCString(s, reinterpret_cast<char *>(wide), sizeof wide, kCFStringEncodingUTF16));
    const unsigned char expected[] = {0xE9, 0, 't', 0, 0xE9, 0, 0, 0, 0xAB};
    EXPECT_EQ(std::memcmp(wide, expected, sizeof expected), 0) << "UTF-16 text ends with a two-byte zero";
    CFRelease(s);
}

TEST_F(FoundationTest, CStringsRoundTripThroughEachEncoding) {
    struct Case {
        const char *bytes;
        CFStringEncoding encoding;
    };
    const Case cases[] = {{"plain ascii", kCFStringEncodingASCII},
                          {"\xC3\xA9\xE2\x80\xA2", kCFStringEncodingUTF8},
                          {"\xA5\x8E", kCFStringEncodingMacRoman},
                          {"\x80\xE9", kCFStringEncodingWindowsLatin1}};
    for (const Case &c : cases) {
        CFStringRef s = CFStringCreateWithCString(nullptr, c.bytes, c.encoding);
        ASSERT_NE(s, nullptr) << c.bytes;
        char buf[32];
        ASSERT_TRUE(CFStringGetCString(s, buf, sizeof buf, c.encoding));
        EXPECT_STREQ(buf, c.bytes);
        CFRelease(s);
    }
}

// ---------- strings: normalization ----------

TEST_F(FoundationTest, NormalizeDecomposesAndComposes) {
    struct Case {
        std::u16string input;
        CFStringNormalizationForm form;
        std::u16string output;
    };
    const Case cases[] = {
        {u"\u00E9", kCFStringNormalizationFormD, u"e\u0301"},
        {u"e\u0301", kCFStringNormalizationFormC, u"\u00E9"},
        {u"\uFB01", kCFStringNormalizationFormKD, u"fi"},
        {u"\uFB01", kCFStringNormalizationFormD, u"\uFB01"},
        {u"caf\u00E9 \u00C5", kCFStringNormalizationFormD, u"cafe\u0301 A\u030A"},
    };
    for (const Case &c : cases) {
        CFStringRef s = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(c.input.data()),
                                                     CFIndex(c.input.size()));
        CFMutableStringRef m = CFStringCreateMutableCopy(nullptr, 0, s);
        CFStringNormalize(m, c.form);
        EXPECT_EQ(Units(m), c.output);
        EXPECT_EQ(Units(s), c.input) << "the original is untouched";
        CFRelease(m);
        CFRelease(s);
    }
}

// ---------- strings: bad input has defined answers ----------

TEST_F(FoundationTest, BadArgumentsGiveNullZeroOrFalse) {
    UniChar chars[2] = {'a', 'b'};
    EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "abc", 0xDEAD), nullptr);
    EXPECT_EQ(CFStringCreateWithCharacters(nullptr, nullptr, 2), nullptr);
    EXPECT_EQ(CFStringCreateWithCharacters(nullptr, chars, -1), nullptr);
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, nullptr, 2, kCFStringEncodingUTF8, false), nullptr);
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>("ab"), -2, kCFStringEncodingUTF8, false), nullptr);
    EXPECT_EQ(CFStringCreateMutableCopy(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(CFStringGetLength(nullptr), 0);
    char buf[4];
    EXPECT_FALSE(CFStringGetCString(nullptr, buf, sizeof buf, kCFStringEncodingUTF8));
    CFStringNormalize(nullptr, kCFStringNormalizationFormD);
    EXPECT_EQ(CFCopyDescription(nullptr), nullptr);
    EXPECT_TRUE(CFStringIsEncodingAvailable(kCFStringEncodingMacRoman));
    EXPECT_FALSE(CFStringIsEncodingAvailable(0xDEAD));
    EXPECT_EQ(CFStringCreateWithFormat(nullptr, nullptr, nullptr), nullptr);
}

TEST(StringDeathTest, MisusesThatWouldCrashTheRealSystemStopLoudly) {
    CFStringRef s = CFSTR("ab");
    EXPECT_DEATH(CFStringGetCharacterAtIndex(s, 2), "index 2 is outside the string of length 2");
    UniChar out[4];
    EXPECT_DEATH(CFStringGetCharacters(s, CFRange{1, 2}, out), "range \\{1, 2\\} is outside the string of length 2");
    EXPECT_DEATH(CFStringNormalize(reinterpret_cast<CFMutableStringRef>(const_cast<__CFString *>(s)),
                                   kCFStringNormalizationFormD),
                 "the string is immutable");
    id array = objc::Send<id>(Cls("NSArray"), Sel("new"));
    EXPECT_DEATH(CFStringGetLength(reinterpret_cast<CFStringRef>(array)), "is a NSArray, not a string");
    objc::Send<void>(array, Sel("release"));
}

// ---------- formatting ----------

TEST_F(FoundationTest, CreateWithFormatFillsEachDirective) {
    id name = TKVConstantString("NSRangeException");
    CFStringRef message = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("A Cocoa %@ was not handled: %@"), name,
                                                   CFSTR("index 5 beyond bounds"));
    EXPECT_EQ(Text(message), "A Cocoa NSRangeException was not handled: index 5 beyond bounds");
    CFRelease(message);

    id obj = objc::Send<id>(New("NSObject"), Sel("autorelease"));
    CFStringRef mixed = CFStringCreateWithFormat(
        nullptr, nullptr, CFSTR("%d|%5.2f|%s|%x|%%|%@|%u|%g|%ld|%lld|%-3d|%@|%c|%03i|%s"), -7, 3.14159, "caf\xC3\xA9",
        255u, nil, 4000000000u, 0.5, -9L, -(1LL << 40), 4, obj, 'Z', 7, (const char *)nullptr);
    EXPECT_THAT(Text(mixed), MatchesRegex("-7\\| 3\\.14\\|café\\|ff\\|%\\|\\(null\\)\\|4000000000\\|0\\.5\\|-9\\|"
                                          "-1099511627776\\|4  \\|<NSObject: 0x[0-9a-f]+>\\|Z\\|007\\|\\(null\\)"));
    CFRelease(mixed);

    id plain = objc::Send<id, id>(Cls("NSString"), Sel("stringWithFormat:"), TKVConstantString("100%% sure"));
    EXPECT_EQ(Text(plain), "100% sure");
}

// The text of a format filled from the arguments.
std::string Formatted(CFStringRef format, ...) {
    va_list args;
    va_start(args, format);
    CFStringRef s = CFStringCreateWithFormatAndArguments(nullptr, nullptr, format, args);
    va_end(args);
    std::string text = Text(s);
    CFRelease(s);
    return text;
}

TEST_F(FoundationTest, FormatTakesWidthsAndLengthsFromTheDirectiveAndKeepsWhatItCannotRead) {
    EXPECT_EQ(Formatted(CFSTR("[%*d|%-*.*f|%d]"), 5, 42, 6, 2, 3.14159, 7), "[   42|3.14  |7]");
    EXPECT_EQ(Formatted(CFSTR("%hhd %hd %zu %qd %jx %lu %Lg %e"), 300, 70000, size_t(7), 1LL << 33, uintmax_t(255),
                        4000000000UL, 0.25L, 1.5),
              "44 4464 7 8589934592 ff 4000000000 0.25 1.500000e+00");
    EXPECT_EQ(Formatted(CFSTR("%C|%S|%S|%p"), 0x2022u, u"ab", (const char16_t *)nullptr, reinterpret_cast<void *>(0x10)),
              "\xE2\x80\xA2|ab|(null)|0x10");
    // Bytes that are not UTF-8 are read as Mac OS Roman.
    EXPECT_EQ(Formatted(CFSTR("%s"), "\xA5"), "\xE2\x80\xA2");
    // An unknown conversion is kept as written and takes no argument; so is a directive cut off
    // by the end of the format.
    EXPECT_EQ(Formatted(CFSTR("%k%d|%5"), 3), "%k3|%5");
    EXPECT_EQ(Formatted(CFSTR("%-0")), "%-0");

    // A NUL character after '%' is no directive either.
    const UniChar withNul[] = {'%', 0, 'd', '%', 'd'};
    CFStringRef format = CFStringCreateWithCharacters(nullptr, withNul, 5);
    CFStringRef filled = CFStringCreateWithFormat(nullptr, nullptr, format, 9);
    ASSERT_EQ(CFStringGetLength(filled), 4);
    UniChar out[4];
    CFStringGetCharacters(filled, CFRange{0, 4}, out);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(out), 4), std::u16string(u"%\0d9", 4));
    CFRelease(filled);
    CFRelease(format);
}

// ---------- NSString ----------

TEST_F(FoundationTest, NSStringAndCFStringAreTheSameObjects) {
    CFStringRef cf = CFStringCreateWithCString(nullptr, "\xA5 bullet", kCFStringEncodingMacRoman);
    id ns = AsId(cf);
    EXPECT_TRUE((objc::Send<BOOL, Class>(ns, Sel("isKindOfClass:"), Cls("NSString"))));
    EXPECT_EQ(objc::Send<NSUInteger>(ns, Sel("length")), 8u);
    EXPECT_EQ((objc::Send<UniChar, NSUInteger>(ns, Sel("characterAtIndex:"), 0)), 0x2022);
    EXPECT_EQ(Text(ns), "\xE2\x80\xA2 bullet");
    EXPECT_TRUE((objc::Send<BOOL, id>(ns, Sel("isEqualToString:"), TKVConstantString("\xE2\x80\xA2 bullet"))));
    EXPECT_FALSE((objc::Send<BOOL, id>(ns, Sel("isEqualToString:"), TKVConstantString("bullet"))));
    try {
        objc::Send<UniChar, NSUInteger>(ns, Sel("characterAtIndex:"), 8);
        ADD_FAILURE() << "no exception";
    } catch (id e) {
        EXPECT_EQ(objc::Send<id>(e, Sel("name")), NSRangeException);
    }
    CFStringRef description = CFCopyDescription(cf);
    EXPECT_EQ(Text(description), Text(ns));
    CFRelease(description);
    CFMutableStringRef copy = CFStringCreateMutableCopy(nullptr, 0, cf);
    EXPECT_EQ(object_getClass(AsId(copy)), Cls("NSMutableString"));
    CFRelease(copy);
    CFRelease(cf);

    struct Case {
        const char *bytes;
        NSStringEncoding encoding;
        const char *utf8;  // nullptr: nil
    };
    const Case cases[] = {{"\xA5", NSMacOSRomanStringEncoding, "\xE2\x80\xA2"},
                          {"\xC3\xA9", NSUTF8StringEncoding, "\xC3\xA9"},
                          {"\x80", NSWindowsCP1252StringEncoding, "\xE2\x82\xAC"},
                          {"\x80", NSASCIIStringEncoding, nullptr},
                          {"abc", 9999, nullptr}};
    for (const Case &c : cases) {
        id s = objc::Send<id, const char *, NSStringEncoding>(Cls("NSString"), Sel("stringWithCString:encoding:"),
                                                               c.bytes, c.encoding);
        if (c.utf8) {
            EXPECT_EQ(Text(s), c.utf8);
        } else {
            EXPECT_EQ(s, nil) << c.bytes;
        }
    }
}

// ---------- arrays, enumerators, data ----------

TEST_F(FoundationTest, ArraysRetainTheirElementsAndRaiseOutOfRange) {
    id array = objc::Send<id, NSUInteger>(Cls("NSMutableArray"), Sel("arrayWithCapacity:"), 1);
    const char *words[] = {"one", "two", "three"};
    for (const char *w : words) objc::Send<void, id>(array, Sel("addObject:"), TKVConstantString(w));
    id element = New("NSObject");
    objc::Send<void, id>(array, Sel("addObject:"), element);
    EXPECT_EQ(TKVRetainCount(element), 2u);
    objc::Send<void>(element, Sel("release"));
    EXPECT_EQ(objc::Send<NSUInteger>(array, Sel("count")), 4u) << "grows past its capacity";
    objc::Send<void, NSUInteger>(array, Sel("removeObjectAtIndex:"), 3);
    EXPECT_EQ(TKVLiveObjectCount("NSObject"), 0) << "removing released the last reference";

    EXPECT_EQ(Text(objc::Send<id, id>(array, Sel("componentsJoinedByString:"), TKVConstantString(", "))), "one, two, three");
    EXPECT_EQ((objc::Send<id, NSUInteger>(array, Sel("objectAtIndex:"), 2)), TKVConstantString("three"));

    struct RangeCase {
        id array;
        NSUInteger index;
        const char *reason;
    };
    id empty = objc::Send<id>(Cls("NSArray"), Sel("array"));
    const RangeCase cases[] = {
        {array, 3, "*** -[NSMutableArray objectAtIndex:]: index 3 beyond bounds [0 .. 2]"},
        {empty, 0, "*** -[NSArray objectAtIndex:]: index 0 beyond bounds for empty array"},
    };
    for (const RangeCase &c : cases) {
        try {
            objc::Send<id, NSUInteger>(c.array, Sel("objectAtIndex:"), c.index);
            ADD_FAILURE() << "no exception for " << c.reason;
        } catch (id e) {
            EXPECT_EQ(objc::Send<id>(e, Sel("name")), NSRangeException);
            EXPECT_EQ(Text(objc::Send<id>(e, Sel("reason"))), c.reason);
        }
    }
    try {
        objc::Send<void, id>(array, Sel("addObject:"), nil);
        ADD_FAILURE() << "nil was added";
    } catch (id e) {
        EXPECT_EQ(objc::Send<id>(e, Sel("name")), NSInvalidArgumentException);
    }
    EXPECT_FALSE((objc::Send<BOOL, SEL>(empty, Sel("respondsToSelector:"), Sel("addObject:")))) << "NSArray is immutable";
}

// removeObject: matches elements by isEqual:, as indexOfObject: does; removeObjectIdenticalTo:
// by address. Each removed element is released once.
TEST_F(FoundationTest, RemovingAnObjectMatchesByEqualityOrByIdentity) {
    struct Case {
        const char *selector;
        const char *left;  // the texts that remain, joined
    };
    const Case cases[] = {
        {"removeObject:", "b"},
        {"removeObjectIdenticalTo:", "b, a"},  // the equal second "a" stays
    };
    for (const Case &c : cases) {
        id array = objc::Send<id>(Cls("NSMutableArray"), Sel("new"));
        id first = objc::Send<id, const char *>(Cls("NSString"), Sel("stringWithUTF8String:"), "a");
        id second = objc::Send<id, const char *>(Cls("NSString"), Sel("stringWithUTF8String:"), "a");
        ASSERT_NE(first, second) << "two strings of the same text";
        objc::Send<void, id>(array, Sel("addObject:"), first);
        objc::Send<void, id>(array, Sel("addObject:"), TKVConstantString("b"));
        objc::Send<void, id>(array, Sel("addObject:"), second);
        objc::Send<void, id>(array, Sel(c.selector), nil);  // matches nothing
        EXPECT_EQ(objc::Send<NSUInteger>(array, Sel("count")), 3u) << c.selector << " nil";
        objc::Send<void, id>(array, Sel(c.selector), first);
        EXPECT_EQ(Text(objc::Send<id, id>(array, Sel("componentsJoinedByString:"), TKVConstantString(", "))), c.left)
            << c.selector;
        EXPECT_EQ(TKVRetainCount(first), 1u) << c.selector << ": the autorelease pool's reference alone";
        objc::Send<void>(array, Sel("release"));
    }
}

// The object searched for is asked isEqual: with each element (Apple's order), and what it does
// meanwhile cannot break the array: a raise leaves it as it was, a change is read past.
TEST_F(FoundationTest, SearchingAsksTheObjectSoughtAndSurvivesWhatItsIsEqualDoes) {
    enum class Probe { AnswersYes, Raises, EmptiesTheArray };
    static Probe probe;
    static id probedArray;
    static Class probeClass = [] {
        Class cls = objc_allocateClassPair(Cls("NSObject"), "EqualityProbe", 0);
        class_addMethod(cls, Sel("isEqual:"), reinterpret_cast<IMP>(+[](id, SEL, id) -> BOOL {
                            if (probe == Probe::Raises) TKVRaiseException(NSGenericException, "no answer");
                            if (probe == Probe::EmptiesTheArray) objc::Send<void>(probedArray, Sel("removeAllObjects"));
                            return YES;
                        }),
                        "c@:@");
        objc_registerClassPair(cls);
        return cls;
    }();
    struct Case {
        Probe probe;
        const char *selector;
        NSUInteger count;  // elements left
    };
    const Case cases[] = {
        {Probe::AnswersYes, "removeObject:", 0},
        {Probe::AnswersYes, "indexOfObject:", 3},
        {Probe::Raises, "removeObject:", 3},
        {Probe::EmptiesTheArray, "removeObject:", 0},
        {Probe::EmptiesTheArray, "indexOfObject:", 0},
    };
    for (const Case &c : cases) {
        probe = c.probe;
        probedArray = objc::Send<id>(Cls("NSMutableArray"), Sel("new"));
        for (int i = 0; i < 3; ++i) {
            id element = New("NSObject");
            objc::Send<void, id>(probedArray, Sel("addObject:"), element);
            objc::Send<void>(element, Sel("release"));
        }
        id sought = objc::Send<id>(objc::Send<id>(probeClass, Sel("alloc")), Sel("init"));
        bool raised = false;
        try {
            if (std::strcmp(c.selector, "indexOfObject:") == 0)
                EXPECT_EQ((objc::Send<NSUInteger, id>(probedArray, Sel(c.selector), sought)), 0u)
                    << "the first element was answered YES";
            else
                objc::Send<void, id>(probedArray, Sel(c.selector), sought);
        } catch (id) {
            raised = true;
        }
        EXPECT_EQ(raised, c.probe == Probe::Raises) << c.selector;
        EXPECT_EQ(objc::Send<NSUInteger>(probedArray, Sel("count")), c.count) << c.selector;
        EXPECT_EQ(TKVLiveObjectCount("NSObject"), long(c.count)) << c.selector << ": each element held once";
        objc::Send<void>(probedArray, Sel("release"));
        objc::Send<void>(sought, Sel("release"));
        EXPECT_EQ(TKVLiveObjectCount("NSObject"), 0) << c.selector;
    }
}

// Runs of insertions and removals at the front, the back and between, each step checked against
// a model: the same order, the same answers by index, and each element alive exactly while the
// array holds it. Long runs at one end cross the array's growth and shrinking in blocks.
TEST_F(FoundationTest, MutableArrayKeepsOrderAndOwnershipAtBothEnds) {
    enum Op { kPushFront, kPushBack, kPopFront, kPopBack, kInsertMiddle, kRemoveMiddle };
    struct Run {
        Op op;
        int times;
    };
    const Run runs[] = {
        {kPushFront, 700}, {kPopBack, 300}, {kPushBack, 50},  {kPopFront, 420}, {kPushFront, 3},
        {kInsertMiddle, 9}, {kPopFront, 5}, {kRemoveMiddle, 4}, {kPushBack, 600}, {kPopFront, 600},
        {kPushFront, 1},   {kPopBack, 33},  {kPopFront, 1},
    };
    id array = objc::Send<id>(Cls("NSMutableArray"), Sel("new"));
    std::deque<id> model;
    for (const Run &run : runs) {
        for (int i = 0; i < run.times; ++i) {
            NSUInteger middle = model.size() / 2;
            switch (run.op) {
            case kPushFront:
            case kPushBack:
            case kInsertMiddle: {
                id element = New("NSObject");
                NSUInteger at = run.op == kPushFront ? 0 : run.op == kPushBack ? model.size() : middle;
                objc::Send<void, id, NSUInteger>(array, Sel("insertObject:atIndex:"), element, at);
                model.insert(model.begin() + long(at), element);
                objc::Send<void>(element, Sel("release"));
                break;
            }
            case kPopFront:
            case kPopBack:
            case kRemoveMiddle: {
                ASSERT_FALSE(model.empty());
                NSUInteger at = run.op == kPopFront ? 0 : run.op == kPopBack ? model.size() - 1 : middle;
                objc::Send<void, NSUInteger>(array, Sel("removeObjectAtIndex:"), at);
                model.erase(model.begin() + long(at));
                break;
            }
            }
        }
        ASSERT_EQ(objc::Send<NSUInteger>(array, Sel("count")), model.size());
        ASSERT_EQ(TKVLiveObjectCount("NSObject"), long(model.size())) << "the array holds only its elements";
        for (size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ((objc::Send<id, NSUInteger>(array, Sel("objectAtIndex:"), NSUInteger(i))), model[i]) << i;
        if (!model.empty()) {
            EXPECT_EQ(objc::Send<id>(array, Sel("lastObject")), model.back());
            EXPECT_EQ((objc::Send<NSUInteger, id>(array, Sel("indexOfObject:"), model.front())), 0u);
        }
    }
    std::vector<id> walked;
    id enumerator = objc::Send<id>(array, Sel("objectEnumerator"));
    while (id item = objc::Send<id>(enumerator, Sel("nextObject"))) walked.push_back(item);
    EXPECT_EQ(walked, std::vector<id>(model.begin(), model.end()));
    objc::Send<void>(array, Sel("release"));
    EXPECT_EQ(TKVLiveObjectCount("NSObject"), 0) << "the array's release gives up every element";
}

TEST_F(FoundationTest, EnumeratorWalksInOrderAndKeepsItsArrayAlive) {
    id array = objc::Send<id>(Cls("NSMutableArray"), Sel("new"));
    for (const char *w : {"a", "b", "c"}) objc::Send<void, id>(array, Sel("addObject:"), TKVConstantString(w));
    id enumerator = objc::Send<id>(array, Sel("objectEnumerator"));
    objc::Send<void>(array, Sel("release"));
    EXPECT_EQ(TKVLiveObjectCount("NSMutableArray"), 1) << "the enumerator holds the array";
    std::string seen;
    while (id item = objc::Send<id>(enumerator, Sel("nextObject"))) seen += Text(item);
    EXPECT_EQ(seen, "abc");
    EXPECT_EQ(objc::Send<id>(enumerator, Sel("nextObject")), nil);
    EXPECT_EQ(TKVLiveObjectCount("NSMutableArray"), 0) << "an exhausted enumerator lets go";
}

TEST_F(FoundationTest, DataCopiesItsBytesZerosIncluded) {
    unsigned char bytes[] = {'%', 'P', 0, 'F', 0};
    id data = objc::Send<id, const void *, NSUInteger>(Cls("NSData"), Sel("dataWithBytes:length:"), bytes, 5);
    bytes[0] = 'X';
    ASSERT_EQ(objc::Send<NSUInteger>(data, Sel("length")), 5u);
    const void *stored = objc::Send<const void *>(data, Sel("bytes"));
    EXPECT_EQ(std::memcmp(stored, "%P\0F\0", 5), 0);
    id empty = objc::Send<id>(Cls("NSData"), Sel("data"));
    EXPECT_EQ(objc::Send<NSUInteger>(empty, Sel("length")), 0u);
}

// ---------- exceptions ----------

TEST_F(FoundationTest, ExceptionsCarryNameReasonAndUserInfoAndSubclassesRaise) {
    static Class subclass = [] {
        Class cls = objc_allocateClassPair(Cls("NSException"), "ProbeException", 0);
        objc_registerClassPair(cls);
        return cls;
    }();
    id info = objc::Send<id>(Cls("NSMutableArray"), Sel("array"));
    id e = objc::Send<id, id, id, id>(subclass, Sel("exceptionWithName:reason:userInfo:"), NSGenericException,
                                      TKVConstantString("because"), info);
    EXPECT_EQ(objc::Send<id>(e, Sel("name")), NSGenericException);
    EXPECT_EQ(Text(objc::Send<id>(e, Sel("reason"))), "because");
    EXPECT_EQ(objc::Send<id>(e, Sel("userInfo")), info);
    try {
        objc::Send<void>(e, Sel("raise"));
        ADD_FAILURE() << "raise returned";
    } catch (id caught) {
        EXPECT_EQ(caught, e);
        EXPECT_EQ(object_getClass(caught), subclass);
        EXPECT_TRUE((objc::Send<BOOL, Class>(caught, Sel("isKindOfClass:"), Cls("NSException"))));
    }
    try {
        TKVRaiseException(NSInternalInconsistencyException, "r\xC3\xA9sum\xC3\xA9");
    } catch (id caught) {
        EXPECT_EQ(objc::Send<id>(caught, Sel("name")), NSInternalInconsistencyException);
        EXPECT_EQ(Text(objc::Send<id>(caught, Sel("reason"))), "r\xC3\xA9sum\xC3\xA9");
    }
    const id names[] = {NSGenericException, NSInvalidArgumentException, NSInternalInconsistencyException, NSRangeException};
    const char *texts[] = {"NSGenericException", "NSInvalidArgumentException", "NSInternalInconsistencyException",
                           "NSRangeException"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Text(names[i]), texts[i]);
        EXPECT_EQ(names[i], TKVConstantString(texts[i]));
    }
}

}  // namespace
