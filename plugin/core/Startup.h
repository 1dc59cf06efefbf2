// Toolkit start-up, once per process on first use.
#pragma once

namespace tkv {

// Loads the toolkit, touches the shared application, attaches the family's wrapper map
// (core/Wrapper.h), installs the handler for uncaught toolkit exceptions and keeps an
// autorelease pool for the life of the process. Later calls, and calls made while it runs,
// return at once.
void EnsureToolkitStarted();

}  // namespace tkv
