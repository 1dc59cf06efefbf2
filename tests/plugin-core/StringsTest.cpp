// Host strings and toolkit strings, through the plug-in's string bridge.
#include "BridgeFixture.h"

#include "core/Strings.h"

#include <cstdio>
#include <unistd.h>

namespace plugin_core_test {
namespace {

class StringBridge : public BridgeTest {
  protected:
    static void SetUpTestSuite() { PrepareUnitProcess(TKV_SIBLINGS_BUNDLE); }

    // A host string built by the host itself, owned by the returned Value.
    host::Value HostString(const std::string &bytes, uint32_t encoding) { return host_.BuildString(bytes, encoding); }
};

std::string Bytes(const std::u16string &units) {
    return std::string(reinterpret_cast<const char *>(units.data()), units.size() * 2);
}
std::string Bytes(const std::u32string &units) {
    return std::string(reinterpret_cast<const char *>(units.data()), units.size() * 4);
}

struct BuildCase {
    const char *what;
    std::string bytes;
    uint32_t tag;
    std::string storedBytes;  // empty: nil expected
    uint32_t storedTag;
};

TEST_F(StringBridge, BuildHostStringStoresUnicodeAsUTF8AndOtherBytesUnchanged) {
    const BuildCase cases[] = {
        {"UTF-16", Bytes(u"A\u00e9\u20ac"), tkv::kEncodingUTF16, "A\u00e9\u20ac", tkv::kEncodingUTF8},
        {"UTF-16 outside the basic plane", Bytes(u"\U0001F600!"), tkv::kEncodingUTF16, "\U0001F600!",
         tkv::kEncodingUTF8},
        {"UTF-32", Bytes(U"A\U0001F600"), tkv::kEncodingUTF32, "A\U0001F600", tkv::kEncodingUTF8},
        {"ASCII", "Message", tkv::kEncodingASCII, "Message", tkv::kEncodingASCII},
        {"Mac Roman", "\xA5" "A", tkv::kEncodingMacRoman, "\xA5" "A", tkv::kEncodingMacRoman},
        {"raw bytes with zeros", std::string("%PDF\0\x01\0end\0", 10), tkv::kEncodingRawBytes,
         std::string("%PDF\0\x01\0end\0", 10), tkv::kEncodingRawBytes},
        {"no bytes", "", tkv::kEncodingUTF8, "", 0},
        {"no UTF-16 bytes", "", tkv::kEncodingUTF16, "", 0},
    };
    for (const BuildCase &c : cases) {
        SCOPED_TRACE(c.what);
        host::Value built = host::Value::AdoptString(
            tkv::BuildHostString(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.tag));
        if (c.storedBytes.empty()) {
            EXPECT_TRUE(built.IsNil());
            continue;
        }
        ASSERT_FALSE(built.IsNil());
        HostStringContents contents = ContentsOf(built.AsString());
        EXPECT_EQ(contents.bytes, c.storedBytes);
        EXPECT_EQ(contents.encoding, c.storedTag);
        EXPECT_TRUE(contents.terminated);
        EXPECT_EQ(host_.RefCount(built.AsString()), 1) << "one reference, the caller's";
    }
    EXPECT_EQ(tkv::BuildHostString(nullptr, 4, tkv::kEncodingUTF8), nullptr);
}

struct EnsureCase {
    const char *what;
    std::string bytes;
    uint32_t tag;
    uint32_t wanted;
    bool sameString;
    std::string resultBytes;
};

TEST_F(StringBridge, EnsureEncodingHandsBackCompatibleStringsAndConvertsTheRest) {
    const EnsureCase cases[] = {
        {"ASCII as UTF-8", "Ab", tkv::kEncodingASCII, tkv::kEncodingUTF8, true, "Ab"},
        {"ASCII as Windows Latin 1", "Ab", tkv::kEncodingASCII, tkv::kEncodingWindowsLatin1, true, "Ab"},
        {"ASCII as Mac Roman", "Ab", tkv::kEncodingASCII, tkv::kEncodingMacRoman, true, "Ab"},
        {"ASCII as ASCII", "Ab", tkv::kEncodingASCII, tkv::kEncodingASCII, true, "Ab"},
        {"ASCII as UTF-16", "Ab", tkv::kEncodingASCII, tkv::kEncodingUTF16, false, Bytes(u"Ab")},
        {"UTF-8 as UTF-8", "\u00e9", tkv::kEncodingUTF8, tkv::kEncodingUTF8, true, "\u00e9"},
        {"UTF-8 as Windows Latin 1", "\u00e9", tkv::kEncodingUTF8, tkv::kEncodingWindowsLatin1, false, "\xE9"},
        {"Windows Latin 1 as UTF-8", "\xE9", tkv::kEncodingWindowsLatin1, tkv::kEncodingUTF8, false, "\u00e9"},
        {"Mac Roman as UTF-8", "\xA5", tkv::kEncodingMacRoman, tkv::kEncodingUTF8, false, "\u2022"},
    };
    for (const EnsureCase &c : cases) {
        SCOPED_TRACE(c.what);
        host::Value input = HostString(c.bytes, c.tag);
        host::Value result = host::Value::AdoptString(tkv::EnsureEncoding(input.AsString(), c.wanted));
        ASSERT_FALSE(result.IsNil());
        EXPECT_EQ(result.AsString() == input.AsString(), c.sameString);
        HostStringContents contents = ContentsOf(result.AsString());
        EXPECT_EQ(contents.bytes, c.resultBytes);
        EXPECT_EQ(contents.encoding, c.sameString ? c.tag : c.wanted);
        // The input keeps its own reference; a handed-back string carries one more, for the caller.
        EXPECT_EQ(host_.RefCount(input.AsString()), c.sameString ? 2 : 1);
    }
    EXPECT_EQ(tkv::EnsureEncoding(nullptr, tkv::kEncodingUTF8), nullptr);
}

struct ToToolkitCase {
    const char *what;
    std::string bytes;
    uint32_t tag;
    std::u16string units;
};

// The toolkit string made from `input` holds `units` and carries one reference, the caller's.
void ExpectCallerOwnedToolkitString(const host::Value &input, const std::u16string &units) {
    CFStringRef made = tkv::CFStringFromHostString(input.AsString());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(UnitsOf(made), units);
    EXPECT_EQ(TKVRetainCount(reinterpret_cast<id>(const_cast<__CFString *>(made))), 1u) << "owned by the caller";
    CFRelease(made);
}

TEST_F(StringBridge, HostStringsBecomeToolkitStringsByTheirTag) {
    const ToToolkitCase cases[] = {
        {"raw bytes read as Mac Roman", "\xA5" "A", tkv::kEncodingRawBytes, u"\u2022A"},
        {"Mac Roman", "\xA5" "A", tkv::kEncodingMacRoman, u"\u2022A"},
        {"UTF-16 of 7 bytes gives 3 units", std::string("A\0B\0C\0D", 7), tkv::kEncodingUTF16, u"ABC"},
        {"UTF-16 keeps zero units", Bytes(std::u16string(u"a\0b", 3)), tkv::kEncodingUTF16, std::u16string(u"a\0b", 3)},
        {"UTF-8 ends at its first zero byte", std::string("ab\0cd", 5), tkv::kEncodingUTF8, u"ab"},
        {"UTF-8", "Gr\u00fc\u00dfe \U0001F600", tkv::kEncodingUTF8, u"Gr\u00fc\u00dfe \U0001F600"},
        {"Windows Latin 1", "\xE9\x80", tkv::kEncodingWindowsLatin1, u"\u00e9\u20ac"},
        {"ASCII", "plain", tkv::kEncodingASCII, u"plain"},
        // Tags of the other encodings Cocoa decodes, one of each family.
        {"Shift-JIS", "\x93\xFA\x96\x7B", 0x0A01, u"\u65E5\u672C"},
        {"EUC-KR", "\xC7\xD1", 0x0940, u"\uD55C"},
        {"Big5", "\xA4\xA4\xA4\xE5", 0x0A03, u"\u4E2D\u6587"},
        {"ISO 2022 JP", "\x1B$BF|K\\\x1B(B", 0x0820, u"\u65E5\u672C"},
        {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", 0x0A02, u"\u041F\u0440\u0438\u0432\u0435\u0442"},
        {"ISO 8859-5", "\xB6\xD0", 0x0205, u"\u0416\u0430"},
        {"Windows Cyrillic", "\xC6\xE0", 0x0502, u"\u0416\u0430"},
        {"DOS Latin US", "\x82", 0x0400, u"\u00E9"},
        {"Mac Cyrillic", "\x86\xE0", 0x0007, u"\u0416\u0430"},
    };
    for (const ToToolkitCase &c : cases) {
        SCOPED_TRACE(c.what);
        host::Value input = HostString(c.bytes, c.tag);
        ExpectCallerOwnedToolkitString(input, c.units);

        // The autoreleased form: alive until the pool goes, with no reference of ours.
        long liveBefore = TKVLiveObjectTotal();
        id pool = NewObject("NSAutoreleasePool");
        id autoreleased = tkv::NSStringFromHostString(input.AsString());
        ASSERT_NE(autoreleased, nil);
        EXPECT_EQ(UnitsOf(reinterpret_cast<CFStringRef>(autoreleased)), c.units);
        Send<void>(pool, "drain");
        EXPECT_EQ(TKVLiveObjectTotal(), liveBefore) << "the string goes with its pool";
        EXPECT_EQ(host_.RefCount(input.AsString()), 1) << "the input is not consumed";
    }
}

// Tags a host string can carry besides those above: the other Unicode forms, whose code units
// hold zero bytes, read by length as UTF-16 is.
constexpr uint32_t kEncodingUTF16BE = 0x10000100;
constexpr uint32_t kEncodingUTF16LE = 0x14000100;
constexpr uint32_t kEncodingUTF32BE = 0x18000100;
constexpr uint32_t kEncodingUTF32LE = 0x1C000100;

TEST_F(StringBridge, EveryUnicodeTagIsReadByLengthWithItsZeroBytes) {
    const ToToolkitCase cases[] = {
        {"UTF-32 in host order", Bytes(U"A\u0100\U0001F600"), tkv::kEncodingUTF32, u"A\u0100\U0001F600"},
        {"UTF-32 keeps U+0000", Bytes(std::u32string(U"a\0b", 3)), tkv::kEncodingUTF32, std::u16string(u"a\0b", 3)},
        {"UTF-32 with a little-endian mark", std::string("\xFF\xFE\0\0", 4) + Bytes(U"A\u0100"), tkv::kEncodingUTF32,
         u"A\u0100"},
        {"UTF-32 with a big-endian mark", std::string("\0\0\xFE\xFF\0\0\0A\0\0\x01\0", 12), tkv::kEncodingUTF32,
         u"A\u0100"},
        {"UTF-32 drops a last partial unit", Bytes(U"AB") + std::string("C\0", 2), tkv::kEncodingUTF32, u"AB"},
        {"UTF-16 big-endian", std::string("\0A\x01\0\xD8\x3D\xDE\0", 8), kEncodingUTF16BE, u"A\u0100\U0001F600"},
        {"UTF-16 big-endian keeps U+0000", std::string("\0a\0\0\0b", 6), kEncodingUTF16BE, std::u16string(u"a\0b", 3)},
        {"UTF-16 little-endian", Bytes(u"A\u0100\U0001F600"), kEncodingUTF16LE, u"A\u0100\U0001F600"},
        {"UTF-16 little-endian drops an odd last byte", std::string("A\0\0\x01" "B", 5), kEncodingUTF16LE, u"A\u0100"},
        {"UTF-32 big-endian", std::string("\0\0\0A\0\x01\xF6\0", 8), kEncodingUTF32BE, u"A\U0001F600"},
        {"UTF-32 little-endian", Bytes(U"A\U0001F600"), kEncodingUTF32LE, u"A\U0001F600"},
    };
    for (const ToToolkitCase &c : cases) {
        SCOPED_TRACE(c.what);
        host::Value input = HostString(c.bytes, c.tag);
        ExpectCallerOwnedToolkitString(input, c.units);
        EXPECT_EQ(host_.RefCount(input.AsString()), 1) << "the input is not consumed";
    }
    // Units that are no text give nil, as undecodable text of any tag does.
    for (uint32_t tag : {tkv::kEncodingUTF32, kEncodingUTF32LE}) {
        host::Value beyond = HostString(Bytes(std::u32string(1, char32_t(0x110000))), tag);
        EXPECT_EQ(tkv::CFStringFromHostString(beyond.AsString()), nullptr);
        // Fewer bytes than one unit hold no unit, as one byte of UTF-16 holds none.
        host::Value partial = HostString(std::string("A\0\0", 3), tag);
        CFStringRef empty = tkv::CFStringFromHostString(partial.AsString());
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(CFStringGetLength(empty), 0);
        CFRelease(empty);
    }
}

TEST_F(StringBridge, UndecodableAndNilHostStringsGiveNilToolkitStrings) {
    // A nil host string reaches a toolkit setter as nil, never as an empty string.
    EXPECT_EQ(tkv::CFStringFromHostString(nullptr), nullptr);
    EXPECT_EQ(tkv::NSStringFromHostString(nullptr), nil);
    host::Value invalid = HostString("\xFF\xFE", tkv::kEncodingUTF8);
    EXPECT_EQ(tkv::CFStringFromHostString(invalid.AsString()), nullptr);
    EXPECT_EQ(tkv::NSStringFromHostString(invalid.AsString()), nil);
}

struct FromToolkitCase {
    const char *what;
    std::u16string units;
    std::string utf8;  // empty: nil expected
};

TEST_F(StringBridge, ToolkitStringsBecomeUTF8HostStringsCutAtTheirFirstZero) {
    const FromToolkitCase cases[] = {
        {"empty string gives nil", u"", ""},
        {"text cut before U+0000", std::u16string(u"ab\0cd", 5), "ab"},
        {"U+0000 first gives nil", std::u16string(u"\0x", 2), ""},
        {"non-ASCII", u"A\u00e9\u20ac\U0001F600", "A\u00e9\u20ac\U0001F600"},
        {"three bytes per unit, long", std::u16string(200, u'\u20ac'), [] {
             std::string s;
             for (int i = 0; i < 200; ++i) s += "\u20ac";
             return s;
         }()},
        {"a surrogate pair across 2048 units", std::u16string(2047, u'a') + u"\U0001F600z",
         std::string(2047, 'a') + "\U0001F600z"},
        {"text longer than the bridge keeps room for", std::u16string(6u << 20, u'q'), std::string(6u << 20, 'q')},
        {"short text right after a long one ends where it ends", u"xy", "xy"},
        {"a lone high surrogate has no UTF-8 form: nil", std::u16string(u"ab") + char16_t(0xD800), ""},
        {"a lone low surrogate, even after U+0000: nil", std::u16string(u"ab\0", 3) + char16_t(0xDC00), ""},
        {"a high surrogate before U+0000: nil", std::u16string(u"a") + char16_t(0xD83D) + char16_t(0), ""},
    };
    for (const FromToolkitCase &c : cases) {
        SCOPED_TRACE(c.what);
        CFStringRef input = NewCFString(c.units);
        for (bool asNSString : {false, true}) {
            host::Value made = host::Value::AdoptString(
                asNSString ? tkv::HostStringFromNSString(reinterpret_cast<id>(const_cast<__CFString *>(input)))
                           : tkv::HostStringFromCFString(input));
            if (c.utf8.empty()) {
                EXPECT_TRUE(made.IsNil()) << "the host's empty string is nil, never a zero-length string";
                continue;
            }
            ASSERT_FALSE(made.IsNil());
            HostStringContents contents = ContentsOf(made.AsString());
            EXPECT_EQ(contents.bytes, c.utf8);
            EXPECT_EQ(contents.encoding, tkv::kEncodingUTF8);
        }
        EXPECT_EQ(TKVRetainCount(reinterpret_cast<id>(const_cast<__CFString *>(input))), 1u) << "not consumed";
        CFRelease(input);
    }
    EXPECT_EQ(tkv::HostStringFromCFString(nullptr), nullptr);
    EXPECT_EQ(tkv::HostStringFromNSString(nil), nullptr);
}

// Every scalar value, U+0001 to U+10FFFF, in strings of about 1024 units each, and every lone
// surrogate, alone and between letters: the host string the bridge makes holds what the
// platform's own CFStringGetCString writes in UTF-8, and nil where the platform writes nothing.
TEST_F(StringBridge, EveryScalarValueAndLoneSurrogateBecomesWhatThePlatformWritesInUTF8) {
    auto expectSame = [](const std::u16string &units) {
        CFStringRef input = NewCFString(units);
        std::vector<char> buffer(units.size() * 3 + 1);
        bool platformWrites =
            CFStringGetCString(input, buffer.data(), static_cast<CFIndex>(buffer.size()), kCFStringEncodingUTF8);
        host::Value made = host::Value::AdoptString(tkv::HostStringFromCFString(input));
        CFRelease(input);
        if (!platformWrites) return made.IsNil();
        return !made.IsNil() && ContentsOf(made.AsString()).bytes == std::string(buffer.data());
    };
    auto append = [](std::u16string &units, char32_t c) {
        if (c < 0x10000) {
            units += static_cast<char16_t>(c);
        } else {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    };
    int differing = 0;
    std::u16string block;
    char32_t first = 1;
    for (char32_t c = 1; c <= 0x110000; ++c) {
        bool end = c == 0x110000;
        if (!end && (c < 0xD800 || c > 0xDFFF)) append(block, c);
        if ((end || block.size() >= 1024) && !block.empty()) {
            if (!expectSame(block)) {
                ++differing;
                ADD_FAILURE() << "scalars from U+" << std::hex << static_cast<uint32_t>(first) << " to U+" << static_cast<uint32_t>(end ? c - 1 : c);
            }
            block.clear();
            first = c + 1;
        }
    }
    for (char16_t lone = 0xD800; lone != 0xE000; ++lone) {
        for (const std::u16string &units : {std::u16string(1, lone), u"a" + std::u16string(1, lone) + u"b"}) {
            if (!expectSame(units)) {
                ++differing;
                ADD_FAILURE() << "lone surrogate " << std::hex << static_cast<unsigned>(lone);
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

id NewData(const std::string &bytes) {
    return Send<id, const void *, NSUInteger>(SendToClass("NSData", "alloc"), "initWithBytes:length:", bytes.data(),
                                              bytes.size());
}

TEST_F(StringBridge, DataBecomesARawHostStringWithEveryByte) {
    const std::string pdf("%PDF-1.4\n\0\0\x01\xFF binary\0tail", 25);
    id data = NewData(pdf);
    host::Value made = host::Value::AdoptString(tkv::HostStringFromNSData(data));
    ASSERT_FALSE(made.IsNil());
    HostStringContents contents = ContentsOf(made.AsString());
    EXPECT_EQ(contents.bytes, pdf);
    EXPECT_EQ(contents.encoding, tkv::kEncodingRawBytes);
    EXPECT_EQ(TKVRetainCount(data), 1u) << "the data object is not consumed";
    Send<void>(data, "release");

    id empty = NewData("");
    EXPECT_EQ(tkv::HostStringFromNSData(empty), nullptr);
    Send<void>(empty, "release");
    EXPECT_EQ(tkv::HostStringFromNSData(nil), nullptr);
}

// What a call writes to standard error and flushes: standard error is fully buffered while the
// call runs, and only what reached the file is read.
template <class Body> std::string FlushedStandardError(Body body) {
    std::fflush(stderr);
    FILE *capture = std::tmpfile();
    int saved = dup(fileno(stderr));
    dup2(fileno(capture), fileno(stderr));
    static char buffer[BUFSIZ];
    setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    body();
    std::string text(4096, '\0');
    ssize_t got = pread(fileno(capture), text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    std::fflush(stderr);
    setvbuf(stderr, nullptr, _IONBF, 0);
    dup2(saved, fileno(stderr));
    close(saved);
    std::fclose(capture);
    return text;
}

TEST_F(StringBridge, PrintHostStringWritesOneUTF8Line) {
    EXPECT_EQ(FlushedStandardError([] { tkv::PrintHostString(nullptr); }), "\n");
    struct {
        const char *what;
        host::Value string;
    } cases[] = {
        {"UTF-8", HostString("Gr\u00fc\u00dfe", tkv::kEncodingUTF8)},
        {"UTF-16", HostString(Bytes(u"Gr\u00fc\u00dfe"), tkv::kEncodingUTF16)},
        {"Windows Latin 1", HostString("Gr\xFC\xDF" "e", tkv::kEncodingWindowsLatin1)},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FlushedStandardError([&] { tkv::PrintHostString(c.string.AsString()); }), "Gr\u00fc\u00dfe\n");
        EXPECT_EQ(host_.RefCount(c.string.AsString()), 1) << "not consumed, and the converted copy given back";
    }
}

}  // namespace
}  // namespace plugin_core_test
