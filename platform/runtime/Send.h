/* The typed message send, and the switches it reads on every message. */
#ifndef TKV_PLATFORM_RUNTIME_SEND_H
#define TKV_PLATFORM_RUNTIME_SEND_H

#include "Classes.h"

namespace tkv::rt {

/* Plain values, constant-initialised, so they read right from any static initialiser. */
struct SendSwitches {
    bool loaded;                 /* every setup block has run */
    bool traceEnabled;           /* TKVTraceSetEnabled */
    bool nilStructPoison;        /* TKVSetNilStructPoison */
    int platformDepth;           /* > 0 while a platform method or function runs */
    unsigned long faultCountdown; /* sends from outside until the injected fault; 0: none */
};
TKV_INTERNAL extern SendSwitches gSend;

/* A method runs: one the platform defines counts its sends as made from inside it; one defined
   outside (an application's method the platform calls, such as a view's event handler) sends
   its messages from outside, however deep inside the platform it was called. */
struct MethodDepth {
    int was;
    explicit MethodDepth(bool platform) : was(gSend.platformDepth) { gSend.platformDepth = platform ? was + 1 : 0; }
    ~MethodDepth() { gSend.platformDepth = was; }
    MethodDepth(const MethodDepth &) = delete;
    MethodDepth &operator=(const MethodDepth &) = delete;
};

/* Sends made while one lives count as made from inside the platform. */
struct DepthGuard {
    bool active;
    explicit DepthGuard(bool on) : active(on) {
        if (active) ++gSend.platformDepth;
    }
    ~DepthGuard() {
        if (active) --gSend.platformDepth;
    }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;
};

/* Records one traced message (Trace.cpp). `method` gives the argument types; without one,
   `callerSig` does (nullptr: the arguments are left out). */
TKV_INTERNAL void TraceSend(id self, SEL op, const Method *method, const enc::Signature *callerSig,
                            void *const *args);

/* Counts a message from outside toward the armed fault, raising on the one it falls on
   (FaultInjection.cpp). */
TKV_INTERNAL void CountTowardFault(id self, SEL op);

/* True while the setup blocks define the platform's own classes (Loading.cpp). */
TKV_INTERNAL bool DefiningPlatform();

}  // namespace tkv::rt

#endif
