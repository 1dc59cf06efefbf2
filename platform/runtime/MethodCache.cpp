// The method cache: each class remembers, per selector, which method along its superclass chain
// answers (or that none does). Adding a method changes the answers of that class and of the
// classes below it only, so only their caches are emptied; every other class keeps what it has
// learnt.
#include <vector>

#include "MethodCache.h"

namespace platform {

rt::Method *rt::SearchAndCache(Class cls, SEL sel) {
    Method *found = nullptr;
    for (Class c = cls; c; c = c->super_class) {
        auto &methods = InfoOf(c)->methods;
        auto it = methods.find(sel);
        if (it != methods.end()) {
            found = it->second.get();
            break;
        }
    }
    CachedMethod cached;
    if (found) cached = CachedMethod{found, found->imp, found->internedTypes, found->shape, found->platform};
    InfoOf(cls)->cache.Put(sel, cached);
    return found;
}

void rt::FlushMethodCaches(Class cls) {
    // Walked with a list rather than by recursion: a hierarchy may be as deep as a program
    // makes it. Each class has one superclass, so none is reached twice.
    std::vector<Class> pending{cls};
    while (!pending.empty()) {
        Class c = pending.back();
        pending.pop_back();
        ClassInfo *info = InfoOf(c);
        if (info->cache.size() != 0) info->cache.Clear();
        pending.insert(pending.end(), info->subclasses.begin(), info->subclasses.end());
    }
}

}  // namespace platform

using namespace platform;

extern "C" {

BOOL class_respondsToSelector(Class cls, SEL sel) { return cls && sel && rt::LookUp(cls, sel) ? YES : NO; }

const char *class_getMethodTypeEncoding(Class cls, SEL sel) {
    rt::Method *m = cls && sel ? rt::LookUp(cls, sel) : nullptr;
    return m ? m->types.c_str() : nullptr;
}

}  // extern "C"
