/* Classes, selectors, object storage and the typed message send. Single-threaded, like the host
   that drives it: every call comes from the main thread. */
#include <TKVPlatform/Testing.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>

#include "RuntimePrivate.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

extern "C" {
// GNU-style linkers define __start_ and __stop_ symbols around a section whose name is a valid C
// identifier. Between these two lie the SetupEntry records of the linked objects, read as one
// array.
extern const tkv::SetupEntry __start_tkv_setup[] __attribute__((visibility("hidden")));
extern const tkv::SetupEntry __stop_tkv_setup[] __attribute__((visibility("hidden")));
}

namespace tkv {
namespace {

/* Text tables looked up by any string form, without making a std::string to ask. */
struct TextHash {
    using is_transparent = void;
    // The standard gives a std::string and a string_view of the same characters the same hash, so
    // a string_view probe finds the bucket its std::string key is in.
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
using InternTable = std::unordered_map<std::string, const char *, TextHash, std::equal_to<>>;

/* The one lasting copy of `text` in `table`. */
const char *Intern(InternTable &table, std::deque<std::string> &storage, std::string_view text) {
    auto it = table.find(text);
    if (it != table.end()) return it->second;
    // The pointer handed out must outlast later additions. Appending to a deque leaves existing
    // elements in place, so c_str() stays valid even for short texts stored inside the std::string
    // itself; a vector would move them when it grows.
    storage.emplace_back(text);
    const char *interned = storage.back().c_str();
    table.emplace(storage.back(), interned);
    return interned;
}

struct RuntimeState {
    InternTable selectors;
    std::deque<std::string> selectorNames;
    InternTable encodings; /* type encodings of methods and of senders that intern theirs */
    std::deque<std::string> encodingTexts;
    // Holds registered classes by name. Metaclasses are reached through a class's isa, and a pair
    // that is still being built is not here yet.
    std::unordered_map<std::string, Class> classes;
    rt::AddressBitmap liveObjects; /* allocated and not yet deallocated */
    rt::AddressSet classObjects; /* classes and metaclasses */
    std::unordered_map<std::string, long> liveCounts;
    long liveTotal = 0;
    // Raised whenever a method is added or replaced. A change in one class can alter what its
    // subclasses answer, so one number makes all look-up caches stale at once, and each is cleared
    // when next searched.
    unsigned methodGeneration = 1;
    int platformDepth = 0;    /* > 0 while a platform method or function runs */
    // True while setup blocks run. Methods added in that time are marked as platform methods, and
    // Dispatch raises platformDepth around calls to them.
    bool definingPlatform = false;
    bool loaded = false;
    // Separate from loaded so that a setup block can call runtime functions that themselves ask
    // for loading, without starting the set-up again.
    bool loading = false;
    bool traceEnabled = false;
    bool nilStructPoison = false;
    unsigned long faultCountdown = 0; /* sends from outside until the injected fault; 0: none */
    std::string lastFault;            /* the message the last injected fault fell on */
    std::deque<std::string> trace;
    TKVTraceSink traceSink = nullptr;
    void *traceContext = nullptr;
    objc_uncaught_exception_handler uncaughtHandler = nullptr;
    std::terminate_handler previousTerminate = nullptr;
};

/* Made on first use (static initialisers of other parts may already send messages) and never
   destroyed: sends may happen until the very end of the process. */
RuntimeState *gState = nullptr;

// Kept out of line so that the inlined State() stays a test and a dereference.
__attribute__((noinline)) RuntimeState &MakeState() {
    gState = new RuntimeState;
    return *gState;
}

inline RuntimeState &State() { return __builtin_expect(gState != nullptr, 1) ? *gState : MakeState(); }

/* ---------- uncaught exceptions ---------- */

[[noreturn]] void OnTerminate() {
    RuntimeState &s = State();
    // Rethrowing is how the type of the current exception is found out. An `id` goes to the
    // installed handler first and is then reported; if that handler returns, the process still
    // aborts.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (id exception) {
            if (s.uncaughtHandler) s.uncaughtHandler(exception);
            std::string text = Describe(exception);
            std::fprintf(stderr, "*** Terminating app due to uncaught exception of class %s: %s\n",
                         object_getClassName(exception), text.c_str());
            std::fflush(stderr);
            std::abort();
        } catch (...) {
        }
    }
    // Reached when terminate was called without an exception, or with one that is not an `id`.
    // Those belong to whatever handler was in place before.
    if (s.previousTerminate) s.previousTerminate();
    std::abort();
}

// Called at load, at set-up and whenever an uncaught-exception handler is set, so it may find
// itself already installed. The comparison keeps OnTerminate from being saved as its own
// predecessor, which would make it call itself without end.
void InstallTerminateHandler() {
    RuntimeState &s = State();
    std::terminate_handler old = std::set_terminate(&OnTerminate);
    if (old != &OnTerminate) s.previousTerminate = old;
}

__attribute__((constructor)) void InstallAtLoad() { InstallTerminateHandler(); }

/* ---------- classes ---------- */

Class NewClassRecord(const char *name, Class superclass, long info) {
    auto *cls = new objc_class{};
    cls->name = strdup(name);
    cls->super_class = superclass;
    cls->info = info;
    auto *ci = new rt::ClassInfo;
    if (superclass) {
        // A subclass starts with its superclass's C++ type, so a class made at run time allocates
        // the same storage as its parent. DefineClassWithKind then replaces this for platform
        // classes. Metaclasses end up with no kind, because the root metaclass is made without a
        // superclass.
        ci->kind = rt::InfoOf(superclass)->kind;
    }
    cls->instance_size = ci->kind ? long(ci->kind->size) : long(sizeof(objc_object));
    cls->runtime_private = ci;
    // Entered before registration, so that a pair still being built already counts as a class
    // object; objc_registerClassPair checks for this.
    State().classObjects.Insert(cls);
    return cls;
}

/* Makes a class and its metaclass, unregistered. The metaclass chain mirrors the class chain and
   ends at the root class itself, so class objects answer the root's instance methods. */
Class MakeClassPair(Class superclass, const char *name) {
    // With B derived from root A, a class message to B searches meta B, then meta A, then A
    // itself.
    Class meta = NewClassRecord(name, superclass ? superclass->isa : nullptr, CLS_META);
    Class cls = NewClassRecord(name, superclass, CLS_CLASS);
    cls->isa = meta;
    if (superclass) {
        // A metaclass's isa is the root metaclass at any depth, since the superclass's metaclass
        // already points there and the root's points to itself.
        meta->isa = superclass->isa->isa; /* the root metaclass */
    } else {
        meta->isa = meta;
        meta->super_class = cls;
    }
    return cls;
}

// From here on the class can be found by name. Both halves are marked, so a second registration
// can be detected.
void RegisterClass(Class cls) {
    RuntimeState &s = State();
    rt::InfoOf(cls)->registered = true;
    rt::InfoOf(cls->isa)->registered = true;
    s.classes[cls->name] = cls;
}

/* The method that answers `sel` for instances of `cls`, searched along the superclass chain and
   remembered in the class's cache; nullptr when none does. */
__attribute__((noinline)) rt::Method *SearchAndCache(Class cls, SEL sel) {
    RuntimeState &s = State();
    rt::ClassInfo *start = rt::InfoOf(cls);
    // The cache is emptied before it is searched, because an entry from an older generation may
    // point to a method record that has since been replaced and freed.
    if (start->cacheGeneration != s.methodGeneration) {
        start->cache.Clear();
        start->cacheGeneration = s.methodGeneration;
    }
    // A hit may hold nullptr, which means that the class is known not to answer. That is different
    // from no hit at all, which leads to the search below.
    if (const auto *hit = start->cache.Find(sel)) return hit->value;
    rt::Method *found = nullptr;
    for (Class c = cls; c; c = c->super_class) {
        auto &methods = rt::InfoOf(c)->methods;
        auto it = methods.find(sel);
        if (it != methods.end()) {
            found = it->second.get();
            break;
        }
    }
    // Failed searches are stored too, so repeated class_respondsToSelector questions about a
    // missing method do not walk the chain again. Adding that method later bumps the generation
    // and drops the entry.
    start->cache.Put(sel, found);
    return found;
}

// The quick path of a send: the generation is compared before the cache is trusted, and both a
// stale cache and a missing entry fall through to the full search.
inline rt::Method *LookUp(Class cls, SEL sel) {
    const rt::ClassInfo *info = rt::InfoOf(cls);
    if (info->cacheGeneration == State().methodGeneration)
        if (const auto *hit = info->cache.Find(sel)) return hit->value;
    return SearchAndCache(cls, sel);
}

// Looks for an existing method in this class's own table alone, so overriding an inherited method
// counts as adding. Without `replace`, an existing method is kept and the answer is NO; a bad
// encoding aborts instead of returning.
BOOL AddMethodRecord(Class cls, SEL name, IMP imp, const char *types, bool replace, IMP *previous) {
    if (!cls || !name || !imp) Fatal("class_addMethod: class, selector and implementation are required");
    RuntimeState &s = State();
    auto method = std::make_unique<rt::Method>();
    std::string error;
    if (!enc::Parse(types, method->signature, error)) {
        Fatal("method %c[%s %s] has a bad type encoding \"%s\": %s", class_isMetaClass(cls) ? '+' : '-',
              cls->name, sel_getName(name), types ? types : "(null)", error.c_str());
    }
    method->selector = name;
    method->imp = imp;
    method->types = types;
    // Lets CheckTypes accept a sender that interned the same encoding by comparing two pointers.
    method->internedTypes = Intern(s.encodings, s.encodingTexts, types);
    method->platform = s.definingPlatform;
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
    // Must follow each change to the table: the replaced record has just been freed, and caches of
    // this class and its subclasses may still point to it.
    ++s.methodGeneration;
    return YES;
}

/* ---------- message send ---------- */

void RecordTrace(std::string line) {
    RuntimeState &s = State();
    // The sink gets the text before the line is moved into the log, since moving a short string
    // leaves the earlier c_str() pointer invalid. A sink that wants to keep the text must copy it.
    if (s.traceSink) s.traceSink(line.c_str(), s.traceContext);
    s.trace.push_back(std::move(line));
}

// The argument types come from the method, or from the caller's encoding when the receiver is nil.
// With neither, as for an unrecognized selector, the line ends at the bracket.
void TraceSend(id self, SEL op, const rt::Method *method, const enc::Signature *callerSig, void *const *args) {
    bool isClass = self && rt::IsClassObject(self);
    std::string line = isClass ? "+[" : "-[";
    line += self ? object_getClassName(self) : "nil";
    line += ' ';
    line += sel_getName(op);
    line += ']';
    const enc::Signature *sig = method ? &method->signature : callerSig;
    if (sig) {
        // Entry 0 is the result, 1 is self and 2 is the selector, while args starts at the first
        // real argument. For "v@:i" the loop runs once, with i = 3 and args[0].
        for (size_t i = 3; i < sig->types.size(); ++i) {
            line += ' ';
            enc::Format(sig->types[i], args[i - 3], line);
        }
    }
    RecordTrace(std::move(line));
}

// Undoes its own increment even when a method throws, so platformDepth is right again once the
// exception reaches the sender. With `on` false it does nothing at either end.
struct DepthGuard {
    bool active;
    explicit DepthGuard(bool on) : active(on) {
        if (active) ++State().platformDepth;
    }
    ~DepthGuard() {
        if (active) --State().platformDepth;
    }
};

// Runs on a method's first send and is skipped afterwards. libffi keeps the pointer to the
// argument type array, so argumentTypes must not grow or move once the call has been prepared.
void PrepareCall(rt::Method &m) {
    if (m.cifReady) return;
    const auto &types = m.signature.types;
    for (size_t i = 1; i < types.size(); ++i) m.argumentTypes.push_back(types[i].ffi);
    // A result without an ffi type is void here; Dispatch tests the same field to decide whether a
    // result buffer is needed.
    ffi_type *resultType = types[0].ffi ? types[0].ffi : &ffi_type_void;
    if (ffi_prep_cif(&m.cif, FFI_DEFAULT_ABI, unsigned(m.argumentTypes.size()), resultType,
                     m.argumentTypes.data()) != FFI_OK) {
        Fatal("libffi cannot call a method with encoding \"%s\"", m.types.c_str());
    }
    m.direct = rt::PrepareDirectCall(m.signature);
    m.cifReady = true;
}

inline bool IsLive(const void *obj) {
    RuntimeState &s = State();
    return s.liveObjects.Contains(obj) || s.classObjects.Contains(obj);
}

// Nil must be handled before this. The check looks up the address and comes before any read of
// isa, because a freed or made-up pointer has no class to read.
inline void CheckReceiver(id self, SEL op) {
    if (__builtin_expect(!IsLive(self), 0)) {
        std::fprintf(stderr,
                     "TKVPlatform: message %s sent to %p, which is not a live object or class "
                     "(a released object or a made-up address)\n",
                     op ? sel_getName(op) : "(null)", static_cast<void *>(self));
        std::fflush(stderr);
        std::abort();
    }
}

// Goes from cheap to costly: same pointer, same text, then same canonical form, which accepts two
// spellings of one signature. A mismatch aborts, since the arguments would be read with the wrong
// types.
void CheckTypes(id self, SEL op, const char *types, const rt::Method &m) {
    /* The same interned text, or the method's own text as class_getMethodTypeEncoding gives it. */
    if (types == m.internedTypes || types == m.types.c_str()) return;
    if (types && std::strcmp(types, m.types.c_str()) == 0) return;
    std::string caller = enc::Canonical(types);
    // An empty canonical form is not taken as a match, even if both sides were empty.
    if (!caller.empty() && caller == m.signature.canonical) return;
    std::fprintf(stderr,
                 "TKVPlatform: wrongly typed message %c[%s %s]: sent with encoding \"%s\" but the "
                 "method's encoding is \"%s\"\n",
                 rt::IsClassObject(self) ? '+' : '-', object_getClassName(self), sel_getName(op),
                 types ? types : "(null)", m.types.c_str());
    std::fflush(stderr);
    std::abort();
}

/* What a message to nil leaves in the result, as on 32-bit Intel: whatever comes back in
   registers reads as zero (integers, pointers, floating-point values and structures of 1, 2, 4
   or 8 bytes, such as NSPoint and NSSize). Any other structure (NSRect) comes back through memory
   that the caller provides and that a message to nil never writes, so it keeps what the caller
   had put there; with the test switch on it is filled with the poison pattern instead, standing
   for contents the system leaves undefined. */
size_t NilResultSize(const char *code) {
    switch (*code) {
    case 'v': return 0;
    case 'c': case 'C': case 'B': return 1;
    case 's': case 'S': return 2;
    case 'i': case 'I': case 'l': case 'L': case 'f': case '@': case '#': case ':': case '*': case '^': return 4;
    case 'q': case 'Q': case 'd': return 8;
    default: return enc::ResultSize(code); /* structures: laid out as the method's would be */
    }
}

void WriteNilResult(void *result, const char *types) {
    // Without an encoding the size of the result is unknown, so the caller's memory is left alone.
    if (!types) return;
    const char *code = types;
    while (*code && std::strchr("rnNoORV", *code)) ++code;
    // Type qualifiers have been skipped by now: for "r^v" the code is '^', giving 4 bytes.
    size_t size = NilResultSize(code);
    bool aggregate = *code == '{' || *code == '(';
    // Size decides for structures. An NSPoint of two floats is 8 bytes and is zeroed; an NSRect of
    // four is 16 and is left alone or poisoned. For void the size is 0, so the memset below writes
    // nothing.
    bool inRegisters = !aggregate || size == 1 || size == 2 || size == 4 || size == 8;
    if (inRegisters)
        std::memset(result, 0, size);
    else if (State().nilStructPoison)
        std::memset(result, TKVNilStructPoisonByte, size);
}

/* A message sent while a test's fault is armed (TKVArmFaultAtSend): the one it falls on raises
   in place of its method, as a toolkit method that fails raises. Memory management and an
   exception's own accessors never fail in Cocoa, so their messages are not counted. */
__attribute__((noinline)) void CountTowardFault(id self, SEL op) {
    const char *name = sel_getName(op);
    for (const char *never : {"alloc", "retain", "release", "autorelease", "drain", "dealloc", "retainCount"})
        if (std::strcmp(name, never) == 0) return;
    static Class exceptionClass = objc_getClass("NSException");
    // Messages to an instance of NSException or of a subclass do not count; messages to the class
    // itself do.
    if (!rt::IsClassObject(self) && ClassInheritsFrom(self->isa, exceptionClass)) return;
    RuntimeState &s = State();
    // With the countdown armed at 3, two counted sends pass and the third brings it to 0 and
    // raises. Reaching 0 also disarms the fault, so later sends go through normally.
    if (--s.faultCountdown != 0) return;
    s.lastFault = std::string(rt::IsClassObject(self) ? "+[" : "-[") + object_getClassName(self) + " " + name + "]";
    // The messages sent while building the exception are thereby neither traced nor counted. The
    // guard is released as the exception leaves this function.
    DepthGuard inside(true);
    Raise(TKVConstantString("TKVInjectedFault"), "fault injected at %s", s.lastFault.c_str());
}

// The common path of ordinary and super sends. `start` is the class where the look-up begins, or
// Nil for the receiver's own class. The steps are ordered so that each one relies on what those
// before it have checked.
void Dispatch(void *result, id self, Class start, SEL op, const char *types, void *const *args) {
    RuntimeState &s = State();
    // Loading comes first because the look-up needs the classes. During set-up itself EnsureLoaded
    // returns at once, so setup blocks can send messages to what has been defined so far.
    if (!s.loaded) EnsureLoaded();
    if (!op) Fatal("message with a NULL selector sent to %p", static_cast<void *>(self));
    if (!self) {
        if (s.traceEnabled && s.platformDepth == 0) {
            // No method is known for nil, so the types for the trace can come from the caller's
            // encoding alone. If that does not parse, the arguments are left out.
            enc::Signature sig;
            std::string error;
            bool ok = enc::Parse(types, sig, error);
            TraceSend(nil, op, nullptr, ok ? &sig : nullptr, args);
        }
        if (result) WriteNilResult(result, types);
        return;
    }
    CheckReceiver(self, op);
    if (!start) start = self->isa; /* read only once the receiver is known to be live */
    rt::Method *m = LookUp(start, op);
    bool traced = s.traceEnabled && s.platformDepth == 0;
    if (!m) {
        if (traced) TraceSend(self, op, nullptr, nullptr, args);
        // Raise sends messages to build the exception; the guard keeps them out of the trace,
        // where the failed send has just been recorded.
        DepthGuard inside(true);
        bool isClass = rt::IsClassObject(self);
        Raise(NSInvalidArgumentException, "%c[%s %s]: unrecognized selector sent to %s %p", isClass ? '+' : '-',
              object_getClassName(self), sel_getName(op), isClass ? "class" : "instance",
              static_cast<void *>(self));
    }
    // Must come before the trace, which reads the arguments according to the method's signature.
    CheckTypes(self, op, types, *m);
    if (traced) TraceSend(self, op, m, nullptr, args);
    // Comes after the trace, so a send that gets the injected fault still appears there.
    if (__builtin_expect(s.faultCountdown != 0, 0) && s.platformDepth == 0) CountTowardFault(self, op);
    PrepareCall(*m);

    // Signatures that have a direct call take this path, with self, the selector and the arguments
    // packed into words. The others go through libffi below.
    if (m->direct.invoke) {
        uint32_t words[rt::kMaxCallWords];
        rt::PackWords(m->direct, self, op, args, words);
        // Raised just around platform methods. Sends made by a toolkit method called from outside
        // stay visible in the trace.
        DepthGuard inside(m->platform);
        m->direct.invoke(m->imp, result, m->signature.types[0].size, words);
        return;
    }

    size_t argc = m->argumentTypes.size();
    // Avoids a heap allocation for usual calls. argc includes self and the selector, so with the
    // limit below up to 13 real arguments fit here.
    void *stackValues[16];
    std::vector<void *> heapValues;
    void **values = stackValues;
    if (argc + 1 > 16) {
        heapValues.resize(argc + 1);
        values = heapValues.data();
    }
    // libffi wants pointers to the values, not the values, hence the addresses of the local
    // copies. The first real argument, args[0], goes into slot 2.
    values[0] = &self;
    values[1] = &op;
    for (size_t i = 2; i < argc; ++i) values[i] = args[i - 2];

    size_t resultSize = m->signature.types[0].size;
    alignas(16) unsigned char small[64];
    std::vector<unsigned char> large;
    void *rvalue = nullptr;
    if (m->signature.types[0].ffi) {
        // libffi writes a small integer result as a whole ffi_arg, so a 1-byte BOOL would overrun
        // a buffer of its exact size. With a 4-byte ffi_arg, results of up to 60 bytes use the
        // stack buffer.
        if (resultSize + sizeof(ffi_arg) <= sizeof small) {
            rvalue = small;
        } else {
            large.resize(resultSize + sizeof(ffi_arg));
            rvalue = large.data();
        }
    }
    {
        DepthGuard inside(m->platform);
        ffi_call(&m->cif, FFI_FN(m->imp), rvalue, values);
    }
    // Copies the declared size and not the widened one. A caller may pass a null result to ignore
    // it, and a void method has no buffer.
    if (result && rvalue) std::memcpy(result, rvalue, resultSize);
}

}  // namespace

