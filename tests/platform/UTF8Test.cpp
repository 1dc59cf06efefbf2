// UTF-8 both ways through CoreFoundation, the form most text crosses the toolkit in: every
// scalar value against the bytes UTF-8's definition gives (written out here, bit by bit), every
// ill-formed sequence refused, and CFStringGetCString's buffer bound kept to the byte.
#include <cstring>
#include <string>
#include <vector>

#include "Support.h"

namespace {

std::u16string Units(CFStringRef s) {
    std::u16string out(size_t(CFStringGetLength(s)), u'\0');
    CFStringGetCharacters(s, CFRange{0, CFIndex(out.size())}, reinterpret_cast<UniChar *>(out.data()));
    return out;
}

// The definition's bytes for one scalar value.
void AppendUTF8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void AppendUTF16(std::u16string &out, char32_t c) {
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        out += char16_t(0xD800 + ((c - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

class UTF8Test : public PlatformTest {};

// Every scalar value from U+0001 (U+0000 would end a C string), in blocks of about 4,000 units
// with ASCII between them so that runs of each width meet runs of the others, read from UTF-8
// and written back.
TEST_F(UTF8Test, EveryScalarValueReadsAndWritesAsItsDefinitionSays) {
    int differing = 0;
    std::string bytes;
    std::u16string units;
    char32_t first = 1;
    auto check = [&](char32_t last) {
        CFStringRef read = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                                                   CFIndex(bytes.size()), kCFStringEncodingUTF8, false);
        CFStringRef fromC = CFStringCreateWithCString(nullptr, bytes.c_str(), kCFStringEncodingUTF8);
        bool same = read && fromC && Units(read) == units && Units(fromC) == units;
        if (read) {
            std::vector<char> written(bytes.size() + 1, '\x7F');
            same = same && CFStringGetCString(read, written.data(), CFIndex(written.size()), kCFStringEncodingUTF8) &&
                   std::string(written.data(), written.size()) == bytes + '\0';
            CFRelease(read);
        }
        if (fromC) CFRelease(fromC);
        if (!same) {
            ++differing;
            ADD_FAILURE() << std::hex << "U+" << uint32_t(first) << " to U+" << uint32_t(last);
        }
        bytes.clear();
        units.clear();
    };
    for (char32_t c = 1; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        if (units.empty()) first = c;
        AppendUTF8(bytes, c);
        AppendUTF16(units, c);
        if (c % 7 == 0) {
            bytes += "ab";
            units += u"ab";
        }
        if (units.size() >= 4000) check(c);
    }
    if (!units.empty()) check(0x10FFFF);
    EXPECT_EQ(differing, 0);
}

// Sequences that are not UTF-8, alone and after a long ASCII run (where a reader may take a
// faster path), are refused rather than read.
TEST_F(UTF8Test, IllFormedSequencesAreRefused) {
    struct Bad {
        const char *name;
        std::string bytes;
    };
    const Bad kBad[] = {
        {"stray continuation byte", "\x80"},
        {"lead byte without its continuation", "\xC3"},
        {"three-byte lead cut short", "\xE6\x97"},
        {"four-byte lead cut short", "\xF0\x9F\x98"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong U+0000", "\xC0\x80"},
        {"overlong three bytes", "\xE0\x80\xAF"},
        {"overlong four bytes", "\xF0\x80\x80\xAF"},
        {"high surrogate written as UTF-8", "\xED\xA0\x80"},
        {"low surrogate written as UTF-8", "\xED\xBF\xBF"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"lead byte F5", "\xF5\x80\x80\x80"},
        {"byte FE", "\xFE"},
        {"byte FF", "\xFF"},
        {"continuation replaced by ASCII", "\xC3" "A"},
    };
    const std::string ascii(5000, 'a');
    for (const Bad &bad : kBad) {
        for (const std::string &text : {bad.bytes, ascii + bad.bytes, ascii + bad.bytes + ascii}) {
            CFStringRef read = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(text.data()),
                                                       CFIndex(text.size()), kCFStringEncodingUTF8, false);
            EXPECT_EQ(read, nullptr) << bad.name << " after " << text.size() - bad.bytes.size() << " bytes";
            if (read) CFRelease(read);
            CFStringRef fromC = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
            EXPECT_EQ(fromC, nullptr) << bad.name << " (C string)";
            if (fromC) CFRelease(fromC);
        }
    }
}

// The buffer must hold the text and its terminator: one byte short is refused, whatever the
// width of the last character, and a string with an unpaired surrogate anywhere has no UTF-8.
TEST_F(UTF8Test, WritingNeedsRoomForTheTextAndItsTerminator) {
    struct Case {
        const char *name;
        std::u16string units;
        size_t bytes;  // without the terminator
    };
    const Case kCases[] = {
        {"ASCII", u"abc", 3},
        {"ends in two bytes", u"ab\u00E9", 4},
        {"ends in three bytes", u"ab\u65E5", 5},
        {"ends in a pair", u"ab\U0001F600", 6},
        {"long ASCII", std::u16string(3000, u'x'), 3000},
    };
    for (const Case &c : kCases) {
        CFStringRef s = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(c.units.data()),
                                                     CFIndex(c.units.size()));
        std::vector<char> buffer(c.bytes + 8, '\x7F');
        EXPECT_FALSE(CFStringGetCString(s, buffer.data(), CFIndex(c.bytes), kCFStringEncodingUTF8)) << c.name;
        EXPECT_TRUE(CFStringGetCString(s, buffer.data(), CFIndex(c.bytes + 1), kCFStringEncodingUTF8)) << c.name;
        EXPECT_EQ(std::strlen(buffer.data()), c.bytes) << c.name;
        CFRelease(s);
    }
    for (const std::u16string &units : {std::u16string(u"a\xD800"), std::u16string(u"\xDC00" "b"),
                                        std::u16string(4000, u'a') + u'\xDBFF' + u'a', std::u16string(u"\xDC00\xD800")}) {
        CFStringRef s =
            CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(units.data()), CFIndex(units.size()));
        std::vector<char> buffer(units.size() * 3 + 1);
        EXPECT_FALSE(CFStringGetCString(s, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8))
            << "unpaired surrogate in " << units.size() << " units";
        CFRelease(s);
    }
}

}  // namespace
