// The host language's text functions: Mid, Left, Right, InStr, Replace, ReplaceAll, Uppercase,
// Lowercase, Trim, Split, Join and Format. Text is counted in characters, which here are Unicode
// code points, as Len counts them (an ill-formed UTF-8 sequence is one character, U+FFFD); case
// and white space are Unicode's, through ICU. Positions are 1-based. Searching (InStr, Replace,
// ReplaceAll, Split) ignores case, as the host's text comparisons do, by ICU's simple case
// folding of each character.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "Builtins.h"
#include "Interpreter.h"

namespace tkvscript {

using host::Kind;
using host::Value;

namespace {

// ---------- text as characters ----------

std::u32string Characters(std::string_view utf8) {
    std::u32string out;
    const auto *bytes = reinterpret_cast<const uint8_t *>(utf8.data());
    int32_t length = static_cast<int32_t>(utf8.size()), at = 0;
    while (at < length) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        out.push_back(c < 0 ? 0xFFFD : static_cast<char32_t>(c));
    }
    return out;
}

std::string Utf8(std::u32string_view characters) {
    std::string out;
    out.reserve(characters.size());
    for (char32_t c : characters) {
        uint8_t bytes[U8_MAX_LENGTH];
        int32_t n = 0;
        UBool failed = false;
        U8_APPEND(bytes, n, U8_MAX_LENGTH, static_cast<UChar32>(c), failed);
        (void)failed;  // every character fits: Characters made them
        out.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(n));
    }
    return out;
}

std::u32string Folded(std::u32string_view text) {
    std::u32string out(text);
    for (char32_t &c : out) c = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    return out;
}

// Where `find` next occurs in `text` at or after `from`, without regard to case; npos for none.
size_t FindFolded(const std::u32string &foldedText, const std::u32string &foldedFind, size_t from) {
    return foldedText.find(foldedFind, from);
}

// ---------- arguments ----------

std::string Text(Interpreter &in, const Value &v, const char *function, SourceLocation where) {
    if (v.kind() == Kind::Nil) return "";
    if (v.kind() != Kind::String)
        throw ScriptError(where, std::string(function) + " needs a String, found " + v.Describe());
    return in.Engine().Text(v.AsString());
}

int64_t Count(const Value &v, const char *function, SourceLocation where) {
    if (!host::IsIntegral(v.kind()) && !host::IsReal(v.kind()))
        throw ScriptError(where, std::string(function) + " needs a number, found " + v.Describe());
    return v.NumberAsInt64();
}

Value Result(Interpreter &in, std::u32string_view characters) { return in.Engine().String(Utf8(characters)); }

void RequireNotNegative(Interpreter &in, int64_t n, const char *function, const char *what) {
    if (n < 0)
        in.RaiseHostException("OutOfBoundsException",
                              std::string(function) + ": " + what + " cannot be negative (" + std::to_string(n) + ")");
}

// ---------- the functions ----------

Value Mid(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    std::u32string s = Characters(Text(in, args[0], "Mid", where));
    int64_t start = Count(args[1], "Mid", where);
    if (start < 1) in.RaiseHostException("OutOfBoundsException", "Mid: the start is 1 or more, not " + std::to_string(start));
    int64_t length = args.size() > 2 ? Count(args[2], "Mid", where) : static_cast<int64_t>(s.size());
    RequireNotNegative(in, length, "Mid", "the length");
    if (static_cast<uint64_t>(start) > s.size()) return in.Engine().String("");
    return Result(in, std::u32string_view(s).substr(static_cast<size_t>(start - 1), static_cast<size_t>(length)));
}

Value Left(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    std::u32string s = Characters(Text(in, args[0], "Left", where));
    int64_t n = Count(args[1], "Left", where);
    RequireNotNegative(in, n, "Left", "the count");
    return Result(in, std::u32string_view(s).substr(0, static_cast<size_t>(n)));
}

Value Right(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    std::u32string s = Characters(Text(in, args[0], "Right", where));
    int64_t n = Count(args[1], "Right", where);
    RequireNotNegative(in, n, "Right", "the count");
    size_t keep = std::min(s.size(), static_cast<size_t>(n));
    return Result(in, std::u32string_view(s).substr(s.size() - keep));
}

// InStr([start,] source, find): where find first occurs at or after start, 0 when it does not;
// an empty find is found at once (start, or 1), as in the BASIC family.
Value InStr(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    size_t first = args.size() == 3 ? 1 : 0;
    int64_t start = first ? Count(args[0], "InStr", where) : 1;
    if (start < 1) in.RaiseHostException("OutOfBoundsException", "InStr: the start is 1 or more, not " + std::to_string(start));
    std::u32string source = Folded(Characters(Text(in, args[first], "InStr", where)));
    std::u32string find = Folded(Characters(Text(in, args[first + 1], "InStr", where)));
    if (static_cast<uint64_t>(start) > source.size() + (find.empty() ? 1 : 0)) return Value::Integer(0);
    if (find.empty()) return Value::Integer(static_cast<int32_t>(start));
    size_t at = FindFolded(source, find, static_cast<size_t>(start - 1));
    return Value::Integer(at == std::u32string::npos ? 0 : static_cast<int32_t>(at + 1));
}

