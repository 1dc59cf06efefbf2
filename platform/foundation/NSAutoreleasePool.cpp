// NSAutoreleasePool: a stack of pools; autoreleased objects go to the innermost one.
#include <cstdio>
#include <vector>

#include "../runtime/RuntimePrivate.h"

namespace platform {
namespace {

struct PoolObject : objc_object {
    std::vector<id> objects;
    bool draining = false;
};

std::vector<PoolObject *> &PoolStack() {
    static auto *stack = new std::vector<PoolObject *>;
    return *stack;
}

void ReleaseContents(PoolObject *pool) {
    // Releasing may autorelease more objects into this same pool: repeat until it stays empty.
    while (!pool->objects.empty()) {
        std::vector<id> batch;
        batch.swap(pool->objects);
        for (id obj : batch) Release(obj);
    }
}

// Drains `pool` and every pool pushed after it, innermost first, then frees them.
void PopPool(PoolObject *pool) {
    auto &stack = PoolStack();
    bool found = false;
    for (PoolObject *p : stack) found = found || p == pool;
    if (!found) Fatal("NSAutoreleasePool %p released but it is not on the pool stack", static_cast<void *>(pool));
    while (!stack.empty()) {
        PoolObject *top = stack.back();
        top->draining = true;
        ReleaseContents(top);
        stack.pop_back();
        DestroyInstance(top);
        if (top == pool) break;
    }
}

id PoolInit(PoolObject *self, SEL) {
    PoolStack().push_back(self);
    return self;
}

void PoolDrain(PoolObject *self, SEL) { PopPool(self); }

id PoolRetain(PoolObject *, SEL) {
    Raise(NSInvalidArgumentException, "*** -[NSAutoreleasePool retain]: Cannot retain an autorelease pool");
}

id PoolAutorelease(PoolObject *, SEL) {
    Raise(NSInvalidArgumentException, "*** -[NSAutoreleasePool autorelease]: Cannot autorelease an autorelease pool");
}

void PoolAddObject(PoolObject *self, SEL, id obj) { self->objects.push_back(obj); }

void PoolClassAddObject(objc_class *, SEL, id obj) { rt::AddToAutoreleasePool(obj); }

}  // namespace

void rt::AddToAutoreleasePool(id obj) {
    auto &stack = PoolStack();
    if (stack.empty()) {
        std::fprintf(stderr,
                     "*** __NSAutoreleaseNoPool(): Object %p of class %s autoreleased with no pool in place - "
                     "just leaking\n",
                     static_cast<void *>(obj), object_getClassName(obj));
        std::fflush(stderr);
        return;
    }
    stack.back()->objects.push_back(obj);
}

TKV_PLATFORM_SETUP(Layer::Foundation, DefineNSAutoreleasePool) {
    Class pool = DefineClass<PoolObject>("NSAutoreleasePool", objc_getClass("NSObject"));
    platform::AddMethods(pool, {
        platform::Method("init", &PoolInit),
        platform::Method("drain", &PoolDrain),
        platform::Method("release", &PoolDrain),
        platform::Method("retain", &PoolRetain),
        platform::Method("autorelease", &PoolAutorelease),
        platform::Method("addObject:", &PoolAddObject),
    });
    platform::AddClassMethods(pool, {platform::Method("addObject:", &PoolClassAddObject)});
}

}  // namespace platform