/* ---------- internal API (Object.h) ---------- */

[[noreturn]] void Fatal(const char *format, ...) {
    std::fputs("TKVPlatform: ", stderr);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

void EnsureLoaded() {
    RuntimeState &s = State();
    // A call made while loading is in progress also returns, so a setup block sees just the
    // classes defined before it. A superclass therefore has to be defined by an earlier block or
    // layer.
    if (s.loaded || s.loading) return;
    s.loading = true;
    InstallTerminateHandler();
    s.definingPlatform = true;
    for (int layer = int(Layer::Runtime); layer <= int(Layer::Carbon); ++layer) {
        // Each pass scans the whole section and runs one layer. An AppKit block linked ahead of a
        // Foundation block is passed over twice and runs on the third pass.
        for (const SetupEntry *e = __start_tkv_setup; e < __stop_tkv_setup; ++e) {
            if (int(e->layer) == layer) e->run();
        }
    }
    // Methods added after this belong to the toolkit's side and are not marked as platform
    // methods.
    s.definingPlatform = false;
    s.loaded = true;
    s.loading = false;
}

Class DefineClassWithKind(const char *name, Class superclass, const InstanceKind &kind) {
    if (State().classes.count(name)) Fatal("class %s is defined twice", name);
    Class cls = MakeClassPair(superclass, name);
    // Keeps the address, so the InstanceKind must outlive the class; the function-local static in
    // InstanceKindOf does.
    rt::InfoOf(cls)->kind = &kind;
    rt::InfoOf(cls)->platform = true;
    cls->instance_size = long(kind.size);
    RegisterClass(cls);
    return cls;
}

void AddMethods(Class cls, std::span<const MethodRow> rows) {
    // class_addMethod answers NO when this very class already has the selector. Overriding a
    // superclass's method passes, and so does using one name for an instance and a class method,
    // since the metaclass has its own table.
    for (const MethodRow &row : rows)
        if (!class_addMethod(cls, sel_registerName(row.selector), row.function, row.types))
            Fatal("method %c[%s %s] is defined twice", class_isMetaClass(cls) ? '+' : '-', cls->name, row.selector);
}

bool rt::IsClassObject(const void *obj) { return State().classObjects.Contains(obj); }

bool IsLiveObject(const void *obj) { return IsLive(obj); }

bool ClassInheritsFrom(Class cls, Class ancestor) {
    for (Class c = cls; c; c = c->super_class) {
        if (c == ancestor) return true;
    }
    return false;
}

/* The count kept under the class's name, found by name once per class: entries of the counts
   never move. */
static long &LiveCountOf(Class cls) {
    long *&count = rt::InfoOf(cls)->liveCount;
    // Creates the entry at zero on first use. Entries must not be erased from liveCounts, because
    // the class keeps this pointer.
    if (!count) count = &State().liveCounts[cls->name];
    return *count;
}

// One block holds the header followed directly by the object, so HeaderOf can step back from an
// object and the block is freed through its header. `cls` may be null for a constant whose class
// is set later.
static id AllocateStorage(Class cls, const InstanceKind &kind, bool immortal) {
    void *block = std::calloc(1, sizeof(rt::ObjectHeader) + kind.size);
    if (!block) Fatal("out of memory allocating a %s", cls ? cls->name : "constant");
#ifdef __SANITIZE_ADDRESS__
    /* A live object is reachable through the runtime, which knows every one, so the leak
       checker counts it, and what it holds, as reachable: an object alive when the process ends
       (one autoreleased with no pool, which Cocoa leaks on purpose, or one kept to the end) is
       not reported. Whether a test gives back its objects is proven by the live counts. */
    __lsan_ignore_object(block);
#endif
    auto *header = static_cast<rt::ObjectHeader *>(block);
    header->magic = rt::kObjectMagic;
    header->retainCount = 1;
    header->flags = immortal ? rt::kImmortal : 0;
    void *storage = header + 1;
    // The object is not in liveObjects yet, so a message sent to it from its constructor would
    // abort in CheckReceiver.
    kind.construct(storage);
    id obj = static_cast<id>(storage);
    obj->isa = cls;
    if (!State().liveObjects.Insert(obj)) Fatal("new object at %p, which is taken or not aligned", storage);
    return obj;
}

id AllocateInstance(Class cls) {
    if (!cls || rt::IsClassObject(cls) == false) Fatal("alloc on something that is not a class");
    const InstanceKind *kind = rt::InfoOf(cls)->kind;
    // Also stops an attempt to allocate from a metaclass, which has no kind.
    if (!kind) Fatal("class %s has no instance storage: it does not descend from a platform class", cls->name);
    id obj = AllocateStorage(cls, *kind, false);
    // Remembers which count was raised, so that dealloc lowers the same one even if the object's
    // isa has changed in between. Immortal objects skip this and stay out of the counts.
    rt::HeaderOf(obj)->countedAs = cls;
    ++LiveCountOf(cls);
    ++State().liveTotal;
    return obj;
}

id rt::AllocateImmortal(Class cls, const InstanceKind &kind) { return AllocateStorage(cls, kind, true); }

// Lets a constant be made before its class exists and be given the class afterwards.
void rt::SetClassOfImmortal(id obj, Class cls) { obj->isa = cls; }

void DestroyInstance(id obj) {
    RuntimeState &s = State();
    // A second dealloc of the same object ends here, because the first one removed its address.
    if (!obj || !s.liveObjects.Contains(obj)) Fatal("dealloc of %p, which is not a live object", static_cast<void *>(obj));
    rt::ObjectHeader *header = rt::HeaderOf(obj);
    if (header->flags & rt::kImmortal) return;
    // Taken now because the header is freed before the count is lowered.
    Class counted = header->countedAs;
    const InstanceKind *kind = rt::InfoOf(obj->isa)->kind;
    // Removed before the destructor runs: releasing members can set off other code, and a message
    // from there back to this half-destroyed object then aborts instead of running a method.
    s.liveObjects.Erase(obj);
    kind->destroy(obj);
    header->magic = 0;
    std::free(header);
    if (counted) {
        --LiveCountOf(counted);
        --s.liveTotal;
    }
}

// Shares its table with the class counts, so a record kind with the same name as a class would be
// added to that class's count.
void CountLive(const char *kind, long delta) {
    RuntimeState &s = State();
    s.liveCounts[kind] += delta;
    s.liveTotal += delta;
}

// Nests with other instances and with DepthGuard, as all of them raise and lower one counter.
InPlatform::InPlatform() { ++State().platformDepth; }
InPlatform::~InPlatform() { --State().platformDepth; }

id Retain(id obj) { return obj ? objc::Send<id>(obj, tkv::Sel<"retain">()) : nil; }
void Release(id obj) {
    if (obj) objc::Send<void>(obj, tkv::Sel<"release">());
}
id Autorelease(id obj) { return obj ? objc::Send<id>(obj, tkv::Sel<"autorelease">()) : nil; }

void rt::FormatObject(id obj, std::string &out) {
    if (!obj) {
        out += "nil";
    } else if (!IsLiveObject(obj)) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "<dead %p>", static_cast<void *>(obj));
        out += buf;
    } else if (!rt::IsClassObject(obj) && rt::IsStringObject(obj)) {
        out += "@\"";
        out += UTF8(obj);
        out += '"';
    } else {
        out += '<';
        out += object_getClassName(obj);
        out += '>';
    }
}

}  // namespace tkv

