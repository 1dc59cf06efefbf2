// CoreFoundation's text encodings: every family the platform converts, each with a text of its
// script written out and read back, against the bytes the encoding's own tables give where they
// are short enough to write here; the encodings no converter serves stay unknown.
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

class EncodingsTest : public PlatformTest {};

struct Case {
    const char *name;
    CFStringEncoding encoding;
    std::u16string text;
    std::string bytes;  // empty: read back only
};

const Case kCases[] = {
    // Unicode
    {"UTF7", 0x04000100, u"Hi Mom -\u263A-!", "Hi Mom -+Jjo--!"},
    {"UTF7_IMAP", 0x0A10, u"\u65E5\u672C\u8A9E & co", "&ZeVnLIqe- &- co"},
    // Mac script encodings
    {"MacCyrillic", 0x0007, u"\u0416\u0430", "\x86\xE0"},
    {"MacGreek", 0x0006, u"\u03A9\u03B1", ""},
    {"MacCentralEurRoman", 0x001D, u"\u0141\u00F3d\u017A", ""},
    {"MacTurkish", 0x0023, u"\u011F\u015F\u0131", ""},
    // ISO 8859
    {"ISOLatin2", 0x0202, u"\u0141\u00F3d\u017A", "\xA3\xF3" "d\xBC"},
    {"ISOLatin3", 0x0203, u"\u0125\u0109", "\xB6\xE6"},
    {"ISOLatin4", 0x0204, u"\u0101\u012B", ""},
    {"ISOLatinCyrillic", 0x0205, u"\u0416\u0430", "\xB6\xD0"},
    {"ISOLatinArabic", 0x0206, u"\u0627\u0628", "\xC7\xC8"},
    {"ISOLatinGreek", 0x0207, u"\u03A9\u03B1", "\xD9\xE1"},
    {"ISOLatinHebrew", 0x0208, u"\u05D0\u05D1", "\xE0\xE1"},
    {"ISOLatin5", 0x0209, u"\u011F\u015F", "\xF0\xFE"},
    {"ISOLatin6", 0x020A, u"\u0138\u0101", ""},
    {"ISOLatinThai", 0x020B, u"\u0E01\u0E02", "\xA1\xA2"},
    {"ISOLatin7", 0x020D, u"\u0105\u201D", ""},
    {"ISOLatin8", 0x020E, u"\u0175\u1E83", ""},
    {"ISOLatin9", 0x020F, u"\u20AC\u0153", "\xA4\xBD"},
    // DOS code pages
    {"DOSLatinUS", 0x0400, u"\u00E9\u2591", "\x82\xB0"},
    {"DOSGreek", 0x0405, u"\u0391\u03A9", "\x80\x97"},
    {"DOSBalticRim", 0x0406, u"\u0105\u012F", ""},
    {"DOSLatin1", 0x0410, u"\u00E9\u00DF", "\x82\xE1"},
    {"DOSGreek1", 0x0411, u"\u0391\u03A9", ""},
    {"DOSLatin2", 0x0412, u"\u0142\u0107", "\x88\x86"},
    {"DOSCyrillic", 0x0413, u"\u0416\u0436", ""},
    {"DOSTurkish", 0x0414, u"\u011F\u0131", ""},
    {"DOSPortuguese", 0x0415, u"\u00E3\u00F5", ""},
    {"DOSIcelandic", 0x0416, u"\u00F0\u00FE", ""},
    {"DOSHebrew", 0x0417, u"\u05D0\u05D1", "\x80\x81"},
    {"DOSCanadianFrench", 0x0418, u"\u00E9\u00E8", "\x82\x8A"},
    {"DOSArabic", 0x0419, u"\u0660\u0661", "\xB0\xB1"},
    {"DOSNordic", 0x041A, u"\u00F8\u00E5", ""},
    {"DOSRussian", 0x041B, u"\u0416\u0430", "\x86\xA0"},
    {"DOSGreek2", 0x041C, u"\u0391\u03A9", ""},
    {"DOSThai", 0x041D, u"\u0E01\u0E02", "\xA1\xA2"},
    {"DOSJapanese", 0x0420, u"\u65E5\u672C", "\x93\xFA\x96\x7B"},
    {"DOSChineseSimplif", 0x0421, u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
    {"DOSKorean", 0x0422, u"\uD55C", "\xC7\xD1"},
    {"DOSChineseTrad", 0x0423, u"\u4E2D\u6587", "\xA4\xA4\xA4\xE5"},
    // Windows code pages
    {"WindowsLatin2", 0x0501, u"\u0142\u0107", "\xB3\xE6"},
    {"WindowsCyrillic", 0x0502, u"\u0416\u0430", "\xC6\xE0"},
    {"WindowsGreek", 0x0503, u"\u03A9\u03B1", "\xD9\xE1"},
    {"WindowsLatin5", 0x0504, u"\u011F\u015F", "\xF0\xFE"},
    {"WindowsHebrew", 0x0505, u"\u05D0\u05D1", "\xE0\xE1"},
    {"WindowsArabic", 0x0506, u"\u0627\u0628", "\xC7\xC8"},
    {"WindowsBalticRim", 0x0507, u"\u0105\u012F", ""},
    {"WindowsVietnamese", 0x0508, u"\u01A1\u01B0", ""},
    // national standards
    {"GBK_95", 0x0631, u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
    {"GB_18030_2000", 0x0632, u"\u4E2D\u6587\U00020000", ""},
    // ISO 2022
    {"ISO_2022_JP", 0x0820, u"\u65E5\u672C", "\x1B$BF|K\\\x1B(B"},
    {"ISO_2022_JP_2", 0x0821, u"\u65E5\u672C", ""},
    {"ISO_2022_JP_1", 0x0822, u"\u65E5\u672C", ""},
    {"ISO_2022_CN", 0x0830, u"\u4E2D\u6587", ""},
    {"ISO_2022_CN_EXT", 0x0831, u"\u4E2D\u6587", ""},
    {"ISO_2022_KR", 0x0840, u"\uD55C", ""},
    // EUC
    {"EUC_JP", 0x0920, u"\u65E5\u672C", "\xC6\xFC\xCB\xDC"},
    {"EUC_CN", 0x0930, u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
    {"EUC_TW", 0x0931, u"\u4E2D\u6587", ""},
    {"EUC_KR", 0x0940, u"\uD55C", "\xC7\xD1"},
    // other national and vendor encodings
    {"ShiftJIS", 0x0A01, u"\u65E5\u672C", "\x93\xFA\x96\x7B"},
    {"KOI8_R", 0x0A02, u"\u041F\u0440\u0438\u0432\u0435\u0442", "\xF0\xD2\xC9\xD7\xC5\xD4"},
    {"Big5", 0x0A03, u"\u4E2D\u6587", "\xA4\xA4\xA4\xE5"},
    {"HZ_GB_2312", 0x0A05, u"\u4E2D\u6587", "~{VPND"},  // ICU leaves GB mode open at the end
    {"Big5_HKSCS_1999", 0x0A06, u"\u4E2D\u6587", ""},
    {"KOI8_U", 0x0A08, u"\u0457\u0454", "\xA7\xA4"},
    // EBCDIC
    {"EBCDIC_CP037", 0x0C02, u"Aa1", "\xC1\x81\xF1"},
};

// Each text goes out in the encoding (to the bytes the encoding's tables give, where written)
// and comes back as it was.
TEST_F(EncodingsTest, EachFamilyWritesAndReadsItsScript) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(CFStringIsEncodingAvailable(c.encoding));
        CFStringRef text =
            CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(c.text.data()), CFIndex(c.text.size()));
        char buffer[64];
        bool writes = CFStringGetCString(text, buffer, sizeof buffer, c.encoding);
        CFRelease(text);
        ASSERT_TRUE(writes);
        std::string written(buffer);
        if (!c.bytes.empty()) EXPECT_EQ(written, c.bytes);
        EXPECT_NE(written, std::string(c.text.begin(), c.text.end())) << "not merely the low bytes";

        CFStringRef back = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(written.data()),
                                                   CFIndex(written.size()), c.encoding, false);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Units(back), c.text);
        CFRelease(back);
    }
}

