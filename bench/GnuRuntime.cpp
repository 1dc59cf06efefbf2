#include "GnuRuntime.h"

#include <dlfcn.h>

namespace bench::gnu {
namespace {

using Class = void *;

struct ClassMaking {
    Class (*getClass)(const char *name) = nullptr;                                // objc_getClass
    Class (*allocateClassPair)(Class super, const char *name, unsigned extra) = nullptr;
    void (*registerClassPair)(Class cls) = nullptr;
    signed char (*addMethod)(Class cls, Sel name, Imp imp, const char *types) = nullptr;  // class_addMethod
    Id (*createInstance)(Class cls, unsigned extra) = nullptr;                    // class_createInstance
    Id (*dispose)(Id instance) = nullptr;                                          // object_dispose
};

struct Loaded {
    Runtime runtime;
    ClassMaking making;
    std::string why;
    bool ok = false;
};

template <class F> bool Find(void *library, const char *name, F &to, std::string &why) {
    to = reinterpret_cast<F>(dlsym(library, name));
    if (!to) why = std::string("libobjc has no ") + name;
    return to != nullptr;
}

const Loaded &Library() {
    static const Loaded loaded = [] {
        Loaded l;
#ifdef __SANITIZE_ADDRESS__
        l.why = "not loaded under AddressSanitizer, which refuses RTLD_DEEPBIND";
        return l;
#else
        void *library = dlopen("libobjc.so.4", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!library) {
            const char *error = dlerror();
            l.why = std::string("gcc's libobjc (i386) cannot be loaded: ") + (error ? error : "unknown error");
            return l;
        }
        l.ok = Find(library, "objc_msg_lookup", l.runtime.msgLookup, l.why) &&
               Find(library, "sel_registerName", l.runtime.registerName, l.why) &&
               Find(library, "objc_getClass", l.making.getClass, l.why) &&
               Find(library, "objc_allocateClassPair", l.making.allocateClassPair, l.why) &&
               Find(library, "objc_registerClassPair", l.making.registerClassPair, l.why) &&
               Find(library, "class_addMethod", l.making.addMethod, l.why) &&
               Find(library, "class_createInstance", l.making.createInstance, l.why) &&
               Find(library, "object_dispose", l.making.dispose, l.why);
        return l;
#endif
    }();
    return loaded;
}

}  // namespace

const Runtime *Load(std::string &why) {
    const Loaded &l = Library();
    if (!l.ok) why = l.why;
    return l.ok ? &l.runtime : nullptr;
}

Id NewInstance(const Runtime &runtime, const char *className, const MethodRow *rows, int count, std::string &why) {
    const Loaded &l = Library();
    if (!l.ok || &runtime != &l.runtime) {
        why = l.why;
        return nullptr;
    }
    Class root = l.making.getClass("Object");
    if (!root) {
        why = "libobjc has no root class Object";
        return nullptr;
    }
    Class cls = l.making.getClass(className);
    if (!cls) {
        cls = l.making.allocateClassPair(root, className, 0);
        if (!cls) {
            why = std::string("libobjc refused to make class ") + className;
            return nullptr;
        }
        for (int i = 0; i < count; ++i)
            l.making.addMethod(cls, runtime.registerName(rows[i].selector), rows[i].function, rows[i].types);
        l.making.registerClassPair(cls);
    }
    Id instance = l.making.createInstance(cls, 0);
    if (!instance) why = "libobjc made no instance";
    return instance;
}

void Dispose(Id instance) {
    if (instance && Library().ok) Library().making.dispose(instance);
}

}  // namespace bench::gnu