// The source with the first occurrence of `old` (or all, left to right) replaced.
Value Replaced(Interpreter &in, std::vector<Value> &args, SourceLocation where, const char *function, bool all) {
    std::u32string source = Characters(Text(in, args[0], function, where));
    std::u32string old = Characters(Text(in, args[1], function, where));
    std::u32string replacement = Characters(Text(in, args[2], function, where));
    if (old.empty()) return Result(in, source);
    std::u32string foldedSource = Folded(source), foldedOld = Folded(old), out;
    size_t from = 0;
    for (;;) {
        size_t at = FindFolded(foldedSource, foldedOld, from);
        if (at == std::u32string::npos) break;
        out.append(source, from, at - from);
        out += replacement;
        from = at + old.size();
        if (!all) break;
    }
    out.append(source, from, std::u32string::npos);
    return Result(in, out);
}

Value Replace(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    return Replaced(in, args, where, "Replace", false);
}
Value ReplaceAll(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    return Replaced(in, args, where, "ReplaceAll", true);
}

// Full case mapping in the root locale: "ß" becomes "SS".
Value CaseMapped(Interpreter &in, std::vector<Value> &args, SourceLocation where, const char *function, bool upper) {
    std::string text = Text(in, args[0], function, where);
    UErrorCode error = U_ZERO_ERROR;
    int32_t units = 0;
    u_strFromUTF8WithSub(nullptr, 0, &units, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &error);
    std::u16string wide(static_cast<size_t>(units), u'\0');
    error = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide.data(), units, nullptr, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                         &error);
    auto map = [&](UChar *out, int32_t capacity, UErrorCode *e) {
        return upper ? u_strToUpper(out, capacity, wide.data(), units, "", e)
                     : u_strToLower(out, capacity, wide.data(), units, "", e);
    };
    error = U_ZERO_ERROR;
    int32_t mappedUnits = map(nullptr, 0, &error);
    std::u16string mapped(static_cast<size_t>(mappedUnits), u'\0');
    error = U_ZERO_ERROR;
    map(mapped.data(), mappedUnits, &error);
    int32_t bytes = 0;
    error = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &bytes, mapped.data(), mappedUnits, &error);
    std::string out(static_cast<size_t>(bytes), '\0');
    error = U_ZERO_ERROR;
    u_strToUTF8(out.data(), bytes, nullptr, mapped.data(), mappedUnits, &error);
    return in.Engine().String(out);
}

Value Uppercase(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    return CaseMapped(in, args, where, "Uppercase", true);
}
Value Lowercase(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    return CaseMapped(in, args, where, "Lowercase", false);
}

// White space is Unicode's (spaces, tabs, line ends, no-break spaces...), from both ends.
Value Trim(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    std::u32string s = Characters(Text(in, args[0], "Trim", where));
    size_t begin = 0, end = s.size();
    while (begin < end && u_isUWhiteSpace(static_cast<UChar32>(s[begin]))) ++begin;
    while (end > begin && u_isUWhiteSpace(static_cast<UChar32>(s[end - 1]))) --end;
    return Result(in, std::u32string_view(s).substr(begin, end - begin));
}

// Split(source [, delimiter]): the parts between delimiters (a space unless given) as a String
// array; an empty delimiter gives each character; an empty source, no parts.
Value Split(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    std::u32string source = Characters(Text(in, args[0], "Split", where));
    std::u32string delimiter = args.size() > 1 ? Characters(Text(in, args[1], "Split", where)) : std::u32string(U" ");
    Value parts = in.Engine().NewArray(Kind::String);
    if (source.empty()) return parts;
    auto add = [&](std::u32string_view part) { in.Engine().ArrayAppend(parts.AsArray(), Result(in, part)); };
    if (delimiter.empty()) {
        for (size_t i = 0; i < source.size(); ++i) add(std::u32string_view(source).substr(i, 1));
        return parts;
    }
    std::u32string foldedSource = Folded(source), foldedDelimiter = Folded(delimiter);
    size_t from = 0;
    for (;;) {
        size_t at = FindFolded(foldedSource, foldedDelimiter, from);
        if (at == std::u32string::npos) break;
        add(std::u32string_view(source).substr(from, at - from));
        from = at + delimiter.size();
    }
    add(std::u32string_view(source).substr(from));
    return parts;
}

// Join(parts() As String [, delimiter]): the parts with the delimiter (a space unless given)
// between them.
Value Join(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    if (args[0].kind() != Kind::Array || in.Engine().ArrayElementKind(args[0].AsArray()) != Kind::String)
        throw ScriptError(where, "Join needs an array of String, found " + args[0].Describe());
    std::string delimiter = args.size() > 1 ? Text(in, args[1], "Join", where) : " ";
    std::string out;
    int32_t last = in.Engine().ArrayUBound(args[0].AsArray());
    for (int32_t i = 0; i <= last; ++i) {
        if (i > 0) out += delimiter;
        out += in.Engine().Text(in.Engine().ArrayElement(args[0].AsArray(), i).AsString());
    }
    return in.Engine().String(out);
}

