// Classes: records made in pairs with their metaclasses, registered by name, and their method
// tables.
#include <cstring>
#include <string>
#include <unordered_map>

#include "MethodCache.h"
#include "RuntimePrivate.h"
#include "Send.h"

namespace platform {
namespace {

// Registered classes by name; made on first use and never destroyed.
std::unordered_map<std::string, Class> &Registered() {
    static auto *classes = new std::unordered_map<std::string, Class>;
    return *classes;
}

// Links `cls` below `superclass` (Nil for a root), so that a change to the superclass's methods
// reaches the look-ups of `cls`.
void SetSuperclass(Class cls, Class superclass) {
    cls->super_class = superclass;
    if (superclass) rt::InfoOf(superclass)->subclasses.push_back(cls);
}

Class NewClassRecord(const char *name, Class superclass, long info) {
    auto *cls = new objc_class{};
    cls->name = strdup(name);
    cls->info = info;
    auto *ci = new rt::ClassInfo;
    if (superclass) ci->kind = rt::InfoOf(superclass)->kind;
    cls->instance_size = ci->kind ? long(ci->kind->size) : long(sizeof(objc_object));
    cls->runtime_private = ci;
    SetSuperclass(cls, superclass);
    rt::Addresses().classes.Insert(cls);
    return cls;
}

// Makes a class and its metaclass, unregistered. The metaclass chain mirrors the class chain and
// ends at the root class itself, so class objects answer the root's instance methods.
Class MakeClassPair(Class superclass, const char *name) {
    Class meta = NewClassRecord(name, superclass ? superclass->isa : nullptr, CLS_META);
    Class cls = NewClassRecord(name, superclass, CLS_CLASS);
    cls->isa = meta;
    if (superclass) {
        meta->isa = superclass->isa->isa;  // the root metaclass
    } else {
        meta->isa = meta;
        SetSuperclass(meta, cls);
    }
    return cls;
}

void RegisterClass(Class cls) {
    rt::InfoOf(cls)->registered = true;
    rt::InfoOf(cls->isa)->registered = true;
    Registered()[cls->name] = cls;
}

BOOL AddMethodRecord(Class cls, SEL name, IMP imp, const char *types, bool replace, IMP *previous) {
    if (!cls || !name || !imp) Fatal("class_addMethod: class, selector and implementation are required");
    auto method = std::make_unique<rt::Method>();
    std::string error;
    if (!enc::Parse(types, method->signature, error)) {
        Fatal("method %c[%s %s] has a bad type encoding \"%s\": %s", class_isMetaClass(cls) ? '+' : '-',
              cls->name, sel_getName(name), types ? types : "(null)", error.c_str());
    }
    method->selector = name;
    method->imp = imp;
    method->types = types;
    method->internedTypes = rt::InternEncoding(types);
    method->platform = rt::DefiningPlatform();
    method->direct = rt::PrepareDirectCall(method->signature);
    method->shape = rt::ShapeOf(method->signature, method->direct);
    auto &methods = rt::InfoOf(cls)->methods;
    auto it = methods.find(name);
    if (it != methods.end()) {
        if (!replace) return NO;
        if (previous) *previous = it->second->imp;
        it->second = std::move(method);
    } else {
        if (previous) *previous = nullptr;
        methods.emplace(name, std::move(method));
    }
    rt::FlushMethodCaches(cls);
    return YES;
}

}  // namespace

Class rt::FindClass(const char *name) {
    auto &classes = Registered();
    auto it = classes.find(name);
    return it == classes.end() ? Nil : it->second;
}

Class DefineClassWithKind(const char *name, Class superclass, const InstanceKind &kind) {
    if (rt::FindClass(name)) Fatal("class %s is defined twice", name);
    Class cls = MakeClassPair(superclass, name);
    rt::InfoOf(cls)->kind = &kind;
    rt::InfoOf(cls)->platform = true;
    cls->instance_size = long(kind.size);
    RegisterClass(cls);
    return cls;
}

void AddMethods(Class cls, std::span<const MethodRow> rows) {
    for (const MethodRow &row : rows)
        if (!class_addMethod(cls, sel_registerName(row.selector), row.function, row.types))
            Fatal("method %c[%s %s] is defined twice", class_isMetaClass(cls) ? '+' : '-', cls->name, row.selector);
}

bool ClassInheritsFrom(Class cls, Class ancestor) {
    for (Class c = cls; c; c = c->super_class) {
        if (c == ancestor) return true;
    }
    return false;
}

}  // namespace platform

using namespace platform;

extern "C" {

Class objc_lookUpClass(const char *name) {
    if (!name) return Nil;
    EnsureLoaded();
    return rt::FindClass(name);
}

Class objc_getClass(const char *name) { return objc_lookUpClass(name); }

Class objc_getMetaClass(const char *name) {
    Class cls = objc_lookUpClass(name);
    return cls ? cls->isa : Nil;
}

const char *class_getName(Class cls) { return cls ? cls->name : "nil"; }

#ifndef TKV_PLATFORM_LEGACY
Class class_getSuperclass(Class cls) { return cls ? cls->super_class : Nil; }
#endif

BOOL class_isMetaClass(Class cls) { return cls && (cls->info & CLS_META) ? YES : NO; }

Class object_getClass(id obj) { return obj ? obj->isa : Nil; }

const char *object_getClassName(id obj) { return obj ? obj->isa->name : "nil"; }

Class objc_allocateClassPair(Class superclass, const char *name, size_t) {
    if (!name) return Nil;
    EnsureLoaded();
    if (rt::FindClass(name)) return Nil;
    return MakeClassPair(superclass, name);
}

void objc_registerClassPair(Class cls) {
    if (!cls || !rt::IsClassObject(cls)) Fatal("objc_registerClassPair: not a class");
    if (rt::InfoOf(cls)->registered) Fatal("objc_registerClassPair: class %s is already registered", cls->name);
    RegisterClass(cls);
}

BOOL class_addMethod(Class cls, SEL name, IMP imp, const char *types) {
    return AddMethodRecord(cls, name, imp, types, false, nullptr);
}

IMP class_replaceMethod(Class cls, SEL name, IMP imp, const char *types) {
    IMP previous = nullptr;
    AddMethodRecord(cls, name, imp, types, true, &previous);
    return previous;
}

}  // extern "C"
