// The exception bridge: toolkit exceptions never unwind into the host.
#pragma once

#include <objc/runtime.h>

namespace tkv {

bool IsToolkitException(id thrown);
// Raises an NSExceptionTKV in the host (once the current operation returns) for a caught
// toolkit exception; without that class the application ends through FatalToolkitException.
void RaiseToolkitException(id exception);
// The toolkit's uncaught-exception handler: tells the user and ends the application.
[[noreturn]] void FatalToolkitException(id exception);
// Raises a host exception of the named class with an ASCII message (or none).
void RaiseNamedException(const char *className, const char *message);

// Runs the body of an operation inside the toolkit's exception frame. A toolkit exception
// becomes a host exception and the operation goes on to return the result it holds; any other
// thrown object passes through unchanged, and so does anything RaiseToolkitException throws.
template <class Body> __attribute__((always_inline)) inline void ToolkitGuard(Body &&body) {
    try {
        body();
    } catch (id thrown) {
        if (!IsToolkitException(thrown)) throw;
        RaiseToolkitException(thrown);
    }
}

}  // namespace tkv
