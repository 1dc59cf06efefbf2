// NSString and NSMutableString (the same objects as CFString), constant strings and formatting.
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "FoundationPrivate.h"

namespace platform {
namespace {

Class gString = Nil;
Class gMutableString = Nil;

struct ConstantTable {
    std::map<std::string, id, std::less<>> strings;
    std::vector<id> waitingForClass;  // made before the NSString class existed
};

ConstantTable &Constants() {
    static auto *table = new ConstantTable;
    return *table;
}

StringObject *Self(objc_object *obj) { return static_cast<StringObject *>(obj); }

bool IsMutableReceiver(StringObject *self) { return ClassInheritsFrom(object_getClass(self), gMutableString); }

void RequireString(id obj, const char *method) {
    if (obj && !AsString(obj))
        Raise(NSInvalidArgumentException, "%s: argument is a %s, not a string", method, object_getClassName(obj));
}

// ---------- class methods ----------

id NewOfClass(objc_class *cls, std::u16string text) {
    auto *obj = static_cast<StringObject *>(AllocateInstance(cls));
    obj->text = std::move(text);
    return Autorelease(obj);
}

id ClassString(objc_class *cls, SEL) { return NewOfClass(cls, {}); }

id ClassStringWithString(objc_class *cls, SEL, id other) {
    RequireString(other, "+[NSString stringWithString:]");
    if (!other) Raise(NSInvalidArgumentException, "*** +[NSString stringWithString:]: nil argument");
    return NewOfClass(cls, AsString(other)->text);
}

id ClassStringWithUTF8String(objc_class *cls, SEL, const char *utf8) {
    if (!utf8) Raise(NSInvalidArgumentException, "*** +[NSString stringWithUTF8String:]: NULL cString");
    std::u16string text;
    if (!DecodeBytes(reinterpret_cast<const unsigned char *>(utf8), std::strlen(utf8), kCFStringEncodingUTF8, false, text))
        return nil;
    return NewOfClass(cls, std::move(text));
}

id ClassStringWithCStringEncoding(objc_class *cls, SEL, const char *cString, NSStringEncoding encoding) {
    if (!cString) Raise(NSInvalidArgumentException, "*** +[NSString stringWithCString:encoding:]: NULL cString");
    std::u16string text;
    CFStringEncoding cf = EncodingFromNS(encoding);
    if (cf == kCFStringEncodingInvalidId) return nil;
    if (!DecodeBytes(reinterpret_cast<const unsigned char *>(cString), std::strlen(cString), cf, false, text)) return nil;
    return NewOfClass(cls, std::move(text));
}

id ClassStringWithCharacters(objc_class *cls, SEL, const UniChar *chars, NSUInteger length) {
    if (!chars && length) Raise(NSInvalidArgumentException, "*** +[NSString stringWithCharacters:length:]: NULL characters");
    return NewOfClass(cls, length ? std::u16string(reinterpret_cast<const char16_t *>(chars), length) : std::u16string());
}

// The typed send has no variadic form: this takes a format with no arguments ("%%" is a percent
// sign). C callers format with CFStringCreateWithFormat.
id ClassStringWithFormat(objc_class *cls, SEL, id format) {
    if (!format) Raise(NSInvalidArgumentException, "*** +[NSString stringWithFormat:]: nil argument");
    RequireString(format, "+[NSString stringWithFormat:]");
    std::u16string out;
    const std::u16string &f = AsString(format)->text;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == u'%' && i + 1 < f.size() && f[i + 1] == u'%') ++i;
        out += f[i];
    }
    return NewOfClass(cls, std::move(out));
}

// ---------- instance methods ----------

id StringInitWithUTF8String(objc_object *self, SEL, const char *utf8) {
    if (!utf8) {
        Release(self);
        Raise(NSInvalidArgumentException, "*** -[NSString initWithUTF8String:]: NULL cString");
    }
    if (!DecodeBytes(reinterpret_cast<const unsigned char *>(utf8), std::strlen(utf8), kCFStringEncodingUTF8, false,
                     Self(self)->text)) {
        Release(self);
        return nil;
    }
    return self;
}

