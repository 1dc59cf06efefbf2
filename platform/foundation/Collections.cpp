// NSArray, NSMutableArray, NSEnumerator and NSData.
#include <algorithm>
#include <cstring>

#include "FoundationPrivate.h"

namespace platform {
namespace {

struct EnumeratorObject : objc_object {
    Strong array;
    size_t next = 0;
};

struct DataObject : objc_object {
    std::vector<unsigned char> bytes;
};

Class gArray = Nil;
Class gMutableArray = Nil;
Class gEnumerator = Nil;

ArrayObject *Array(objc_object *self) { return static_cast<ArrayObject *>(self); }

[[noreturn]] void RaiseOutOfBounds(objc_object *self, const char *method, NSUInteger index) {
    size_t count = Array(self)->items.size();
    if (count == 0)
        Raise(NSRangeException, "*** -[%s %s]: index %lu beyond bounds for empty array", object_getClassName(self),
              method, static_cast<unsigned long>(index));
    Raise(NSRangeException, "*** -[%s %s]: index %lu beyond bounds [0 .. %lu]", object_getClassName(self), method,
          static_cast<unsigned long>(index), static_cast<unsigned long>(count - 1));
}

id ArrayMake(objc_class *cls, SEL) {
    return Autorelease(objc::Send<id>(objc::Send<id>(cls, platform::Sel<"alloc">()), platform::Sel<"init">()));
}

id ArrayMakeWithCapacity(objc_class *cls, SEL, NSUInteger) { return ArrayMake(cls, nullptr); }

id ArrayMakeWithObject(objc_class *cls, SEL, id obj) {
    if (!obj) Raise(NSInvalidArgumentException, "*** +[NSArray arrayWithObject:]: object cannot be nil");
    id array = ArrayMake(cls, nullptr);
    Array(array)->items.push_back(Retain(obj));
    return array;
}

// The capacity is only a hint: the items' block grows by doubling.
id ArrayInitWithCapacity(objc_object *self, SEL, NSUInteger) { return self; }

NSUInteger ArrayCount(objc_object *self, SEL) { return Array(self)->items.size(); }

id ArrayObjectAtIndex(objc_object *self, SEL, NSUInteger index) {
    if (index >= Array(self)->items.size()) RaiseOutOfBounds(self, "objectAtIndex:", index);
    return Array(self)->items[index];
}

id ArrayLastObject(objc_object *self, SEL) {
    auto &items = Array(self)->items;
    return items.empty() ? nil : items.back();
}

// As Apple documents indexOfObject:, each element is passed to an isEqual: sent to `obj`.
bool Matches(id obj, id element) {
    return element == obj || (obj && objc::Send<BOOL, id>(obj, platform::Sel<"isEqual:">(), element));
}

NSUInteger ArrayIndexOfObject(objc_object *self, SEL, id obj) {
    // The size and each element are read again after every isEqual:, which may change the array.
    for (size_t i = 0; i < Array(self)->items.size(); ++i)
        if (Matches(obj, Array(self)->items[i])) return i;
    return NSUInteger(0x7fffffff);  // NSNotFound
}

BOOL ArrayContainsObject(objc_object *self, SEL, id obj) {
    return ArrayIndexOfObject(self, nullptr, obj) != NSUInteger(0x7fffffff) ? YES : NO;
}

id ArrayObjectEnumerator(objc_object *self, SEL) {
    auto *e = static_cast<EnumeratorObject *>(AllocateInstance(gEnumerator));
    e->array = self;
    return Autorelease(e);
}

id ArrayComponentsJoinedByString(objc_object *self, SEL, id separator) {
    std::u16string sep = separator ? UTF16(separator) : std::u16string();
    std::u16string out;
    auto &items = Array(self)->items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        StringObject *s = AsString(items[i]);
        out += s ? s->text : FromUTF8(Describe(items[i]));
    }
    return Autorelease(NewStringObject(std::move(out)));
}

id ArrayDescription(objc_object *self, SEL) {
    std::string text = "(";
    auto &items = Array(self)->items;
    for (size_t i = 0; i < items.size(); ++i) {
        text += i ? ",\n    " : "\n    ";
        text += Describe(items[i]);
    }
    text += items.empty() ? ")" : "\n)";
    return MakeString(text);
}

void MutableAddObject(objc_object *self, SEL, id obj) {
    if (!obj) Raise(NSInvalidArgumentException, "*** -[NSMutableArray addObject:]: object cannot be nil");
    Array(self)->items.push_back(Retain(obj));
}

void MutableInsertObjectAtIndex(objc_object *self, SEL, id obj, NSUInteger index) {
    if (!obj) Raise(NSInvalidArgumentException, "*** -[NSMutableArray insertObject:atIndex:]: object cannot be nil");
    auto &items = Array(self)->items;
    if (index > items.size()) RaiseOutOfBounds(self, "insertObject:atIndex:", index);
    items.InsertAt(index, Retain(obj));
}

void MutableRemoveObjectAtIndex(objc_object *self, SEL, NSUInteger index) {
    auto &items = Array(self)->items;
    if (index >= items.size()) RaiseOutOfBounds(self, "removeObjectAtIndex:", index);
    id removed = items[index];
    items.EraseAt(index);
    Release(removed);
}

// Removes the elements found, released once the array no longer holds them (so that an
// element's dealloc sees the array consistent). Nothing is sent while the array is rearranged.
void RemoveFound(objc_object *self, std::vector<id> found) {
    if (found.empty()) return;
    std::sort(found.begin(), found.end());
    std::vector<id> removed;
    Array(self)->items.EraseIf([&](id item) {
        if (!std::binary_search(found.begin(), found.end(), item)) return false;
        removed.push_back(item);
        return true;
    });
    for (id r : removed) Release(r);
}

// Finds the matches as indexOfObject: does, every isEqual: answered before anything is removed:
// an isEqual: that raises leaves the array as it was, one that changes the array is read past.
void MutableRemoveObject(objc_object *self, SEL, id obj) {
    if (!obj) return;
    std::vector<id> found;
    for (size_t i = 0; i < Array(self)->items.size(); ++i) {
        id element = Array(self)->items[i];
        if (Matches(obj, element)) found.push_back(element);
    }
    RemoveFound(self, std::move(found));
}

void MutableRemoveObjectIdenticalTo(objc_object *self, SEL, id obj) {
    if (obj) RemoveFound(self, {obj});
}

void MutableRemoveAllObjects(objc_object *self, SEL) {
    rt::TwoEndedArray<id> removed;
    removed.swap(Array(self)->items);
    for (id r : removed) Release(r);
}

id EnumeratorNextObject(EnumeratorObject *self, SEL) {
    if (!self->array) return nil;
    auto &items = Array(self->array.get())->items;
    if (self->next < items.size()) return items[self->next++];
    self->array.Reset();  // an exhausted enumerator lets go of its array
    return nil;
}

id DataMake(objc_class *cls, SEL, const void *bytes, NSUInteger length) {
    if (!bytes && length) Raise(NSInvalidArgumentException, "*** +[NSData dataWithBytes:length:]: NULL bytes");
    auto *data = static_cast<DataObject *>(AllocateInstance(cls));
    if (length) data->bytes.assign(static_cast<const unsigned char *>(bytes), static_cast<const unsigned char *>(bytes) + length);
    return Autorelease(data);
}

id DataMakeEmpty(objc_class *cls, SEL) { return DataMake(cls, nullptr, nullptr, 0); }

id DataInitWithBytes(DataObject *self, SEL, const void *bytes, NSUInteger length) {
    if (!bytes && length) {
        Release(self);
        Raise(NSInvalidArgumentException, "*** -[NSData initWithBytes:length:]: NULL bytes");
    }
    if (length) self->bytes.assign(static_cast<const unsigned char *>(bytes), static_cast<const unsigned char *>(bytes) + length);
    return self;
}

const void *DataBytes(DataObject *self, SEL) { return self->bytes.empty() ? nullptr : self->bytes.data(); }
NSUInteger DataLength(DataObject *self, SEL) { return self->bytes.size(); }

BOOL DataIsEqual(DataObject *self, SEL, id other) {
    Class data = objc_getClass("NSData");
    auto *o = As<DataObject>(other, data);
    return o && o->bytes == self->bytes ? YES : NO;
}

}  // namespace