// Format(number, picture): the number by a format of the BASIC family, "#,##0.00": 0 a digit always
// shown, # one shown when needed, "." the decimal point, "," grouping by thousands, % a percentage,
// \c the character c itself; up to three sections split by ";" give the form of positive
// numbers, negative ones (without a sign of their own) and zero. Separators are "." and ",",
// whatever the locale; halves round away from zero. An empty picture gives the number as Str does.
std::u16string IcuPattern(std::string_view section) {
    std::u16string pattern;
    for (size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        if (c == '\\' && i + 1 < section.size()) {
            char literal = section[++i];
            pattern += u'\'';
            pattern += static_cast<char16_t>(static_cast<unsigned char>(literal));
            if (literal == '\'') pattern += u'\'';
            pattern += u'\'';
        } else if (c == '\'') {
            pattern += u"''";
        } else {
            pattern += static_cast<char16_t>(static_cast<unsigned char>(c));
        }
    }
    return pattern;
}

Value Format(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    if (!args[0].IsNumeric()) throw ScriptError(where, "Format needs a number, found " + args[0].Describe());
    double number = args[0].NumberAsDouble();
    std::string picture = Text(in, args[1], "Format", where);
    if (picture.empty()) return in.Engine().String(in.ToText(args[0], where));
    std::vector<std::string> sections;
    size_t from = 0;
    for (size_t i = 0; i <= picture.size(); ++i) {
        if (i < picture.size() && picture[i] == '\\') {
            ++i;
            continue;
        }
        if (i == picture.size() || picture[i] == ';') {
            sections.push_back(picture.substr(from, i - from));
            from = i + 1;
        }
    }
    std::string section = sections[0];
    if (sections.size() >= 3 && number == 0) {
        section = sections[2];
    } else if (sections.size() >= 2 && number < 0) {
        section = sections[1];
        number = -number;
    }
    if (std::isnan(number) || std::isinf(number)) return in.Engine().String(FormatDouble(number));
    std::string literal;  // a section without digits is shown as written
    bool digits = false;
    for (size_t i = 0; i < section.size(); ++i) {
        if (section[i] == '\\' && i + 1 < section.size()) {
            literal += section[++i];
            continue;
        }
        digits = digits || section[i] == '0' || section[i] == '#';
        literal += section[i];
    }
    if (!digits) return in.Engine().String(literal);
    std::u16string pattern = IcuPattern(section);
    UErrorCode error = U_ZERO_ERROR;
    UParseError parseError;
    UNumberFormat *format = unum_open(UNUM_PATTERN_DECIMAL, reinterpret_cast<const UChar *>(pattern.data()),
                                      static_cast<int32_t>(pattern.size()), "en_US_POSIX", &parseError, &error);
    if (U_FAILURE(error)) {
        if (format) unum_close(format);
        throw ScriptError(where, "Format cannot read the format \"" + section + "\"");
    }
    unum_setAttribute(format, UNUM_ROUNDING_MODE, UNUM_ROUND_HALFUP);
    UChar buffer[512];
    error = U_ZERO_ERROR;
    int32_t units = unum_formatDouble(format, number, buffer, 512, nullptr, &error);
    unum_close(format);
    if (U_FAILURE(error)) throw ScriptError(where, "Format cannot show " + args[0].Describe() + " by \"" + section + "\"");
    char out[2048];
    int32_t bytes = 0;
    error = U_ZERO_ERROR;
    u_strToUTF8(out, sizeof out, &bytes, buffer, units, &error);
    return in.Engine().String(std::string(out, U_SUCCESS(error) ? static_cast<size_t>(bytes) : 0));
}

}  // namespace

const std::vector<Builtin> &StringBuiltins() {
    static const std::vector<Builtin> table = {
        {"Mid", "Mid(s As String, start As Integer [, length As Integer]) As String", 2, 3, Mid},
        {"Left", "Left(s As String, count As Integer) As String", 2, 2, Left},
        {"Right", "Right(s As String, count As Integer) As String", 2, 2, Right},
        {"InStr", "InStr([start As Integer,] source As String, find As String) As Integer", 2, 3, InStr},
        {"Replace", "Replace(source As String, old As String, new As String) As String", 3, 3, Replace},
        {"ReplaceAll", "ReplaceAll(source As String, old As String, new As String) As String", 3, 3, ReplaceAll},
        {"Uppercase", "Uppercase(s As String) As String", 1, 1, Uppercase},
        {"Lowercase", "Lowercase(s As String) As String", 1, 1, Lowercase},
        {"Trim", "Trim(s As String) As String", 1, 1, Trim},
        {"Split", "Split(source As String [, delimiter As String]) As String()", 1, 2, Split},
        {"Join", "Join(parts() As String [, delimiter As String]) As String", 1, 2, Join},
        {"Format", "Format(number As Double, picture As String) As String", 2, 2, Format},
    };
    return table;
}

}  // namespace tkvscript
