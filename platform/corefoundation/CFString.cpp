// CFString functions and string formatting with %@.
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstring>

#include "../foundation/FoundationPrivate.h"

namespace platform {
namespace {

StringObject *StringArg(CFStringRef s) { return AsString(reinterpret_cast<id>(const_cast<__CFString *>(s))); }

// A CF string argument that is a live string object, or nullptr for NULL. Anything else is a
// programming error that the real system would crash on: say so and stop.
StringObject *CheckedString(CFStringRef s, const char *function) {
    if (!s) return nullptr;
    if (!IsLiveObject(s)) Fatal("%s: %p is not a live object", function, static_cast<const void *>(s));
    StringObject *obj = StringArg(s);
    if (!obj) Fatal("%s: %p is a %s, not a string", function, static_cast<const void *>(s),
                    object_getClassName(reinterpret_cast<id>(const_cast<__CFString *>(s))));
    return obj;
}

CFStringRef Result(StringObject *obj) { return reinterpret_cast<CFStringRef>(static_cast<objc_object *>(obj)); }

void AppendASCII(std::u16string &out, const char *text) {
    while (*text) out += char16_t(static_cast<unsigned char>(*text++));
}

// Formats one printf directive (everything but %@, %S and %%) with snprintf.
template <class T> void AppendPrintf(std::u16string &out, const std::string &directive, T value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, directive.c_str(), value);
    if (n < 0) return;
    if (size_t(n) < sizeof small) {
        AppendASCII(out, small);
        return;
    }
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), directive.c_str(), value);
    big.pop_back();
    out += FromUTF8(big);
}

// ---------- formatting ----------
// The arguments travel as a pointer to one va_list, so that every step takes its values from
// the same list, in the order of the directives.

// One directive of a format: "%" with its flags, width and precision as snprintf takes them,
// the length modifier, and the conversion character ('?' for one outside ASCII).
struct Directive {
    std::string printf = "%";
    std::string length;
    char conversion = 0;
};

bool IsOneOf(char16_t c, const char *set) { return c < 128 && c != 0 && std::strchr(set, char(c)); }

// A width or precision: digits, or '*' for an int taken from the arguments.
void ReadNumber(const std::u16string &format, size_t &i, va_list *args, Directive &d) {
    if (i < format.size() && format[i] == u'*') {
        ++i;
        d.printf += std::to_string(va_arg(*args, int));
        return;
    }
    while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') d.printf += char(format[i++]);
}

// Reads the directive whose '%' is at format[i] and moves i past it. False when the format
// ends before the conversion character.
bool ReadDirective(const std::u16string &format, size_t &i, va_list *args, Directive &d) {
    size_t n = format.size();
    ++i;
    while (i < n && IsOneOf(format[i], "-+ #0'")) d.printf += char(format[i++]);
    ReadNumber(format, i, args, d);
    if (i < n && format[i] == u'.') {
        d.printf += '.';
        ++i;
        ReadNumber(format, i, args, d);
    }
    while (i < n && IsOneOf(format[i], "hlqLzjt")) d.length += char(format[i++]);
    if (i >= n) return false;
    d.conversion = format[i] < 128 ? char(format[i]) : '?';
    ++i;
    return true;
}

// %@: a string's own text, another object's description, "(null)" for nil.
void AppendObject(std::u16string &out, id obj) {
    if (!obj) out += u"(null)";
    else if (StringObject *s = AsString(obj)) out += s->text;
    else out += FromUTF8(Describe(obj));
}

// %d %i %u %o %x %X: the argument's width comes from the length modifier; l, z and t are
// long here, ll, q and j long long.
void AppendInteger(std::u16string &out, Directive d, va_list *args) {
    bool isSigned = d.conversion == 'd' || d.conversion == 'i';
    if (d.length == "ll" || d.length == "q" || d.length == "j") {
        d.printf += "ll";
        d.printf += d.conversion;
        if (isSigned) AppendPrintf(out, d.printf, va_arg(*args, long long));
        else AppendPrintf(out, d.printf, va_arg(*args, unsigned long long));
    } else if (d.length == "l" || d.length == "z" || d.length == "t") {
        d.printf += 'l';
        d.printf += d.conversion;
        if (isSigned) AppendPrintf(out, d.printf, va_arg(*args, long));
        else AppendPrintf(out, d.printf, va_arg(*args, unsigned long));
    } else {
        if (d.length == "h" || d.length == "hh") d.printf += d.length;
        d.printf += d.conversion;
        if (isSigned) AppendPrintf(out, d.printf, va_arg(*args, int));
        else AppendPrintf(out, d.printf, va_arg(*args, unsigned int));
    }
}

