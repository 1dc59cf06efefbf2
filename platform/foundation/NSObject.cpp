// NSObject: the root class, with reference counting and introspection.
#include <cstdio>

#include "../runtime/RuntimePrivate.h"

namespace platform {
namespace {

using rt::HeaderOf;
using rt::IsClassObject;

bool IsCounted(id self) { return !IsClassObject(self) && !(HeaderOf(self)->flags & rt::kImmortal); }

id ObjectAlloc(objc_class *cls, SEL) { return AllocateInstance(cls); }

id ObjectNew(objc_class *cls, SEL) {
    id obj = objc::Send<id>(cls, platform::Sel<"alloc">());
    return objc::Send<id>(obj, platform::Sel<"init">());
}

id ObjectInit(objc_object *self, SEL) { return self; }

id ObjectRetain(objc_object *self, SEL) {
    if (IsCounted(self)) ++HeaderOf(self)->retainCount;
    return self;
}

void ObjectRelease(objc_object *self, SEL) {
    if (!IsCounted(self)) return;
    rt::ObjectHeader *header = HeaderOf(self);
    if (header->retainCount == 0) Fatal("release of %s %p while it is being deallocated", self->isa->name, static_cast<void *>(self));
    if (--header->retainCount == 0) rt::Deallocate(self);
}

id ObjectAutorelease(objc_object *self, SEL) {
    if (IsCounted(self)) rt::AddToAutoreleasePool(self);
    return self;
}

NSUInteger ObjectRetainCount(objc_object *self, SEL) {
    return IsCounted(self) ? HeaderOf(self)->retainCount : ~NSUInteger(0);
}

void ObjectDealloc(objc_object *self, SEL) {
    if (IsClassObject(self)) Fatal("dealloc sent to class %s", self->isa->name);
    DestroyInstance(self);
}

// For instances this is the class; a class answers itself (+class).
Class ObjectClass(objc_object *self, SEL) {
    return IsClassObject(self) ? reinterpret_cast<Class>(self) : object_getClass(self);
}

Class ObjectSuperclass(objc_object *self, SEL) { return ObjectClass(self, nullptr)->super_class; }

id ObjectSelf(objc_object *self, SEL) { return self; }

id ObjectClassName(objc_object *self, SEL) { return MakeString(ObjectClass(self, nullptr)->name); }

BOOL ObjectIsKindOfClass(objc_object *self, SEL, Class cls) {
    return ClassInheritsFrom(object_getClass(self), cls) ? YES : NO;
}

BOOL ObjectIsMemberOfClass(objc_object *self, SEL, Class cls) { return object_getClass(self) == cls ? YES : NO; }

BOOL ObjectRespondsToSelector(objc_object *self, SEL, SEL sel) {
    return class_respondsToSelector(object_getClass(self), sel);
}

BOOL ClassInstancesRespondToSelector(objc_class *self, SEL, SEL sel) { return class_respondsToSelector(self, sel); }

id ObjectDescription(objc_object *self, SEL) {
    if (IsClassObject(self)) return MakeString(reinterpret_cast<Class>(self)->name);
    char text[256];
    std::snprintf(text, sizeof text, "<%s: %p>", self->isa->name, static_cast<void *>(self));
    return MakeString(text);
}

BOOL ObjectIsEqual(objc_object *self, SEL, id other) { return self == other ? YES : NO; }

NSUInteger ObjectHash(objc_object *self, SEL) { return reinterpret_cast<NSUInteger>(self); }

}  // namespace

TKV_PLATFORM_SETUP(Layer::Runtime, DefineNSObject) {
    Class object = DefineClass<objc_object>("NSObject", Nil);
    platform::AddClassMethods(object, {
        platform::Method("alloc", &ObjectAlloc),
        platform::Method("new", &ObjectNew),
        platform::Method("instancesRespondToSelector:", &ClassInstancesRespondToSelector),
    });
    platform::AddMethods(object, {
        platform::Method("init", &ObjectInit),
        platform::Method("retain", &ObjectRetain),
        platform::Method("release", &ObjectRelease),
        platform::Method("autorelease", &ObjectAutorelease),
        platform::Method("retainCount", &ObjectRetainCount),
        platform::Method("dealloc", &ObjectDealloc),
        platform::Method("class", &ObjectClass),
        platform::Method("superclass", &ObjectSuperclass),
        platform::Method("self", &ObjectSelf),
        platform::Method("className", &ObjectClassName),
        platform::Method("isKindOfClass:", &ObjectIsKindOfClass),
        platform::Method("isMemberOfClass:", &ObjectIsMemberOfClass),
        platform::Method("respondsToSelector:", &ObjectRespondsToSelector),
        platform::Method("description", &ObjectDescription),
        platform::Method("isEqual:", &ObjectIsEqual),
        platform::Method("hash", &ObjectHash),
    });
}

}  // namespace platform
