#include "Builtins.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "HostEvent.h"
#include "Interpreter.h"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/CoreServices.h>
#include <TKVPlatform/Testing.h>
#include <tkvsdk/WrapperMap.h>
#undef Nil  // the runtime's null class; the engine has a Kind of that name

namespace tkvscript {

using host::Kind;
using host::Value;

std::string FormatDouble(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::string FormatSingle(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

namespace {

// ---------- argument helpers ----------

std::string TextArgument(Interpreter &in, const Value &v, const char *function, SourceLocation where) {
    if (v.IsNil()) return "";
    if (v.kind() != Kind::String)
        throw ScriptError(where, std::string(function) + " needs a String, found " + v.Describe());
    return in.Engine().Text(v.AsString());
}

// The bytes a string holds, in its own encoding (not converted).
std::string StoredBytes(const Value &v) {
    if (v.kind() != Kind::String || !v.AsString()) return {};
    auto *record = reinterpret_cast<const REALstringRecord *>(v.AsString());
    return std::string(reinterpret_cast<const char *>(record->storage + 1), static_cast<size_t>(record->length));
}

// A path given as text or as a FolderItem.
std::string PathArgument(Interpreter &in, const Value &v, const char *function, SourceLocation where) {
    if (v.kind() == Kind::Object && in.Engine().IsA(v, "FolderItem")) return in.Engine().PathOf(v.AsObject());
    std::string path = TextArgument(in, v, function, where);
    if (path.empty()) throw ScriptError(where, std::string(function) + " needs a path");
    return path;
}

void RequireNumber(const Value &v, const char *function, SourceLocation where) {
    if (!v.IsNumeric()) throw ScriptError(where, std::string(function) + " needs a number, found " + v.Describe());
}

// ---------- the functions ----------

// Characters are code points; an ill-formed byte sequence counts as one character.
Value Len(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    std::string text = TextArgument(in, args[0], "Len", where);
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    int32_t length = static_cast<int32_t>(text.size()), at = 0, characters = 0;
    while (at < length) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        ++characters;
    }
    return Value::Integer(characters);
}

Value LenB(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    TextArgument(in, args[0], "LenB", where);  // type check
    return Value::Integer(static_cast<int32_t>(StoredBytes(args[0]).size()));
}

Value Hex(Interpreter &, std::vector<Value> &args, SourceLocation where) {
    const Value &v = args[0];
    RequireNumber(v, "Hex", where);
    char buffer[32];
    switch (v.kind()) {
    case Kind::Int64: std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(v.AsInt64())); break;
    case Kind::UInt64: std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(v.AsUInt64())); break;
    case Kind::Double:
    case Kind::Single: {
        long long whole = static_cast<long long>(std::trunc(v.NumberAsDouble()));
        if (whole >= INT32_MIN && whole <= static_cast<long long>(UINT32_MAX))
            std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(whole));
        else
            std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(whole));
        break;
    }
    default: std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(v.NumberAsInt64())); break;
    }
    return Value(host::String(buffer));
}

Value Str(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    if (args[0].kind() == Kind::Object || args[0].kind() == Kind::Array)
        throw ScriptError(where, "Str needs a number, a Boolean or a String, found " + args[0].Describe());
    return in.Engine().String(in.ToText(args[0], where));
}

// Reads a number at the start of the text, as the host's Val does: &h/&o/&b prefixes, a
// decimal with fraction and exponent; anything unreadable gives 0.
Value Val(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    std::string text = TextArgument(in, args[0], "Val", where);
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return Value::Double(0);
    if (text[i] == '&' && i + 1 < text.size()) {
        char radix = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
        int base = radix == 'h' ? 16 : radix == 'o' ? 8 : radix == 'b' ? 2 : 0;
        if (base) {
            uint64_t value = 0;
            std::from_chars(text.data() + i + 2, text.data() + text.size(), value, base);
            return Value::Double(static_cast<double>(value));
        }
    }
    char *end = nullptr;
    double value = std::strtod(text.c_str() + i, &end);
    return Value::Double(end == text.c_str() + i ? 0.0 : value);
}

Value Chr(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    RequireNumber(args[0], "Chr", where);
    int64_t code = args[0].NumberAsInt64();
    // Surrogates are halves of UTF-16 pairs, no characters of their own.
    if (code < 0 || code > UCHAR_MAX_VALUE || U_IS_SURROGATE(code))
        throw ScriptError(where, "Chr needs a Unicode code point, found " + std::to_string(code));
    uint8_t bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool failed = false;
    U8_APPEND(bytes, length, U8_MAX_LENGTH, static_cast<UChar32>(code), failed);
    (void)failed;  // every code point that passed the test above fits
    return in.Engine().String(std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length)));
}

double AbsOf(double x) { return std::fabs(x); }
double RoundOf(double x) { return std::round(x); }

Value Abs(Interpreter &, std::vector<Value> &args, SourceLocation where) {
    RequireNumber(args[0], "Abs", where);
    return Value::Double(AbsOf(args[0].NumberAsDouble()));
}

Value Round(Interpreter &, std::vector<Value> &args, SourceLocation where) {
    RequireNumber(args[0], "Round", where);
    return Value::Double(RoundOf(args[0].NumberAsDouble()));
}

Value Ubound(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    if (args[0].kind() != Kind::Array) throw ScriptError(where, "Ubound needs an array, found " + args[0].Describe());
    return Value::Integer(in.Engine().ArrayUBound(args[0].AsArray()));
}

