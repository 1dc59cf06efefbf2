// The typed message send, and the switches it reads on every message.
#pragma once

#include <cstdint>

#include "Classes.h"

namespace platform::rt {

// Why a send must take the general path rather than the fast one, as bits of one word, so that
// the fast path reads one word to know it may run.
enum Attention : uint32_t {
    kNotLoaded = 1u << 0,  // the setup blocks have not all run
    kTracing = 1u << 1,  // the message trace is on
    kFaultArmed = 1u << 2,  // an injected fault counts sends
};

// Plain values, constant-initialised, so they read right from any static initialiser.
struct SendSwitches {
    uint32_t attention = kNotLoaded;  // the reasons above that hold now; kept by the setters below
    bool loaded = false;  // every setup block has run
    bool traceEnabled = false;  // TKVTraceSetEnabled
    bool nilStructPoison = false;  // TKVSetNilStructPoison
    int platformDepth = 0;  // > 0 while a platform method or function runs
    unsigned long faultCountdown = 0;  // sends from outside until the injected fault; 0: none

    void SetLoaded() {
        loaded = true;
        attention &= ~kNotLoaded;
    }
    void SetTracing(bool on) {
        traceEnabled = on;
        attention = on ? attention | kTracing : attention & ~kTracing;
    }
    void SetFaultCountdown(unsigned long sends) {
        faultCountdown = sends;
        attention = sends ? attention | kFaultArmed : attention & ~kFaultArmed;
    }
};
TKV_INTERNAL extern SendSwitches gSend;

// A method runs: one the platform defines counts its sends as made from inside it; one defined
// outside (an application's method the platform calls, such as a view's event handler) sends
// its messages from outside, however deep inside the platform it was called.
struct MethodDepth {
    int was;
    explicit MethodDepth(bool platform) : was(gSend.platformDepth) { gSend.platformDepth = platform ? was + 1 : 0; }
    ~MethodDepth() { gSend.platformDepth = was; }
    MethodDepth(const MethodDepth &) = delete;
    MethodDepth &operator=(const MethodDepth &) = delete;
};

// Sends made while one lives count as made from inside the platform.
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

// What a message to nil leaves in the result, by the sender's encoding: `size` bytes of zeros
// when the result comes back in registers; otherwise (a structure returned in memory) nothing,
// or the poison pattern under test.
struct NilResult {
    uint16_t size = 0;
    bool inRegisters = true;
};
TKV_INTERNAL NilResult NilResultOf(const char *types);
// The answer kept with an interned encoding (false for any other text: it must be parsed).
TKV_INTERNAL bool InternedNilResult(const char *types, NilResult &out);

// Records one traced message (Trace.cpp). `method` gives the argument types; without one,
// `callerSig` does (nullptr: the arguments are left out).
TKV_INTERNAL void TraceSend(id self, SEL op, const Method *method, const enc::Signature *callerSig,
                            void *const *args);

// Counts a message from outside toward the armed fault, raising on the one it falls on
// (FaultInjection.cpp).
TKV_INTERNAL void CountTowardFault(id self, SEL op);

// True while the setup blocks define the platform's own classes (Loading.cpp).
TKV_INTERNAL bool DefiningPlatform();

}  // namespace platform::rt
