/* NSObject: the root class, with reference counting and introspection. */
#include <cstdio>

#include "../runtime/RuntimePrivate.h"

namespace tkv {
namespace {

using rt::HeaderOf;
using rt::IsClassObject;

bool IsCounted(id self) { return !IsClassObject(self) && !(HeaderOf(self)->flags & rt::kImmortal); }

id ObjectAlloc(objc_class *cls, SEL) { return AllocateInstance(cls); }

id ObjectNew(objc_class *cls, SEL) {
    id obj = objc::Send<id>(cls, tkv::Sel<"alloc">());
    return objc::Send<id>(obj, tkv::Sel<"init">());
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

/* For instances this is the class; a class answers itself (+class). */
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
    tkv::AddClassMethods(object, {
        tkv::Method("alloc", &ObjectAlloc),
        tkv::Method("new", &ObjectNew),
        tkv::Method("instancesRespondToSelector:", &ClassInstancesRespondToSelector),
    });
    tkv::AddMethods(object, {
        tkv::Method("init", &ObjectInit),
        tkv::Method("retain", &ObjectRetain),
        tkv::Method("release", &ObjectRelease),
        tkv::Method("autorelease", &ObjectAutorelease),
        tkv::Method("retainCount", &ObjectRetainCount),
        tkv::Method("dealloc", &ObjectDealloc),
        tkv::Method("class", &ObjectClass),
        tkv::Method("superclass", &ObjectSuperclass),
        tkv::Method("self", &ObjectSelf),
        tkv::Method("className", &ObjectClassName),
        tkv::Method("isKindOfClass:", &ObjectIsKindOfClass),
        tkv::Method("isMemberOfClass:", &ObjectIsMemberOfClass),
        tkv::Method("respondsToSelector:", &ObjectRespondsToSelector),
        tkv::Method("description", &ObjectDescription),
        tkv::Method("isEqual:", &ObjectIsEqual),
        tkv::Method("hash", &ObjectHash),
    });
}

}  // namespace tkv
