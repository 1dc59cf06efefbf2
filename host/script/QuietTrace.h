// Messages the host sends to the toolkit for itself (placing a control, drawing its bezel,
// posting input) are kept out of the plug-in's trace, which shows what scripts and the plug-in
// send. Nested scopes restore what the outer one found.
#pragma once

#include <TKVPlatform/Testing.h>

namespace tkvscript {

class QuietTrace {
public:
    QuietTrace() : was_(TKVTraceIsEnabled()) { TKVTraceSetEnabled(NO); }
    ~QuietTrace() { TKVTraceSetEnabled(was_); }
    QuietTrace(const QuietTrace &) = delete;
    QuietTrace &operator=(const QuietTrace &) = delete;

private:
    BOOL was_;
};

}  // namespace tkvscript