id StringInitWithString(objc_object *self, SEL, id other) {
    if (!other || !AsString(other)) {
        Release(self);
        Raise(NSInvalidArgumentException, "*** -[NSString initWithString:]: nil or non-string argument");
    }
    Self(self)->text = AsString(other)->text;
    return self;
}

id StringInitWithCStringEncoding(objc_object *self, SEL, const char *cString, NSStringEncoding encoding) {
    CFStringEncoding cf = EncodingFromNS(encoding);
    if (!cString || cf == kCFStringEncodingInvalidId ||
        !DecodeBytes(reinterpret_cast<const unsigned char *>(cString), std::strlen(cString), cf, false, Self(self)->text)) {
        Release(self);
        return nil;
    }
    return self;
}

id StringInitWithBytes(objc_object *self, SEL, const void *bytes, NSUInteger length, NSStringEncoding encoding) {
    CFStringEncoding cf = EncodingFromNS(encoding);
    if ((!bytes && length) || cf == kCFStringEncodingInvalidId ||
        !DecodeBytes(static_cast<const unsigned char *>(bytes), length, cf, true, Self(self)->text)) {
        Release(self);
        return nil;
    }
    return self;
}

id StringInitWithCharacters(objc_object *self, SEL, const UniChar *chars, NSUInteger length) {
    if (chars && length) Self(self)->text.assign(reinterpret_cast<const char16_t *>(chars), length);
    return self;
}

NSUInteger StringLength(objc_object *self, SEL) { return Self(self)->text.size(); }

UniChar StringCharacterAtIndex(objc_object *self, SEL, NSUInteger index) {
    const std::u16string &text = Self(self)->text;
    if (index >= text.size())
        Raise(NSRangeException, "-[NSString characterAtIndex:]: Range or index out of bounds (index %lu, length %lu)",
              static_cast<unsigned long>(index), static_cast<unsigned long>(text.size()));
    return text[index];
}

const char *StringUTF8String(objc_object *self, SEL) {
    StringObject *s = Self(self);
    s->utf8 = ToUTF8(s->text);
    return s->utf8.c_str();
}

BOOL StringIsEqualToString(objc_object *self, SEL, id other) {
    StringObject *o = AsString(other);
    return o && o->text == Self(self)->text ? YES : NO;
}

NSUInteger StringHash(objc_object *self, SEL) {
    uint32_t h = 2166136261u;
    for (char16_t c : Self(self)->text) h = (h ^ c) * 16777619u;
    return h;
}

id StringDescription(objc_object *self, SEL) { return self; }

id StringCopy(objc_object *self, SEL) {
    if (!IsMutableReceiver(Self(self))) return Retain(self);
    return NewStringObject(Self(self)->text, false);
}

id StringMutableCopy(objc_object *self, SEL) { return NewStringObject(Self(self)->text, true); }

id StringByAppendingString(objc_object *self, SEL, id other) {
    RequireString(other, "-[NSString stringByAppendingString:]");
    if (!other) Raise(NSInvalidArgumentException, "*** -[NSString stringByAppendingString:]: nil argument");
    return Autorelease(NewStringObject(Self(self)->text + AsString(other)->text));
}

void MutableAppendString(objc_object *self, SEL, id other) {
    RequireString(other, "-[NSMutableString appendString:]");
    if (!other) Raise(NSInvalidArgumentException, "*** -[NSMutableString appendString:]: nil argument");
    Self(self)->text += AsString(other)->text;
}

void MutableSetString(objc_object *self, SEL, id other) {
    RequireString(other, "-[NSMutableString setString:]");
    Self(self)->text = other ? AsString(other)->text : std::u16string();
}

}  // namespace

Class StringClass() { return gString; }
Class MutableStringClass() { return gMutableString; }

StringObject *AsString(id obj) {
    if (!obj) return nullptr;
    if (!gString) EnsureLoaded();  // a constant string may be used before anything else
    if (rt::IsClassObject(obj)) return nullptr;
    return ClassInheritsFrom(object_getClass(obj), gString) ? static_cast<StringObject *>(obj) : nullptr;
}