// %f %F %e %E %g %G %a %A: a double, or a long double with L.
void AppendFloating(std::u16string &out, Directive d, va_list *args) {
    if (d.length == "L") {
        d.printf += 'L';
        d.printf += d.conversion;
        AppendPrintf(out, d.printf, va_arg(*args, long double));
    } else {
        d.printf += d.conversion;
        AppendPrintf(out, d.printf, va_arg(*args, double));
    }
}

// %s: C text read as UTF-8, or as Mac OS Roman when it is not valid UTF-8.
void AppendCString(std::u16string &out, const char *text) {
    if (!text) {
        out += u"(null)";
        return;
    }
    auto bytes = reinterpret_cast<const unsigned char *>(text);
    size_t length = std::strlen(text);
    std::u16string decoded;
    if (!DecodeBytes(bytes, length, kCFStringEncodingUTF8, false, decoded))
        DecodeBytes(bytes, length, kCFStringEncodingMacRoman, false, decoded);
    out += decoded;
}

// Appends what one directive stands for; false for a conversion this formatter does not know.
bool AppendConversion(std::u16string &out, const Directive &d, va_list *args) {
    switch (d.conversion) {
    case '%': out += u'%'; return true;
    case '@': AppendObject(out, va_arg(*args, id)); return true;
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': AppendInteger(out, d, args); return true;
    case 'c': out += char16_t(static_cast<unsigned char>(va_arg(*args, int))); return true;
    case 'C': out += char16_t(va_arg(*args, unsigned int)); return true;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        AppendFloating(out, d, args);
        return true;
    case 's': AppendCString(out, va_arg(*args, const char *)); return true;
    case 'S': {
        const char16_t *text = va_arg(*args, const char16_t *);
        out += text ? text : u"(null)";
        return true;
    }
    case 'p': AppendPrintf(out, d.printf + 'p', va_arg(*args, void *)); return true;
    default: return false;
    }
}

}  // namespace

std::u16string FormatText(const std::u16string &format, va_list args) {
    va_list remaining;
    va_copy(remaining, args);
    std::u16string out;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != u'%') {
            out += format[i++];
            continue;
        }
        size_t start = i;
        Directive directive;
        if (!ReadDirective(format, i, &remaining, directive)) {
            // The format ends inside a directive: keep its text as written.
            out.append(format, start, std::u16string::npos);
            break;
        }
        // Not a directive this formatter knows: keep the text as written.
        if (!AppendConversion(out, directive, &remaining)) out.append(format, start, i - start);
    }
    va_end(remaining);
    return out;
}

}  // namespace platform

namespace platform {
TKV_INTERNAL Boolean WriteCString(StringObject *s, char *buffer, CFIndex bufferSize, CFStringEncoding encoding);
}  // namespace platform

using namespace platform;

extern "C" {

// Every function that makes or writes a string answers NULL or false when memory runs out
// (WithoutExhaustion), as CoreFoundation's do.
CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char *cStr, CFStringEncoding encoding) {
    if (!cStr) return nullptr;
    return WithoutExhaustion([&]() -> CFStringRef {
        std::u16string text;
        if (!DecodeBytes(reinterpret_cast<const unsigned char *>(cStr), std::strlen(cStr), encoding, false, text))
            return nullptr;
        return Result(NewStringObject(std::move(text)));
    });
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar *chars, CFIndex numChars) {
    if (numChars < 0 || (!chars && numChars > 0)) return nullptr;
    return WithoutExhaustion([&] {
        std::u16string text;
        ReserveTextStorage(text, size_t(numChars));
        if (numChars) text.assign(reinterpret_cast<const char16_t *>(chars), size_t(numChars));
        return Result(NewStringObject(std::move(text)));
    });
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8 *bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean) {
    if (numBytes < 0 || (!bytes && numBytes > 0)) return nullptr;
    return WithoutExhaustion([&]() -> CFStringRef {
        std::u16string text;
        // A leading byte-order mark is honoured for UTF-16 and UTF-32, as CoreFoundation does.
        if (!DecodeBytes(bytes, size_t(numBytes), encoding, true, text)) return nullptr;
        return Result(NewStringObject(std::move(text)));
    });
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex maxLength, CFStringRef theString) {
    StringObject *source = CheckedString(theString, "CFStringCreateMutableCopy");
    if (!source) return nullptr;
    return WithoutExhaustion([&] {
        std::u16string text(source->text, 0, maxLength > 0 ? size_t(maxLength) : std::u16string::npos);
        return reinterpret_cast<CFMutableStringRef>(static_cast<objc_object *>(NewStringObject(std::move(text), true)));
    });
}

