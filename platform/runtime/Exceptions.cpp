// Exceptions thrown as objects, and what happens to one nobody catches: the uncaught-exception
// handler hears of it, the reason is printed and the process ends.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "RuntimePrivate.h"

namespace platform {
namespace {

// Plain pointers, constant-initialised: set before anything else may run.
objc_uncaught_exception_handler gUncaughtHandler = nullptr;
std::terminate_handler gPreviousTerminate = nullptr;

[[noreturn]] void OnTerminate() {
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (id exception) {
            if (gUncaughtHandler) gUncaughtHandler(exception);
            std::string text = Describe(exception);
            std::fprintf(stderr, "*** Terminating app due to uncaught exception of class %s: %s\n",
                         object_getClassName(exception), text.c_str());
            std::fflush(stderr);
            std::abort();
        } catch (...) {
        }
    }
    if (gPreviousTerminate) gPreviousTerminate();
    std::abort();
}

__attribute__((constructor)) void InstallAtLoad() { rt::InstallTerminateHandler(); }

}  // namespace

void rt::InstallTerminateHandler() {
    std::terminate_handler old = std::set_terminate(&OnTerminate);
    if (old != &OnTerminate) gPreviousTerminate = old;
}

}  // namespace platform

using namespace platform;

extern "C" {

void objc_exception_throw(id exception) { throw exception; }

objc_uncaught_exception_handler objc_setUncaughtExceptionHandler(objc_uncaught_exception_handler h) {
    objc_uncaught_exception_handler old = gUncaughtHandler;
    gUncaughtHandler = h;
    rt::InstallTerminateHandler();
    return old;
}

void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler *handler) { objc_setUncaughtExceptionHandler(handler); }

NSUncaughtExceptionHandler *NSGetUncaughtExceptionHandler(void) { return gUncaughtHandler; }

}  // extern "C"
