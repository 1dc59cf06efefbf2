// The object runtime: classes, selectors, objects and typed message sends.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct objc_class *Class;
typedef struct objc_object *id;
typedef const struct objc_selector *SEL;
typedef signed char BOOL;
typedef void (*IMP)(void);

#define YES ((BOOL)1)
#define NO ((BOOL)0)
#ifndef nil
#define nil ((id)0)
#endif
#define Nil ((Class)0)

// Every object begins with its class. Retain counts live beside the object. Objects are thrown
// as C++ exceptions of type id, so the type is visible to every library that catches them.
struct __attribute__((visibility("default"))) objc_object {
    Class isa;
};

// The head of a class record is public, as on the classic runtime: code that runs where
// class_getSuperclass is unavailable reads super_class directly.
struct objc_class {
    Class isa;  // the metaclass; a metaclass's isa is the root metaclass
    Class super_class;  // Nil for a root class
    const char *name;
    long version;
    long info;  // CLS_CLASS or CLS_META
    long instance_size;
    void *runtime_private;  // method table and bookkeeping, owned by the runtime
};

#define CLS_CLASS 0x1L
#define CLS_META 0x2L

#if defined(__GNUC__)
#define OBJC_WEAK_IMPORT __attribute__((weak))
#else
#define OBJC_WEAK_IMPORT
#endif

// Selectors are interned: the same name always yields the same SEL.
SEL sel_registerName(const char *name);
SEL sel_getUid(const char *name);
const char *sel_getName(SEL sel);

Class objc_getClass(const char *name);
Class objc_lookUpClass(const char *name);
Class objc_getMetaClass(const char *name);
const char *class_getName(Class cls);
// Optional: absent from the legacy platform variant.
Class class_getSuperclass(Class cls) OBJC_WEAK_IMPORT;
BOOL class_isMetaClass(Class cls);
Class object_getClass(id obj);
const char *object_getClassName(id obj);

// Run-time class creation. `extraBytes` is ignored: instance storage comes from the nearest
// superclass that the platform defines.
Class objc_allocateClassPair(Class superclass, const char *name, size_t extraBytes);
void objc_registerClassPair(Class cls);
// Adds an instance method (pass the metaclass for a class method). `types` is the method's
// type encoding: result, then '@' and ':' for self and _cmd, then each argument, e.g. "v@:f".
// Returns NO when the class already has a method of that name.
BOOL class_addMethod(Class cls, SEL name, IMP imp, const char *types);
// Adds or replaces.
IMP class_replaceMethod(Class cls, SEL name, IMP imp, const char *types);
BOOL class_respondsToSelector(Class cls, SEL sel);
// The type encoding of the method that `cls` (or a superclass) has for `sel`, or NULL.
const char *class_getMethodTypeEncoding(Class cls, SEL sel);

// The runtime's one lasting copy of a type encoding's text. A typed send whose `types` is the
// interned copy of its method's encoding is recognised by the pointer alone.
const char *objc_internTypeEncoding(const char *types);

// Typed message send. `types` is the encoding the caller compiled against (same form as for
// class_addMethod); `args` points to each argument after self and _cmd; `result` receives the
// result (may be NULL for void). A nil receiver writes zeros of the result's size. An unknown
// selector raises NSInvalidArgumentException. A mismatch between `types` and the method's own
// encoding is a programming error: the process prints both and aborts.
void objc_msgSendTyped(void *result, id self, SEL op, const char *types, void *const *args);
// The same, starting the method look-up at `cls` (a message to super).
void objc_msgSendSuperTyped(void *result, id self, Class cls, SEL op, const char *types,
                            void *const *args);

// Exceptions are thrown as objects.
void objc_exception_throw(id exception) __attribute__((noreturn));
typedef void (*objc_uncaught_exception_handler)(id exception);
objc_uncaught_exception_handler objc_setUncaughtExceptionHandler(objc_uncaught_exception_handler h);

#ifdef __cplusplus
}
#endif
