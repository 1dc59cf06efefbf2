// The host's declaration syntax: "name[(p as T[, byref q as U = default])] [as Result]",
// type names, and constants "name = value". Anything else is reported, never guessed at.
#include <cctype>
#include <cstdlib>

#include "HostState.h"

namespace host {

namespace {

bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Scalar type names, case-insensitive.
struct ScalarName {
    const char *name;
    Kind kind;
};
// The type names declarations write for kinds other than objects, beside "int32" for Integer.
constexpr ScalarName kScalarNames[] = {
#define KIND(Name, Storage, Ffi, Spelling, Article) {Spelling, Kind::Name},
#include "tkvhost/Kinds.def"
    {"int32", Kind::Integer},
};

class Cursor {
public:
    Cursor(std::string_view text, const char *what) : text_(text), what_(what) {}

    [[noreturn]] void Fail(const std::string &why, size_t at) const {
        throw CallError("malformed " + std::string(what_) + " \"" + std::string(text_) + "\" at column " +
                        std::to_string(at + 1) + ": " + why);
    }
    [[noreturn]] void Fail(const std::string &why) const { Fail(why, pos_); }

    void SkipSpaces() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    bool AtEnd() {
        SkipSpaces();
        return pos_ >= text_.size();
    }
    char Peek() {
        SkipSpaces();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++pos_;
        return true;
    }
    void Expect(char c, const char *context) {
        if (!Take(c)) Fail(std::string("expected '") + c + "' " + context);
    }
    std::string_view Identifier(const char *what) {
        SkipSpaces();
        size_t start = pos_;
        if (pos_ >= text_.size() || !IdentStart(text_[pos_])) Fail(std::string("expected ") + what);
        while (pos_ < text_.size() && IdentChar(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // Takes the keyword when the next word is it (whole word, any case).
    bool Keyword(std::string_view word) {
        SkipSpaces();
        if (text_.size() - pos_ < word.size()) return false;
        if (!SameName(text_.substr(pos_, word.size()), word)) return false;
        size_t end = pos_ + word.size();
        if (end < text_.size() && IdentChar(text_[end])) return false;
        pos_ = end;
        return true;
    }
    // Text up to (not including) any of the stop characters, trimmed.
    std::string_view Until(std::string_view stops) {
        SkipSpaces();
        size_t start = pos_;
        bool quoted = false;
        while (pos_ < text_.size() && (quoted || stops.find(text_[pos_]) == std::string_view::npos)) {
            if (text_[pos_] == '"') quoted = !quoted;
            ++pos_;
        }
        size_t end = pos_;
        while (end > start && (text_[end - 1] == ' ' || text_[end - 1] == '\t')) --end;
        return text_.substr(start, end - start);
    }
    size_t Position() {
        SkipSpaces();
        return pos_;
    }

private:
    std::string_view text_;
    const char *what_;
    size_t pos_ = 0;
};

TypeRef ReadType(Cursor &cursor) {
    std::string_view name = cursor.Identifier("a type name");
    TypeRef type = ParseType(name);
    if (cursor.Take('(')) {
        cursor.Expect(')', "to close an array type");
        TypeRef array;
        array.kind = Kind::Array;
        array.element = type.kind;
        array.className = type.className;
        array.text = std::string(name) + "()";
        return array;
    }
    return type;
}

// Integer literal: optional sign, decimal digits or &h hex (at most 8 digits, wrapping to 32 bits).
bool ParseIntegerLiteral(std::string_view text, int32_t &out, std::string &why) {
    bool negative = false;
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (text.size() - i >= 2 && text[i] == '&' && (text[i + 1] == 'h' || text[i + 1] == 'H')) {
        i += 2;
        if (i == text.size()) { why = "hexadecimal value without digits"; return false; }
        uint64_t v = 0;
        size_t digits = 0;
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (!std::isxdigit(static_cast<unsigned char>(c))) { why = "bad hexadecimal digit"; return false; }
            if (v != 0 || c != '0') ++digits;
            v = v * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
            if (digits > 8) { why = "hexadecimal value wider than 32 bits"; return false; }
        }
        uint32_t bits = static_cast<uint32_t>(v);
        if (negative) bits = 0u - bits;
        out = static_cast<int32_t>(bits);
        return true;
    }
    if (i == text.size()) { why = "expected a number"; return false; }
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) { why = "bad decimal digit"; return false; }
        v = v * 10 + (text[i] - '0');
        if (v > 2147483648LL) { why = "value out of the Integer range"; return false; }
    }
    if (negative) v = -v;
    if (v > INT32_MAX) { why = "value out of the Integer range"; return false; }
    out = static_cast<int32_t>(v);
    return true;
}

bool ParseRealLiteral(std::string_view text, double &out) {
    if (text.empty()) return false;
    std::string copy(text);
    char *end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    return end && *end == '\0' && copy.find_first_of("xXnN") == std::string::npos;
}

// Checks a default's literal against the parameter type and fills the value (strings stay Nil:
// the engine builds them per call).
void ReadDefault(Cursor &cursor, size_t at, Parameter &p) {
    const std::string &text = p.defaultText;
    std::string why;
    if (text.empty()) cursor.Fail("expected a default value", at);
    if (SameName(text, "nil")) {
        if (p.type.kind == Kind::String || p.type.kind == Kind::Object || p.type.kind == Kind::Array ||
            p.type.kind == Kind::Ptr)
            return;  // Nil
        cursor.Fail("Nil is no default for " + p.type.text, at);
    }
    switch (p.type.kind) {
    case Kind::Boolean:
        if (SameName(text, "true")) p.defaultValue = Value::Boolean(true);
        else if (SameName(text, "false")) p.defaultValue = Value::Boolean(false);
        else cursor.Fail("a boolean default is True or False", at);
        return;
    case Kind::String:
        if (text.size() < 2 || text.front() != '"' || text.back() != '"')
            cursor.Fail("a string default is a quoted text", at);
        return;
    case Kind::Double: case Kind::Single: {
        int32_t i;
        double d;
        if (ParseIntegerLiteral(text, i, why)) d = i;
        else if (!ParseRealLiteral(text, d)) cursor.Fail("expected a number as default", at);
        p.defaultValue = p.type.kind == Kind::Double ? Value::Double(d) : Value::Single(static_cast<float>(d));
        return;
    }
    case Kind::Integer: case Kind::UInt32: case Kind::Int64: case Kind::UInt64: case Kind::Color: {
        int32_t i;
        if (!ParseIntegerLiteral(text, i, why)) cursor.Fail(why + " in default", at);
        switch (p.type.kind) {
        case Kind::Integer: p.defaultValue = Value::Integer(i); break;
        case Kind::UInt32: p.defaultValue = Value::UInt32(static_cast<uint32_t>(i)); break;
        case Kind::Int64: p.defaultValue = Value::Int64(i); break;
        case Kind::UInt64: p.defaultValue = Value::UInt64(static_cast<uint64_t>(static_cast<int64_t>(i))); break;
        default: p.defaultValue = Value::Color(static_cast<uint32_t>(i)); break;
        }
        return;
    }
    default:
        cursor.Fail("no default other than Nil for " + p.type.text, at);
    }
}

}  // namespace

TypeRef ParseType(std::string_view text) {
    TypeRef type;
    type.text = std::string(text);
    if (text.empty()) throw CallError("empty type name");
    if (text.size() > 2 && text.substr(text.size() - 2) == "()") {
        TypeRef element = ParseType(text.substr(0, text.size() - 2));
        type.kind = Kind::Array;
        type.element = element.kind;
        type.className = element.className;
        return type;
    }
    if (!IdentStart(text[0])) throw CallError("malformed type name \"" + type.text + "\"");
    for (char c : text)
        if (!IdentChar(c)) throw CallError("malformed type name \"" + type.text + "\"");
    for (const ScalarName &scalar : kScalarNames) {
        if (SameName(text, scalar.name)) {
            type.kind = scalar.kind;
            return type;
        }
    }
    type.kind = Kind::Object;
    if (!SameName(text, "variant")) type.className = type.text;
    return type;
}

size_t Declaration::RequiredCount() const {
    size_t n = 0;
    while (n < params.size() && !params[n].hasDefault) ++n;
    return n;
}

Declaration ParseDeclaration(std::string_view text) {
    Cursor cursor(text, "declaration");
    Declaration d;
    d.text = std::string(text);
    d.name = std::string(cursor.Identifier("a name"));
    if (cursor.Take('(')) {
        d.hasParentheses = true;
        if (!cursor.Take(')')) {
            for (;;) {
                Parameter p;
                if (cursor.Keyword("byref")) p.byRef = true;
                else cursor.Keyword("byval");
                p.name = std::string(cursor.Identifier("a parameter name"));
                if (!cursor.Keyword("as")) cursor.Fail("expected 'as' and a type after parameter " + p.name);
                p.type = ReadType(cursor);
                if (cursor.Take('=')) {
                    size_t at = cursor.Position();
                    p.hasDefault = true;
                    p.defaultText = std::string(cursor.Until(",)"));
                    if (p.byRef) cursor.Fail("a byref parameter takes no default", at);
                    ReadDefault(cursor, at, p);
                } else if (!d.params.empty() && d.params.back().hasDefault) {
                    cursor.Fail("parameter " + p.name + " without default follows one with a default");
                }
                for (const Parameter &other : d.params)
                    if (SameName(other.name, p.name)) cursor.Fail("parameter " + p.name + " named twice");
                d.params.push_back(std::move(p));
                if (cursor.Take(')')) break;
                cursor.Expect(',', "or ')' after a parameter");
            }
        }
    }
    if (cursor.Keyword("as")) d.result = ReadType(cursor);
    if (!cursor.AtEnd()) cursor.Fail("unexpected text after the declaration");
    return d;
}

ConstantInfo ParseConstant(std::string_view text) {
    Cursor cursor(text, "constant");
    ConstantInfo c;
    c.declaration = std::string(text);
    c.name = std::string(cursor.Identifier("a constant name"));
    cursor.Expect('=', "after the constant name");
    size_t at = cursor.Position();
    std::string_view literal = cursor.Until("");
    int32_t v;
    std::string why;
    if (!ParseIntegerLiteral(literal, v, why)) cursor.Fail(why, at);
    c.value = Value::Integer(v);
    return c;
}

}  // namespace host