// A character the encoding has no byte for is refused on the way out, not replaced.
TEST_F(EncodingsTest, TextOutsideTheEncodingIsRefused) {
    const struct {
        CFStringEncoding encoding;
        std::u16string text;
    } cases[] = {{0x0A02, u"\u65E5"}, {0x0A01, u"\u0416\u0436\u0100"}, {0x0205, u"\u03A9"}, {0x0502, u"\u05D0"},
                 {0x0940, u"\u0E01"}, {0x0C02, u"\u20AC"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoding);
        CFStringRef text =
            CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(c.text.data()), CFIndex(c.text.size()));
        char buffer[32];
        EXPECT_FALSE(CFStringGetCString(text, buffer, sizeof buffer, c.encoding));
        CFRelease(text);
    }
}

// Encodings that no converter here serves are unknown: nothing decodes in them.
TEST_F(EncodingsTest, EncodingsWithoutAConverterAreUnknown) {
    const CFStringEncoding unknown[] = {0x0001 /* MacJapanese */, 0x0004 /* MacArabic */, 0x0021 /* MacSymbol */,
                                        0x0601 /* ANSEL */, 0x0B01 /* NextStepLatin */, 0x0BFF /* NonLossyASCII */,
                                        0x0A07 /* VISCII */, 0x1234};
    for (CFStringEncoding encoding : unknown) {
        SCOPED_TRACE(encoding);
        EXPECT_FALSE(CFStringIsEncodingAvailable(encoding));
        const UInt8 bytes[] = {'a', 'b'};
        EXPECT_EQ(CFStringCreateWithBytes(nullptr, bytes, 2, encoding, false), nullptr);
    }
}

}  // namespace

