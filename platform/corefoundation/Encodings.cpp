// Text encodings through ICU converters, one cached converter per encoding.
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstring>
#include <map>

#include "../foundation/FoundationPrivate.h"

namespace platform {
namespace {

struct EncodingRow {
    CFStringEncoding encoding;
    const char *icuName;
    int unitSize;  // 1, 2 or 4: width of a code unit, for the byte-order mark and the terminator
};

constexpr EncodingRow kEncodings[] = {
#define TKV_ENCODING(name, value, icuName, unitSize) {CFStringEncoding(value), icuName, unitSize},
#include "Encodings.def"
#undef TKV_ENCODING
};

const EncodingRow *FindEncoding(CFStringEncoding encoding) {
    for (const EncodingRow &row : kEncodings) {
        if (row.encoding == encoding) return &row;
    }
    return nullptr;
}

UConverter *ConverterFor(const char *icuName) {
    // Never destroyed, so converters stay reachable and usable until the process ends.
    static auto &converters = *new std::map<std::string, UConverter *>;
    auto it = converters.find(icuName);
    if (it != converters.end()) {
        ucnv_reset(it->second);
        return it->second;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(icuName, &status);
    if (U_FAILURE(status)) return nullptr;
    // Refuse instead of substituting: an undecodable byte or unmappable character is a failure.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    converters.emplace(icuName, converter);
    return converter;
}

// A leading byte-order mark picks the byte order of UTF-16 / UTF-32 text and is dropped.
const char *ApplyByteOrderMark(const EncodingRow &row, const unsigned char *&bytes, size_t &length) {
    if (row.unitSize == 2 && length >= 2) {
        if (bytes[0] == 0xFF && bytes[1] == 0xFE) { bytes += 2; length -= 2; return "UTF-16LE"; }
        if (bytes[0] == 0xFE && bytes[1] == 0xFF) { bytes += 2; length -= 2; return "UTF-16BE"; }
    }
    if (row.unitSize == 4 && length >= 4) {
        static const unsigned char le[] = {0xFF, 0xFE, 0, 0}, be[] = {0, 0, 0xFE, 0xFF};
        if (!std::memcmp(bytes, le, 4)) { bytes += 4; length -= 4; return "UTF-32LE"; }
        if (!std::memcmp(bytes, be, 4)) { bytes += 4; length -= 4; return "UTF-32BE"; }
    }
    return row.icuName;
}

}  // namespace

// UTF-8, the common case, through ICU's direct converter in one pass: it refuses ill-formed
// text as the UTF-8 converter with a stopping callback does, without the converter's state.
// UTF-8 never takes more UTF-16 units than bytes.
static bool DecodeUTF8(const unsigned char *bytes, size_t length, std::u16string &out) {
    if (length > size_t(INT32_MAX)) return false;
    ReserveTextStorage(out, length);
    out.resize(length);
    int32_t units = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar *>(out.data()), int32_t(length), &units,
                  reinterpret_cast<const char *>(bytes), int32_t(length), &status);
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    out.resize(size_t(units));
    if (out.capacity() > 2 * out.size() + 64) out.shrink_to_fit();
    return true;
}

static bool DecodeWithConverter(const unsigned char *bytes, size_t length, CFStringEncoding encoding,
                                bool checkByteOrderMark, std::u16string &out);
static bool EncodeWithConverter(const std::u16string &text, CFStringEncoding encoding, std::string &out);

bool IsKnownEncoding(CFStringEncoding encoding) { return FindEncoding(encoding) != nullptr; }

CFStringEncoding EncodingFromNS(NSStringEncoding encoding) {
    switch (encoding) {
    case NSASCIIStringEncoding: return kCFStringEncodingASCII;
    case NSUTF8StringEncoding: return kCFStringEncodingUTF8;
    case NSISOLatin1StringEncoding: return kCFStringEncodingISOLatin1;
    case NSUTF16StringEncoding: return kCFStringEncodingUTF16;
    case NSWindowsCP1252StringEncoding: return kCFStringEncodingWindowsLatin1;
    case NSMacOSRomanStringEncoding: return kCFStringEncodingMacRoman;
    case 3: return 0x0920;  // NSJapaneseEUCStringEncoding: EUC-JP
    case 8: return 0x0420;  // NSShiftJISStringEncoding: Windows code page 932, as Cocoa maps it
    case 9: return 0x0202;  // NSISOLatin2StringEncoding
    case 11: return 0x0502;  // NSWindowsCP1251StringEncoding
    case 13: return 0x0503;  // NSWindowsCP1253StringEncoding
    case 14: return 0x0504;  // NSWindowsCP1254StringEncoding
    case 15: return 0x0501;  // NSWindowsCP1250StringEncoding
    case 21: return 0x0820;  // NSISO2022JPStringEncoding
    default: break;
    }
    // Foundation writes other CoreFoundation encodings with the top bit set.
    if (encoding & 0x80000000UL) {
        CFStringEncoding cf = CFStringEncoding(encoding & 0x7FFFFFFFUL);
        if (IsKnownEncoding(cf)) return cf;
    }
    return kCFStringEncodingInvalidId;
}

// The conversions fail as CoreFoundation's do when memory runs out: they answer false (and the
// creation functions NULL), and nothing is thrown through the caller.
bool DecodeBytes(const unsigned char *bytes, size_t length, CFStringEncoding encoding, bool checkByteOrderMark,
                 std::u16string &out) {
    return WithoutExhaustion([&] { return DecodeWithConverter(bytes, length, encoding, checkByteOrderMark, out); },
                             [&] { std::u16string().swap(out); });
}

bool EncodeText(const std::u16string &text, CFStringEncoding encoding, std::string &out) {
    return WithoutExhaustion([&] { return EncodeWithConverter(text, encoding, out); },
                             [&] { std::string().swap(out); });
}

static bool DecodeWithConverter(const unsigned char *bytes, size_t length, CFStringEncoding encoding,
                                bool checkByteOrderMark, std::u16string &out) {
    const EncodingRow *row = FindEncoding(encoding);
    if (!row) return false;
    if (length % size_t(row->unitSize) != 0) return false;
    const char *icuName = checkByteOrderMark ? ApplyByteOrderMark(*row, bytes, length) : row->icuName;
    out.clear();
    if (length == 0) return true;
    if (encoding == kCFStringEncodingUTF8) return DecodeUTF8(bytes, length, out);
    UConverter *converter = ConverterFor(icuName);
    if (!converter) return false;
    // One pass into room for one unit per byte, which holds the text of every byte encoding but
    // those that expand a byte into several units; for those a second pass gets the exact room.
    // Text filling the room exactly is reported as "not terminated", which is fine.
    const auto *source = reinterpret_cast<const char *>(bytes);
    UErrorCode status = U_ZERO_ERROR;
    ReserveTextStorage(out, length);
    out.resize(length);
    int32_t needed = ucnv_toUChars(converter, reinterpret_cast<UChar *>(out.data()), int32_t(length), source,
                                   int32_t(length), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(size_t(needed));
        status = U_ZERO_ERROR;
        ucnv_reset(converter);
        needed = ucnv_toUChars(converter, reinterpret_cast<UChar *>(out.data()), needed, source, int32_t(length),
                               &status);
    }
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    out.resize(size_t(needed));
    // Text of many bytes a unit (most of East Asian UTF-8) keeps no more room than it needs.
    if (out.capacity() > 2 * out.size() + 64) out.shrink_to_fit();
    return true;
}

static bool EncodeWithConverter(const std::u16string &text, CFStringEncoding encoding, std::string &out) {
    const EncodingRow *row = FindEncoding(encoding);
    if (!row) return false;
    out.clear();
    if (text.empty()) return true;
    UConverter *converter = ConverterFor(row->icuName);
    if (!converter) return false;
    UErrorCode status = U_ZERO_ERROR;
    const UChar *source = reinterpret_cast<const UChar *>(text.data());
    int32_t needed = ucnv_fromUChars(converter, nullptr, 0, source, int32_t(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
    out.resize(size_t(needed));
    status = U_ZERO_ERROR;
    ucnv_reset(converter);
    ucnv_fromUChars(converter, out.data(), needed, source, int32_t(text.size()), &status);
    return status == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(status);
}

int EncodingUnitSize(CFStringEncoding encoding) {
    const EncodingRow *row = FindEncoding(encoding);
    return row ? row->unitSize : 1;
}

std::u16string FromUTF8(std::string_view utf8) {
    std::u16string out;
    if (!DecodeBytes(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size(), kCFStringEncodingUTF8, false, out)) {
        // Internal text is always valid UTF-8; say so loudly if not.
        Fatal("text is not valid UTF-8: \"%.*s\"", int(utf8.size()), utf8.data());
    }
    return out;
}

std::string ToUTF8(const std::u16string &text) {
    std::string out;
    if (!EncodeText(text, kCFStringEncodingUTF8, out)) {
        // Lone surrogates have no UTF-8 form; write the replacement character instead.
        out.clear();
        UErrorCode status = U_ZERO_ERROR;
        int32_t needed = 0;
        u_strToUTF8WithSub(nullptr, 0, &needed, reinterpret_cast<const UChar *>(text.data()), int32_t(text.size()),
                           0xFFFD, nullptr, &status);
        out.resize(size_t(needed));
        status = U_ZERO_ERROR;
        u_strToUTF8WithSub(out.data(), needed, &needed, reinterpret_cast<const UChar *>(text.data()),
                           int32_t(text.size()), 0xFFFD, nullptr, &status);
    }
    return out;
}

}  // namespace platform
