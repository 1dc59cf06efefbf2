// NSURL (the same objects as CFURL): absolute or relative URL strings, with the path operations
// that file URLs need. File URLs read "file:///path", directories end in "/".
#include <CoreServices/CoreServices.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "FoundationPrivate.h"

namespace platform {
namespace {

struct URLObject : objc_object {
    std::string text;  // the URL string, percent-encoded
};

Class gURL = Nil;

bool IsHex(char c) { return std::strchr("0123456789abcdefABCDEF", c) && c; }

// Characters allowed in a URL string (RFC 3986), '%' only before two hex digits.
bool HasOnlyURLCharacters(const std::string &s) {
    static const char *allowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=";
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) return false;
            i += 2;
        } else if (c == '\0' || !std::strchr(allowed, c)) {
            return false;
        }
    }
    return true;
}

bool IsSchemeText(const std::string &s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// An authority: [userinfo "@"] host [":" port], where only the host may be an IP literal in
// brackets and the port is digits.
bool IsAuthorityText(const std::string &s) {
    size_t at = s.rfind('@');
    std::string hostPort = at == std::string::npos ? s : s.substr(at + 1);
    if (at != std::string::npos && s.find_first_of("[]") < at) return false;
    size_t portColon = std::string::npos;
    if (!hostPort.empty() && hostPort[0] == '[') {
        size_t close = hostPort.find(']');
        if (close == std::string::npos || hostPort.find_first_of("[]", 1) != close) return false;
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':') return false;
            portColon = close + 1;
        }
    } else {
        if (hostPort.find_first_of("[]") != std::string::npos) return false;
        portColon = hostPort.rfind(':');
    }
    if (portColon == std::string::npos) return true;
    for (size_t i = portColon + 1; i < hostPort.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(hostPort[i]))) return false;
    }
    return true;
}

// A URL string as RFC 3986 writes one, absolute or relative: only URL characters and whole
// %-escapes; a scheme, when the first segment holds a colon, of a letter then letters, digits,
// "+", "-" or "."; brackets only around the host; one "#" at most.
bool IsValidURLText(const std::string &s) {
    if (s.empty() || !HasOnlyURLCharacters(s)) return false;
    size_t hash = s.find('#');
    if (hash != std::string::npos && s.find_first_of("#[]", hash + 1) != std::string::npos) return false;
    std::string rest = s.substr(0, hash);
    size_t query = rest.find('?');
    if (query != std::string::npos && rest.find_first_of("[]", query) != std::string::npos) return false;
    rest.resize(std::min(query, rest.size()));
    size_t colon = rest.find(':');
    if (colon != std::string::npos && colon < rest.find('/')) {
        if (!IsSchemeText(rest.substr(0, colon))) return false;
        rest.erase(0, colon + 1);
    }
    if (rest.compare(0, 2, "//") == 0) {
        size_t pathStart = rest.find('/', 2);
        if (!IsAuthorityText(rest.substr(2, pathStart == std::string::npos ? std::string::npos : pathStart - 2)))
            return false;
        rest.erase(0, pathStart == std::string::npos ? rest.size() : pathStart);
    }
    return rest.find_first_of("[]") == std::string::npos;
}

std::string PercentEncodePath(const std::string &utf8) {
    static const char *keep = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/!$&'()*+,;=:@";
    std::string out;
    for (unsigned char c : utf8) {
        if (c && std::strchr(keep, char(c))) {
            out += char(c);
        } else {
            static const char *hex = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool PercentDecode(const std::string &s, std::string &out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) return false;
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return true;
}

// The path part of a URL string: after "scheme://authority", before '?' or '#'.
std::string PathPart(const std::string &text, std::string *prefix = nullptr) {
    size_t start = 0;
    size_t scheme = text.find(':');
    if (scheme != std::string::npos && text.find('/') > scheme) {
        start = scheme + 1;
        if (text.compare(start, 2, "//") == 0) {
            size_t slash = text.find('/', start + 2);
            start = slash == std::string::npos ? text.size() : slash;
        }
    }
    size_t end = text.find_first_of("?#", start);
    if (end == std::string::npos) end = text.size();
    if (prefix) *prefix = text.substr(0, start);
    return text.substr(start, end - start);
}

bool IsFileURL(const std::string &text) {
    static const char kScheme[] = "file:";
    if (text.size() < 5) return false;
    for (size_t i = 0; i < 5; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i]) return false;
    }
    return true;
}