namespace {

// Foundation's own numbers for the encodings it names reach the same converters.
TEST_F(EncodingsTest, FoundationEncodingsNameTheirCoreFoundationEncodings) {
    const struct {
        NSStringEncoding encoding;
        const char *name;
        std::string bytes;
        const char *utf8;
    } cases[] = {
        {3, "NSJapaneseEUCStringEncoding", "\xC6\xFC\xCB\xDC", "\u65E5\u672C"},
        {8, "NSShiftJISStringEncoding", "\x93\xFA\x96\x7B", "\u65E5\u672C"},
        {9, "NSISOLatin2StringEncoding", "\xA3\xF3", "\u0141\u00F3"},
        {11, "NSWindowsCP1251StringEncoding", "\xC6\xE0", "\u0416\u0430"},
        {13, "NSWindowsCP1253StringEncoding", "\xD9\xE1", "\u03A9\u03B1"},
        {14, "NSWindowsCP1254StringEncoding", "\xF0\xFE", "\u011F\u015F"},
        {15, "NSWindowsCP1250StringEncoding", "\xB3\xE6", "\u0142\u0107"},
        {21, "NSISO2022JPStringEncoding", "\x1B$BF|K\\\x1B(B", "\u65E5\u672C"},
        {0x80000A02, "KOI8-R through the CoreFoundation bit", "\xF0\xD2", "\u041F\u0440"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        id s = objc::Send<id>(objc::Send<id>(Cls("NSString"), Sel("alloc")), Sel("initWithBytes:length:encoding:"),
                              static_cast<const void *>(c.bytes.data()), (NSUInteger)c.bytes.size(), c.encoding);
        ASSERT_NE(s, nil);
        EXPECT_EQ(std::string(objc::Send<const char *>(s, Sel("UTF8String"))), c.utf8);
        objc::Send<void>(s, Sel("release"));
    }
}

}  // namespace
