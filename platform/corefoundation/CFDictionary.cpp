/* Mutable dictionaries that honour their key and value callbacks exactly. Storage is a chained
   hash table (std::unordered_map) that grows as entries are added, whatever the initial capacity. */
#include <cstdio>
#include <unordered_map>

#include "../foundation/FoundationPrivate.h"

namespace tkv {
namespace {

const void *TypeRetain(CFAllocatorRef, const void *value) { return CFRetain(value); }
void TypeRelease(CFAllocatorRef, const void *value) { CFRelease(value); }
Boolean TypeEqual(const void *a, const void *b) { return CFEqual(a, b); }

struct KeyHash {
    CFDictionaryHashCallBack hash = nullptr;
    size_t operator()(const void *key) const { return hash ? size_t(hash(key)) : reinterpret_cast<size_t>(key); }
};
struct KeyEqual {
    CFDictionaryEqualCallBack equal = nullptr;
    bool operator()(const void *a, const void *b) const { return a == b || (equal && equal(a, b)); }
};

struct DictionaryObject : objc_object {
    CFDictionaryKeyCallBacks keyCallBacks{};   /* all NULL: identity */
    CFDictionaryValueCallBacks valueCallBacks{};
    std::unordered_map<const void *, const void *, KeyHash, KeyEqual> entries;

    void Configure(const CFDictionaryKeyCallBacks *keys, const CFDictionaryValueCallBacks *values, CFIndex capacity) {
        keyCallBacks = keys ? *keys : CFDictionaryKeyCallBacks{};
        valueCallBacks = values ? *values : CFDictionaryValueCallBacks{};
        entries = decltype(entries)(capacity > 0 ? size_t(capacity) : 0, KeyHash{keyCallBacks.hash},
                                    KeyEqual{keyCallBacks.equal});
    }
    const void *RetainKey(const void *key) const { return keyCallBacks.retain ? keyCallBacks.retain(nullptr, key) : key; }
    const void *RetainValue(const void *v) const { return valueCallBacks.retain ? valueCallBacks.retain(nullptr, v) : v; }
    void ReleaseKey(const void *key) const {
        if (keyCallBacks.release) keyCallBacks.release(nullptr, key);
    }
    void ReleaseValue(const void *v) const {
        if (valueCallBacks.release) valueCallBacks.release(nullptr, v);
    }
    void Add(const void *key, const void *value) {
        if (entries.count(key)) return;
        const void *k = RetainKey(key);
        const void *v = RetainValue(value);
        entries.emplace(k, v);
    }
    void Set(const void *key, const void *value) {
        auto it = entries.find(key);
        if (it == entries.end()) return Add(key, value);
        const void *v = RetainValue(value); /* retain first: the old and new value may be the same */
        const void *old = it->second;
        it->second = v;
        ReleaseValue(old);
    }
    void Remove(const void *key) {
        auto it = entries.find(key);
        if (it == entries.end()) return;
        const void *k = it->first, *v = it->second;
        entries.erase(it);
        ReleaseKey(k);
        ReleaseValue(v);
    }
    void RemoveAll() {
        decltype(entries) old(0, KeyHash{keyCallBacks.hash}, KeyEqual{keyCallBacks.equal});
        old.swap(entries);
        for (auto &[k, v] : old) {
            ReleaseKey(k);
            ReleaseValue(v);
        }
    }
    ~DictionaryObject() { RemoveAll(); }
};

Class gDictionary = Nil;
Class gMutableDictionary = Nil;

DictionaryObject *Checked(CFDictionaryRef d, const char *function) {
    if (!d) return nullptr;
    id obj = reinterpret_cast<id>(const_cast<__CFDictionary *>(d));
    if (!IsLiveObject(obj)) Fatal("%s: %p is not a live object", function, static_cast<const void *>(d));
    if (!ClassInheritsFrom(object_getClass(obj), gDictionary))
        Fatal("%s: %p is a %s, not a dictionary", function, static_cast<const void *>(d), object_getClassName(obj));
    return static_cast<DictionaryObject *>(obj);
}

DictionaryObject *CheckedMutable(CFMutableDictionaryRef d, const char *function) {
    DictionaryObject *dict = Checked(d, function);
    if (!dict) Fatal("%s called with a NULL dictionary", function);
    return dict;
}

std::string DescribeItem(CFDictionaryCopyDescriptionCallBack copy, const void *item) {
    if (copy) {
        CFStringRef text = copy(item);
        if (text) {
            std::string s = UTF8(reinterpret_cast<id>(const_cast<__CFString *>(text)));
            CFRelease(text);
            return s;
        }
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "<%p>", item);
    return buf;
}

id DictionaryInit(DictionaryObject *self, SEL) {
    self->Configure(&kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks, 0);
    return self;
}

NSUInteger DictionaryCount(DictionaryObject *self, SEL) { return self->entries.size(); }

id DictionaryObjectForKey(DictionaryObject *self, SEL, id key) {
    if (!key) return nil;
    auto it = self->entries.find(key);
    return it == self->entries.end() ? nil : reinterpret_cast<id>(const_cast<void *>(it->second));
}

void DictionarySetObjectForKey(DictionaryObject *self, SEL, id value, id key) {
    if (!value || !key) Raise(NSInvalidArgumentException, "*** -[NSMutableDictionary setObject:forKey:]: %s cannot be nil",
                              value ? "key" : "object");
    self->Set(key, value);
}

void DictionaryRemoveObjectForKey(DictionaryObject *self, SEL, id key) {
    if (key) self->Remove(key);
}

id DictionaryDescription(DictionaryObject *self, SEL) {
    char head[96];
    std::snprintf(head, sizeof head, "<CFDictionary %p>{count = %lu, entries =>\n", static_cast<void *>(self),
                  static_cast<unsigned long>(self->entries.size()));
    std::string text = head;
    for (auto &[k, v] : self->entries) {
        text += '\t';
        text += DescribeItem(self->keyCallBacks.copyDescription, k);
        text += " = ";
        text += DescribeItem(self->valueCallBacks.copyDescription, v);
        text += '\n';
    }
    text += '}';
    return MakeString(text);
}

}  // namespace

TKV_PLATFORM_SETUP(Layer::Foundation, DefineNSDictionary) {
    gDictionary = DefineClass<DictionaryObject>("NSDictionary", objc_getClass("NSObject"));
    gMutableDictionary = DefineClass<DictionaryObject>("NSMutableDictionary", gDictionary);
    tkv::AddMethods(gDictionary, {
        tkv::Method("init", &DictionaryInit),
        tkv::Method("count", &DictionaryCount),
        tkv::Method("objectForKey:", &DictionaryObjectForKey),
        tkv::Method("description", &DictionaryDescription),
    });
    tkv::AddMethods(gMutableDictionary, {
        tkv::Method("setObject:forKey:", &DictionarySetObjectForKey),
        tkv::Method("removeObjectForKey:", &DictionaryRemoveObjectForKey),
    });
}

}  // namespace tkv