URLObject *NewURL(std::string text) {
    EnsureLoaded();
    auto *url = static_cast<URLObject *>(AllocateInstance(gURL));
    url->text = std::move(text);
    return url;
}

std::string FileURLText(const std::string &absolutePath, bool isDirectory) {
    std::string path = absolutePath;
    if (isDirectory && (path.empty() || path.back() != '/')) path += '/';
    return "file://" + PercentEncodePath(path);
}

URLObject *URLArg(const void *cf, const char *function) {
    if (!cf) return nullptr;
    id obj = reinterpret_cast<id>(const_cast<void *>(cf));
    if (!IsLiveObject(obj)) Fatal("%s: %p is not a live object", function, cf);
    if (!ClassInheritsFrom(object_getClass(obj), gURL)) Fatal("%s: %p is a %s, not a URL", function, cf, object_getClassName(obj));
    return static_cast<URLObject *>(obj);
}

CFURLRef AsCF(URLObject *url) { return reinterpret_cast<CFURLRef>(static_cast<objc_object *>(url)); }
CFStringRef AsCF(id string) { return reinterpret_cast<CFStringRef>(string); }

// ---------- NSURL methods ----------

id URLFileURLWithPath(objc_class *, SEL, id path) {
    if (!path) Raise(NSInvalidArgumentException, "*** -[NSURL initFileURLWithPath:]: nil string parameter");
    std::string p = UTF8(path);
    if (p.empty() || p[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) p = std::string(cwd) + (p.empty() ? "" : "/" + p);
    }
    struct stat st;
    bool isDirectory = stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return Autorelease(NewURL(FileURLText(p, isDirectory)));
}

id URLWithString(objc_class *, SEL, id string) {
    if (!string) Raise(NSInvalidArgumentException, "*** -[NSURL initWithString:relativeToURL:]: nil string parameter");
    CFURLRef url = CFURLCreateWithString(nullptr, AsCF(string), nullptr);
    return url ? Autorelease(reinterpret_cast<id>(const_cast<__CFURL *>(url))) : nil;
}

id URLAbsoluteString(URLObject *self, SEL) { return MakeString(self->text); }

id URLPath(URLObject *self, SEL) {
    CFStringRef path = CFURLCopyFileSystemPath(AsCF(self), kCFURLPOSIXPathStyle);
    return path ? Autorelease(reinterpret_cast<id>(const_cast<__CFString *>(path))) : nil;
}

id URLLastPathComponent(URLObject *self, SEL) {
    CFStringRef leaf = CFURLCopyLastPathComponent(AsCF(self));
    return leaf ? Autorelease(reinterpret_cast<id>(const_cast<__CFString *>(leaf))) : nil;
}

BOOL URLIsFileURL(URLObject *self, SEL) { return IsFileURL(self->text) ? YES : NO; }

BOOL URLIsEqual(URLObject *self, SEL, id other) {
    auto *o = As<URLObject>(other, gURL);
    return o && o->text == self->text ? YES : NO;
}

}  // namespace

TKV_PLATFORM_SETUP(Layer::Foundation, DefineNSURL) {
    gURL = DefineClass<URLObject>("NSURL", objc_getClass("NSObject"));
    platform::AddClassMethods(gURL, {
        platform::Method("fileURLWithPath:", &URLFileURLWithPath),
        platform::Method("URLWithString:", &URLWithString),
    });
    platform::AddMethods(gURL, {
        platform::Method("absoluteString", &URLAbsoluteString),
        platform::Method("description", &URLAbsoluteString),
        platform::Method("path", &URLPath),
        platform::Method("lastPathComponent", &URLLastPathComponent),
        platform::Method("isFileURL", &URLIsFileURL),
        platform::Method("isEqual:", &URLIsEqual),
    });
}

}  // namespace platform

