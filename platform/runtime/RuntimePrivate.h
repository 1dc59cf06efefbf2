// What the runtime's sources and the platform's Foundation share of it: class records, object
// storage, the method cache and the send.
#pragma once

#include <string>

#include "Classes.h"
#include "Object.h"
#include "Objects.h"

namespace platform::rt {

// Appends "<ClassName>", @"text" for strings, or "nil".
TKV_INTERNAL void FormatObject(id obj, std::string &out);

// Makes an uncaught exception reach the handler set with NSSetUncaughtExceptionHandler; again
// after a program replaced the terminate handler (Exceptions.cpp).
TKV_INTERNAL void InstallTerminateHandler();

// Autorelease pool hooks, provided by Foundation.
TKV_INTERNAL void AddToAutoreleasePool(id obj);
// True for NSString objects; provided by Foundation for the trace.
TKV_INTERNAL bool IsStringObject(id obj);

}  // namespace platform::rt