using namespace tkv;

/* ---------- public C API ---------- */

extern "C" {

SEL sel_registerName(const char *name) {
    if (!name) return nullptr;
    RuntimeState &s = State();
    // A SEL is the address of the interned name. Equal names therefore give equal pointers, and
    // sel_getName needs no more than a cast.
    return reinterpret_cast<SEL>(Intern(s.selectors, s.selectorNames, name));
}

const char *objc_internTypeEncoding(const char *types) {
    if (!types) return nullptr;
    RuntimeState &s = State();
    return Intern(s.encodings, s.encodingTexts, types);
}

SEL sel_getUid(const char *name) { return sel_registerName(name); }

const char *sel_getName(SEL sel) { return sel ? reinterpret_cast<const char *>(sel) : "<null selector>"; }

Class objc_lookUpClass(const char *name) {
    if (!name) return Nil;
    EnsureLoaded();
    RuntimeState &s = State();
    auto it = s.classes.find(name);
    return it == s.classes.end() ? Nil : it->second;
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

// The new pair can take methods at once, but is not found by name until objc_registerClassPair. A
// name already registered gives Nil.
Class objc_allocateClassPair(Class superclass, const char *name, size_t) {
    if (!name) return Nil;
    EnsureLoaded();
    if (State().classes.count(name)) return Nil;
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
    // Stays null when the class had no method of its own for the selector, even if it inherits
    // one.
    IMP previous = nullptr;
    AddMethodRecord(cls, name, imp, types, true, &previous);
    return previous;
}

BOOL class_respondsToSelector(Class cls, SEL sel) { return cls && sel && LookUp(cls, sel) ? YES : NO; }

const char *class_getMethodTypeEncoding(Class cls, SEL sel) {
    rt::Method *m = cls && sel ? LookUp(cls, sel) : nullptr;
    // This pointer is one that CheckTypes accepts without comparing text. It lasts until the
    // method is replaced.
    return m ? m->types.c_str() : nullptr;
}

void objc_msgSendTyped(void *result, id self, SEL op, const char *types, void *const *args) {
    Dispatch(result, self, Nil, op, types, args);
}

// The look-up starts at `cls` itself, so the caller passes the first class that may answer. A nil
// receiver skips these checks and gets the usual nil result from Dispatch.
void objc_msgSendSuperTyped(void *result, id self, Class cls, SEL op, const char *types, void *const *args) {
    if (self && !cls) Fatal("message %s to super without a class", sel_getName(op));
    if (self) {
        CheckReceiver(self, op);
        if (!rt::IsClassObject(cls)) Fatal("message to super with %p, which is not a class", static_cast<void *>(cls));
        /* For a class receiver, the look-up runs along the metaclass chain. */
        if (rt::IsClassObject(self) && !class_isMetaClass(cls) && !class_isMetaClass(reinterpret_cast<Class>(self)))
            cls = cls->isa;
    }
    Dispatch(result, self, cls, op, types, args);
}

void objc_exception_throw(id exception) { throw exception; }

objc_uncaught_exception_handler objc_setUncaughtExceptionHandler(objc_uncaught_exception_handler h) {
    objc_uncaught_exception_handler old = State().uncaughtHandler;
    State().uncaughtHandler = h;
    // Puts OnTerminate back in case other code has set its own terminate handler since; that one
    // is then kept as the previous handler.
    InstallTerminateHandler();
    return old;
}

void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler *handler) { objc_setUncaughtExceptionHandler(handler); }

NSUncaughtExceptionHandler *NSGetUncaughtExceptionHandler(void) { return State().uncaughtHandler; }

/* ---------- testing API ---------- */

void TKVTraceSetEnabled(BOOL enabled) { State().traceEnabled = enabled != NO; }
BOOL TKVTraceIsEnabled(void) { return State().traceEnabled ? YES : NO; }
void TKVTraceClear(void) { State().trace.clear(); }
size_t TKVTraceCount(void) { return State().trace.size(); }
const char *TKVTraceLine(size_t index) {
    RuntimeState &s = State();
    // The text stays valid while lines are added and until TKVTraceClear.
    return index < s.trace.size() ? s.trace[index].c_str() : nullptr;
}
void TKVTraceSetSink(TKVTraceSink sink, void *context) {
    State().traceSink = sink;
    State().traceContext = context;
}

void TKVSetNilStructPoison(BOOL enabled) { State().nilStructPoison = enabled != NO; }
BOOL TKVNilStructPoisonIsOn(void) { return State().nilStructPoison ? YES : NO; }
// 1 makes the next counted send from outside the platform raise, and 0 disarms.
void TKVArmFaultAtSend(unsigned long n) { State().faultCountdown = n; }
BOOL TKVFaultIsArmed(void) { return State().faultCountdown != 0 ? YES : NO; }
const char *TKVLastInjectedFault(void) { return State().lastFault.empty() ? nullptr : State().lastFault.c_str(); }

long TKVLiveObjectCount(const char *className) {
    if (!className) return 0;
    RuntimeState &s = State();
    // Uses find so that asking about an unknown name adds no entry.
    auto it = s.liveCounts.find(className);
    return it == s.liveCounts.end() ? 0 : it->second;
}

long TKVLiveObjectTotal(void) { return State().liveTotal; }

unsigned long TKVRetainCount(id object) {
    if (!object) return 0;
    if (!IsLiveObject(object)) Fatal("TKVRetainCount of %p, which is not a live object", static_cast<void *>(object));
    // Must come before HeaderOf: a class object is allocated without an ObjectHeader in front of
    // it. Classes and immortal objects both report the largest value.
    if (rt::IsClassObject(object)) return ~0UL;
    rt::ObjectHeader *header = rt::HeaderOf(object);
    return header->flags & rt::kImmortal ? ~0UL : header->retainCount;
}

}  // extern "C"