using namespace tkv;

extern "C" {

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, &TypeRetain, &TypeRelease, &CFCopyDescription,
                                                                &TypeEqual, &CFHash};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, &TypeRetain, &TypeRelease, &CFCopyDescription,
                                                                    &TypeEqual};

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks *keyCallBacks,
                                                 const CFDictionaryValueCallBacks *valueCallBacks) {
    if (capacity < 0) return nullptr;
    EnsureLoaded();
    auto *dict = static_cast<DictionaryObject *>(AllocateInstance(gMutableDictionary));
    dict->Configure(keyCallBacks, valueCallBacks, capacity);
    return reinterpret_cast<CFMutableDictionaryRef>(static_cast<objc_object *>(dict));
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
    DictionaryObject *d = Checked(theDict, "CFDictionaryGetCount");
    return d ? CFIndex(d->entries.size()) : 0;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void *key, const void **value) {
    DictionaryObject *d = Checked(theDict, "CFDictionaryGetValueIfPresent");
    if (!d) return false;
    InPlatform inside;
    auto it = d->entries.find(key);
    if (it == d->entries.end()) return false;
    if (value) *value = it->second;
    return true;
}

const void *CFDictionaryGetValue(CFDictionaryRef theDict, const void *key) {
    const void *value = nullptr;
    return CFDictionaryGetValueIfPresent(theDict, key, &value) ? value : nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void *key) {
    return CFDictionaryGetValueIfPresent(theDict, key, nullptr);
}

void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void *key, const void *value) {
    DictionaryObject *d = CheckedMutable(theDict, "CFDictionaryAddValue");
    InPlatform inside;
    d->Add(key, value);
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void *key, const void *value) {
    DictionaryObject *d = CheckedMutable(theDict, "CFDictionarySetValue");
    InPlatform inside;
    d->Set(key, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void *key) {
    DictionaryObject *d = CheckedMutable(theDict, "CFDictionaryRemoveValue");
    InPlatform inside;
    d->Remove(key);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict) {
    DictionaryObject *d = CheckedMutable(theDict, "CFDictionaryRemoveAllValues");
    InPlatform inside;
    d->RemoveAll();
}

}  // extern "C"
