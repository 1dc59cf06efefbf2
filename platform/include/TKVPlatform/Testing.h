// What the platform shows of itself to tests and tools: the message trace, live-object counts
// and the hook that observes the end of the process. Not part of the Mac system's API.
#pragma once

#include <objc/runtime.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Message trace. While on, every message sent from outside the platform (not those that
// platform methods send while they run; a method defined outside the platform, such as an
// application's event or notification handler, sends from outside wherever it is called from)
// is recorded as one line:
//   -[NSWindow setFrame:display:] {{10, 20}, {300, 200}} YES
//   +[NSWindow alloc]
// Object arguments read <ClassName>, or nil; strings read @"text". Floating-point values are
// printed with %g, BOOL as YES/NO, structs as {a, b}, classes by name, selectors as
// @selector(name), C strings in quotes. A message to nil reads -[nil selector].
void TKVTraceSetEnabled(BOOL enabled);
BOOL TKVTraceIsEnabled(void);
void TKVTraceClear(void);
size_t TKVTraceCount(void);
const char *TKVTraceLine(size_t index);  // NULL past the end
// Receives each line as it is recorded (in addition to the stored list). NULL removes it.
typedef void (*TKVTraceSink)(const char *line, void *context);
void TKVTraceSetSink(TKVTraceSink sink, void *context);

// A message to nil answers zeros for every result that 32-bit Intel returns in registers
// (scalars, pointers, floating-point values, structures of 1, 2, 4 or 8 bytes) and leaves a
// larger structure (NSRect) as the caller had it. With the poison on, such a structure is
// filled with TKVNilStructPoisonByte in every byte instead (a float reads about 3.4e+38), so a
// test shows whether a caller gives its own default rather than relying on the message to nil.
// Off at start.
enum { TKVNilStructPoisonByte = 0x7F };
void TKVSetNilStructPoison(BOOL enabled);
BOOL TKVNilStructPoisonIsOn(void);

// Fault injection, for tests that prove every path gives back what it took when a toolkit
// message fails: armed with N, the Nth message sent from outside the platform to a live receiver
// from now on raises an NSException named TKVInjectedFault instead of running its method, and the
// switch turns itself off. What Cocoa never fails is not counted: memory management (alloc,
// retain, release, autorelease, drain, dealloc, retainCount) and messages to an exception. 0
// disarms it. TKVFaultIsArmed tells whether the fault is still to come.
void TKVArmFaultAtSend(unsigned long n);
BOOL TKVFaultIsArmed(void);
// The message the last injected fault fell on, as "-[NSView initWithFrame:]"; NULL before any.
const char *TKVLastInjectedFault(void);

// Objects alive now, of exactly the named class (not its subclasses), and in all.
long TKVLiveObjectCount(const char *className);
long TKVLiveObjectTotal(void);
// The retain count of an object.
unsigned long TKVRetainCount(id object);

// How many selectors the method cache of a class (or metaclass) remembers an answer for: each
// message sent to its instances adds the selector, and adding a method to the class or to one
// it inherits from empties it.
size_t TKVMethodCacheCount(Class cls);

// The storage of large strings' text that the platform keeps after the strings died, for the
// next large strings made: how many blocks it keeps now, their bytes, and how many times since
// the process began a kept block served a new string. Nothing is kept when AddressSanitizer runs
// in the process. TKVLetGoOfKeptStringStorage frees every kept block.
typedef struct {
    size_t blocks;
    size_t bytes;
    size_t taken;
} TKVKeptStringStorage;
TKVKeptStringStorage TKVKeptStringStorageCounts(void);
void TKVLetGoOfKeptStringStorage(void);

// ExitToShell calls the hook (when set) and then ends the process with status 0. A hook that
// does not return (longjmp, _exit with its own status) takes over.
typedef void (*TKVExitHook)(void);
void TKVSetExitToShellHook(TKVExitHook hook);

#ifdef __cplusplus
}
#endif