using namespace platform;

extern "C" {

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef) {
    if (!URLString) return nullptr;
    std::string text = UTF8(reinterpret_cast<id>(const_cast<__CFString *>(URLString)));
    if (!IsValidURLText(text)) return nullptr;
    return AsCF(NewURL(text));
}

CFStringRef CFURLGetString(CFURLRef url) {
    URLObject *u = URLArg(url, "CFURLGetString");
    if (!u) return nullptr;
    InPlatform inside;
    return AsCF(Autorelease(NewString(u->text)));
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle) {
    URLObject *u = URLArg(url, "CFURLCopyFileSystemPath");
    if (!u || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
    std::string path;
    if (!PercentDecode(PathPart(u->text), path)) return nullptr;
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    std::u16string text;
    if (!DecodeBytes(reinterpret_cast<const unsigned char *>(path.data()), path.size(), kCFStringEncodingUTF8, false, text))
        return nullptr;
    return AsCF(NewStringObject(std::move(text)));
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
    URLObject *u = URLArg(url, "CFURLCopyLastPathComponent");
    if (!u) return nullptr;
    // Split where the URL has slashes, then decode: an escaped slash belongs to the name.
    std::string path = PathPart(u->text);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string leaf;
    if (!PercentDecode(path == "/" ? path : path.substr(path.rfind('/') + 1), leaf)) return nullptr;
    std::u16string text;
    if (!DecodeBytes(reinterpret_cast<const unsigned char *>(leaf.data()), leaf.size(), kCFStringEncodingUTF8, false, text))
        return nullptr;
    return AsCF(NewStringObject(std::move(text)));
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
    URLObject *u = URLArg(url, "CFURLCreateCopyDeletingLastPathComponent");
    if (!u) return nullptr;
    std::string prefix;
    std::string path = PathPart(u->text, &prefix);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return nullptr;
    return AsCF(NewURL(prefix + path.substr(0, slash + 1)));
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory) {
    URLObject *u = URLArg(url, "CFURLCreateCopyAppendingPathComponent");
    if (!u || !pathComponent) return nullptr;
    std::string prefix;
    std::string path = PathPart(u->text, &prefix);
    if (path.empty() || path.back() != '/') path += '/';
    path += PercentEncodePath(UTF8(reinterpret_cast<id>(const_cast<__CFString *>(pathComponent))));
    if (isDirectory) path += '/';
    return AsCF(NewURL(prefix + path));
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef, const FSRef *ref) {
    UInt8 path[PATH_MAX];
    if (!ref || FSRefMakePath(ref, path, sizeof path) != noErr) return nullptr;
    // A reference whose item has gone since it was made refers to nothing.
    struct stat st;
    if (stat(reinterpret_cast<char *>(path), &st) != 0) return nullptr;
    return AsCF(NewURL(FileURLText(reinterpret_cast<char *>(path), S_ISDIR(st.st_mode))));
}

// Only a file URL on this machine (no host, or "localhost") whose absolute path names an existing
// item has a reference; a path holding an escaped NUL names nothing.
Boolean CFURLGetFSRef(CFURLRef url, FSRef *ref) {
    URLObject *u = URLArg(url, "CFURLGetFSRef");
    if (!u || !ref || !IsFileURL(u->text)) return false;
    std::string prefix, path;
    if (!PercentDecode(PathPart(u->text, &prefix), path)) return false;
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
    std::string authority = prefix.substr(5);
    if (authority != "" && authority != "//" && authority != "//localhost") return false;
    return FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), ref, nullptr) == noErr;
}

}  // extern "C"
