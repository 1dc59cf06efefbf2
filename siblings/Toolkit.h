// The toolkit side of the sibling bundle: typed messages with cached selectors, the one-time
// start-up that finds or publishes the family's shared wrapper map, and the frame every
// script-callable operation runs in (an autorelease pool and the exception guard).
#pragma once

#include <tkvrows/Messaging.h>

#include <tkvsdk/PluginInterface.h>

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/CoreServices.h>
#include <Foundation/Foundation.h>
#include <objc/message.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <utility>

namespace siblings {

// Typed messages with cached selectors and classes, as every part of the family sends them.
using tkv::ClassNamed;
using tkv::FixedString;
using tkv::Send;

// Starts the toolkit side once per process: loads the application, then adopts the wrapper
// map another part of the family published, or creates and publishes it.
void EnsureToolkitStarted();

// The family's map from toolkit object to wrapper (tkvsdk/WrapperMap.h says how every part uses
// it): nil until start-up, and nil for good when it could be neither found nor made.
CFMutableDictionaryRef WrapperMap();

// Raises a host exception of class "NSExceptionTKV" for a caught toolkit exception.
void RaiseHostException(id exception);
bool IsToolkitException(id thrown);

// Every script-callable operation runs its body through this: objects autoreleased by the
// body go when it ends; a thrown NSException becomes a host exception raised once the
// operation returns; any other thrown object passes through unchanged.
template <class Body> void RunToolkitOperation(Body &&body) {
    class AutoreleasePool {
    public:
        AutoreleasePool()
            : pool_(Send<"init", id>(Send<"alloc", id>(ClassNamed<"NSAutoreleasePool">()))),
              exceptionsAtStart_(std::uncaught_exceptions()) {}
        // A pool that an exception unwinds is left to the enclosing pool, as the toolkit's
        // own pool blocks are: the thrown object may live in it.
        ~AutoreleasePool() {
            if (std::uncaught_exceptions() == exceptionsAtStart_) Send<"drain">(pool_);
        }

    private:
        id pool_;
        int exceptionsAtStart_;
    } pool;
    try {
        std::forward<Body>(body)();
    } catch (id thrown) {
        if (!IsToolkitException(thrown)) throw;
        RaiseHostException(thrown);
    }
}

}  // namespace siblings