TKV_PLATFORM_SETUP(Layer::Foundation, DefineCollections) {
    Class object = objc_getClass("NSObject");
    gArray = DefineClass<ArrayObject>("NSArray", object);
    gMutableArray = DefineClass<ArrayObject>("NSMutableArray", gArray);
    gEnumerator = DefineClass<EnumeratorObject>("NSEnumerator", object);
    platform::AddClassMethods(gArray, {
        platform::Method("array", &ArrayMake),
        platform::Method("arrayWithObject:", &ArrayMakeWithObject),
    });
    platform::AddClassMethods(gMutableArray, {platform::Method("arrayWithCapacity:", &ArrayMakeWithCapacity)});
    platform::AddMethods(gArray, {
        platform::Method("count", &ArrayCount),
        platform::Method("objectAtIndex:", &ArrayObjectAtIndex),
        platform::Method("lastObject", &ArrayLastObject),
        platform::Method("indexOfObject:", &ArrayIndexOfObject),
        platform::Method("containsObject:", &ArrayContainsObject),
        platform::Method("objectEnumerator", &ArrayObjectEnumerator),
        platform::Method("componentsJoinedByString:", &ArrayComponentsJoinedByString),
        platform::Method("description", &ArrayDescription),
    });
    platform::AddMethods(gMutableArray, {
        platform::Method("initWithCapacity:", &ArrayInitWithCapacity),
        platform::Method("addObject:", &MutableAddObject),
        platform::Method("insertObject:atIndex:", &MutableInsertObjectAtIndex),
        platform::Method("removeObjectAtIndex:", &MutableRemoveObjectAtIndex),
        platform::Method("removeObject:", &MutableRemoveObject),
        platform::Method("removeObjectIdenticalTo:", &MutableRemoveObjectIdenticalTo),
        platform::Method("removeAllObjects", &MutableRemoveAllObjects),
    });
    platform::AddMethods(gEnumerator, {platform::Method("nextObject", &EnumeratorNextObject)});

    Class data = DefineClass<DataObject>("NSData", object);
    platform::AddClassMethods(data, {
        platform::Method("data", &DataMakeEmpty),
        platform::Method("dataWithBytes:length:", &DataMake),
    });
    platform::AddMethods(data, {
        platform::Method("initWithBytes:length:", &DataInitWithBytes),
        platform::Method("bytes", &DataBytes),
        platform::Method("length", &DataLength),
        platform::Method("isEqual:", &DataIsEqual),
    });
}

}  // namespace platform