// Writes the string's bytes as they are stored, without a byte-order mark or a newline.
Value WriteFile(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    std::string path = PathArgument(in, args[0], "WriteFile", where);
    if (!args[1].IsNil() && args[1].kind() != Kind::String)
        throw ScriptError(where, "WriteFile needs a String to write, found " + args[1].Describe());
    std::string bytes = StoredBytes(args[1]);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) in.RaiseHostException("RuntimeException", "cannot write " + path + ": " + std::strerror(errno));
    size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    bool closed = std::fclose(file) == 0;
    if (written != bytes.size() || !closed)
        in.RaiseHostException("RuntimeException", "cannot write all of " + path);
    return Value();
}

// Makes the folder, and every missing folder above it; an existing folder is kept as it is.
Value CreateFolder(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    std::string path = PathArgument(in, args[0], "CreateFolder", where);
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error || !std::filesystem::is_directory(path))
        in.RaiseHostException("RuntimeException", "cannot create the folder " + path + ": " +
                                                       (error ? error.message() : std::string("a file is in the way")));
    return in.Engine().FolderItem(path);
}

Value GetFolderItem(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    std::string path = TextArgument(in, args[0], "GetFolderItem", where);
    if (path.empty()) throw ScriptError(where, "GetFolderItem needs a path");
    return in.Engine().FolderItem(path);
}

// The host's DoEvents: dispatches the toolkit events queued meanwhile, ends the event the script
// runs as, draining its autorelease pool as the host's loop does between events, and goes on in
// the next.
Value DoEvents(Interpreter &, std::vector<Value> &, SourceLocation) {
    HostEvent::DoEvents();
    return Value();
}

// Diagnostics of the stand-ins, so scripts can show that objects are given back.
Value ToolkitObjectCount(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    std::string className = TextArgument(in, args[0], "ToolkitObjectCount", where);
    return Value::Integer(static_cast<int32_t>(TKVLiveObjectCount(className.c_str())));
}

Value HostObjectCount(Interpreter &in, std::vector<Value> &args, SourceLocation where) {
    if (args.empty()) return Value::Integer(in.Engine().LiveObjects());
    std::string className = TextArgument(in, args[0], "HostObjectCount", where);
    return Value::Integer(in.Engine().LiveObjects(className));
}

Value HostStringCount(Interpreter &in, std::vector<Value> &, SourceLocation) {
    return Value::Integer(in.Engine().LiveStrings());
}

// Entries in the wrapper map the bundles publish under Gestalt 'TKVi', or -1 while none is
// published (before the toolkit starts, or without the bundles).
Value WrapperMapCount(Interpreter &, std::vector<Value> &, SourceLocation) {
    CFMutableDictionaryRef map = tkvsdk::PublishedWrapperMap();
    if (!map) return Value::Integer(-1);
    return Value::Integer(static_cast<int32_t>(CFDictionaryGetCount(map)));
}

}  // namespace

const std::vector<Builtin> &Builtins() {
    static const std::vector<Builtin> table = {
        {"Len", "Len(s As String) As Integer: characters", 1, 1, Len, StaticKind::Integer},
        {"LenB", "LenB(s As String) As Integer: bytes", 1, 1, LenB, StaticKind::Integer},
        {"Hex", "Hex(n As Integer) As String", 1, 1, Hex, StaticKind::String},
        {"Str", "Str(x) As String", 1, 1, Str, StaticKind::String},
        {"Val", "Val(s As String) As Double", 1, 1, Val, StaticKind::Double},
        {"Chr", "Chr(code As Integer) As String", 1, 1, Chr, StaticKind::String},
        {"Abs", "Abs(x As Double) As Double", 1, 1, Abs, StaticKind::Double, AbsOf},
        {"Round", "Round(x As Double) As Double", 1, 1, Round, StaticKind::Double, RoundOf},
        {"Ubound", "Ubound(a()) As Integer", 1, 1, Ubound, StaticKind::Integer},
        {"WriteFile", "WriteFile(path As String or FolderItem, s As String)", 2, 2, WriteFile},
        {"GetFolderItem", "GetFolderItem(path As String) As FolderItem", 1, 1, GetFolderItem},
        {"CreateFolder", "CreateFolder(path As String or FolderItem) As FolderItem", 1, 1, CreateFolder},
        {"DoEvents", "DoEvents: dispatches the queued events, ends this event, draining its autorelease pool, and begins the next", 0, 0, DoEvents},
        {"ToolkitObjectCount", "ToolkitObjectCount(className As String) As Integer", 1, 1, ToolkitObjectCount},
        {"HostObjectCount", "HostObjectCount([className As String]) As Integer", 0, 1, HostObjectCount},
        {"HostStringCount", "HostStringCount() As Integer", 0, 0, HostStringCount},
        {"WrapperMapCount", "WrapperMapCount() As Integer: entries in the wrapper map, -1 when none is published", 0, 0,
         WrapperMapCount},
    };
    static const std::vector<Builtin> all = [] {
        std::vector<Builtin> both = table;
        both.insert(both.end(), StringBuiltins().begin(), StringBuiltins().end());
        return both;
    }();
    return all;
}

const Builtin *FindBuiltin(std::string_view name) {
    std::string folded = FoldCase(name);
    for (const Builtin &b : Builtins())
        if (FoldCase(b.name) == folded) return &b;
    return nullptr;
}

}  // namespace tkvscript