bool rt::IsStringObject(id obj) { return AsString(obj) != nullptr; }

StringObject *NewStringObject(std::u16string text, bool isMutable) {
    EnsureLoaded();
    auto *obj = static_cast<StringObject *>(AllocateInstance(isMutable ? gMutableString : gString));
    obj->text = std::move(text);
    return obj;
}

id NewString(std::string_view utf8) { return NewStringObject(FromUTF8(utf8)); }
id NewString(std::u16string_view utf16) { return NewStringObject(std::u16string(utf16)); }
id MakeString(std::string_view utf8) { return Autorelease(NewString(utf8)); }

std::u16string UTF16(id string) {
    if (!string) return {};
    StringObject *s = AsString(string);
    if (!s) Fatal("a %s was used where a string is required", object_getClassName(string));
    return s->text;
}

std::string UTF8(id string) { return string ? ToUTF8(UTF16(string)) : std::string(); }

std::string Describe(id obj) {
    if (!obj) return "nil";
    InPlatform inside;
    id text = objc::Send<id>(obj, platform::Sel<"description">());
    if (!AsString(text)) return std::string("<") + object_getClassName(obj) + ">";
    return UTF8(text);
}

TKV_PLATFORM_SETUP(Layer::Foundation, DefineNSString) {
    Class string = DefineClass<StringObject>("NSString", objc_getClass("NSObject"));
    Class mutableString = DefineClass<StringObject>("NSMutableString", string);
    gString = string;
    gMutableString = mutableString;
    for (id waiting : Constants().waitingForClass) rt::SetClassOfImmortal(waiting, string);
    Constants().waitingForClass.clear();

    platform::AddClassMethods(string, {
        platform::Method("string", &ClassString),
        platform::Method("stringWithString:", &ClassStringWithString),
        platform::Method("stringWithUTF8String:", &ClassStringWithUTF8String),
        platform::Method("stringWithCString:encoding:", &ClassStringWithCStringEncoding),
        platform::Method("stringWithCharacters:length:", &ClassStringWithCharacters),
        platform::Method("stringWithFormat:", &ClassStringWithFormat),
    });
    platform::AddMethods(string, {
        platform::Method("initWithUTF8String:", &StringInitWithUTF8String),
        platform::Method("initWithString:", &StringInitWithString),
        platform::Method("initWithCString:encoding:", &StringInitWithCStringEncoding),
        platform::Method("initWithBytes:length:encoding:", &StringInitWithBytes),
        platform::Method("initWithCharacters:length:", &StringInitWithCharacters),
        platform::Method("length", &StringLength),
        platform::Method("characterAtIndex:", &StringCharacterAtIndex),
        platform::Method("UTF8String", &StringUTF8String),
        platform::Method("isEqualToString:", &StringIsEqualToString),
        platform::Method("isEqual:", &StringIsEqualToString),
        platform::Method("hash", &StringHash),
        platform::Method("description", &StringDescription),
        platform::Method("copy", &StringCopy),
        platform::Method("mutableCopy", &StringMutableCopy),
        platform::Method("stringByAppendingString:", &StringByAppendingString),
    });
    platform::AddMethods(mutableString, {
        platform::Method("appendString:", &MutableAppendString),
        platform::Method("setString:", &MutableSetString),
    });
}

}  // namespace platform

extern "C" id TKVConstantString(const char *utf8) {
    using namespace platform;
    if (!utf8) return nil;
    ConstantTable &table = Constants();
    auto it = table.strings.find(std::string_view(utf8));
    if (it != table.strings.end()) return it->second;
    // Made without +alloc: this may run while the library is still being initialised.
    id obj = rt::AllocateImmortal(gString, InstanceKindOf<StringObject>());
    static_cast<StringObject *>(obj)->text = FromUTF8(utf8);
    if (!gString) table.waitingForClass.push_back(obj);
    table.strings.emplace(utf8, obj);
    return obj;
}