CFIndex CFStringGetLength(CFStringRef theString) {
    StringObject *s = CheckedString(theString, "CFStringGetLength");
    return s ? CFIndex(s->text.size()) : 0;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx) {
    StringObject *s = CheckedString(theString, "CFStringGetCharacterAtIndex");
    if (!s) return 0;
    if (idx < 0 || size_t(idx) >= s->text.size())
        Fatal("CFStringGetCharacterAtIndex: index %ld is outside the string of length %lu", idx,
              static_cast<unsigned long>(s->text.size()));
    return s->text[size_t(idx)];
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar *buffer) {
    StringObject *s = CheckedString(theString, "CFStringGetCharacters");
    if (!s || range.length == 0) return;
    if (range.location < 0 || range.length < 0 || size_t(range.location) + size_t(range.length) > s->text.size())
        Fatal("CFStringGetCharacters: range {%ld, %ld} is outside the string of length %lu", range.location,
              range.length, static_cast<unsigned long>(s->text.size()));
    if (!buffer) Fatal("CFStringGetCharacters: NULL buffer");
    std::memcpy(buffer, s->text.data() + range.location, size_t(range.length) * sizeof(UniChar));
}

Boolean CFStringGetCString(CFStringRef theString, char *buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    StringObject *s = CheckedString(theString, "CFStringGetCString");
    if (!s || !buffer || bufferSize <= 0) return false;
    return WithoutExhaustion([&] { return WriteCString(s, buffer, bufferSize, encoding); });
}

}  // extern "C"

namespace platform {

Boolean WriteCString(StringObject *s, char *buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    if (encoding == kCFStringEncodingUTF8) {
        // Straight into the caller's buffer in one pass; ICU refuses an unpaired surrogate as the
        // converter does. Text that fills the buffer leaves no room for the terminator.
        if (s->text.size() > size_t(INT32_MAX)) return false;
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strToUTF8(buffer, int32_t(bufferSize), &length, reinterpret_cast<const UChar *>(s->text.data()),
                    int32_t(s->text.size()), &status);
        return U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING && length < bufferSize;
    }
    std::string bytes;
    if (!EncodeText(s->text, encoding, bytes)) return false;
    // The terminator is one code unit wide: one zero byte, or two or four for UTF-16 / UTF-32.
    size_t terminator = size_t(EncodingUnitSize(encoding));
    if (bytes.size() + terminator > size_t(bufferSize)) return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    std::memset(buffer + bytes.size(), 0, terminator);
    return true;
}

}  // namespace platform

extern "C" {

void CFStringNormalize(CFMutableStringRef theString, CFStringNormalizationForm theForm) {
    StringObject *s = CheckedString(reinterpret_cast<CFStringRef>(theString), "CFStringNormalize");
    if (!s) return;
    if (!ClassInheritsFrom(object_getClass(s), MutableStringClass())) Fatal("CFStringNormalize: the string is immutable");
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *normalizer = nullptr;
    switch (theForm) {
    case kCFStringNormalizationFormD: normalizer = unorm2_getNFDInstance(&status); break;
    case kCFStringNormalizationFormKD: normalizer = unorm2_getNFKDInstance(&status); break;
    case kCFStringNormalizationFormC: normalizer = unorm2_getNFCInstance(&status); break;
    case kCFStringNormalizationFormKC: normalizer = unorm2_getNFKCInstance(&status); break;
    default: Fatal("CFStringNormalize: unknown normalization form %d", int(theForm));
    }
    if (U_FAILURE(status) || s->text.empty()) return;
    const UChar *source = reinterpret_cast<const UChar *>(s->text.data());
    int32_t needed = unorm2_normalize(normalizer, source, int32_t(s->text.size()), nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return;
    // Without the memory for the normalized form the text stays as it was.
    WithoutExhaustion([&] {
        std::u16string out(size_t(needed), u'\0');
        status = U_ZERO_ERROR;
        unorm2_normalize(normalizer, source, int32_t(s->text.size()), reinterpret_cast<UChar *>(out.data()), needed,
                         &status);
        if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return false;
        s->text = std::move(out);
        return true;
    });
}

Boolean CFStringIsEncodingAvailable(CFStringEncoding encoding) { return IsKnownEncoding(encoding); }

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef, CFStringRef format, va_list arguments) {
    StringObject *f = CheckedString(format, "CFStringCreateWithFormat");
    if (!f) return nullptr;
    InPlatform inside;
    va_list copy;
    va_copy(copy, arguments);
    CFStringRef made = WithoutExhaustion([&] { return Result(NewStringObject(FormatText(f->text, copy))); });
    va_end(copy);
    return made;
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format, ...) {
    va_list ap;
    va_start(ap, format);
    CFStringRef result = CFStringCreateWithFormatAndArguments(alloc, formatOptions, format, ap);
    va_end(ap);
    return result;
}

}  // extern "C"
