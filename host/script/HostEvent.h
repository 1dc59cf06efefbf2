// The host runs a script as one event of its event loop: an autorelease pool is in place while
// the event lasts and is drained when it ends, as the host's loop drains one between events.
// DoEvents, and the end of the script's own event, dispatch the toolkit events queued meanwhile
// (posted input, Input in the host's classes), one at a time, each in an autorelease pool of its
// own. Every event, the script's own and each dispatched one, ends the run loop's pass
// (TKVRunLoopPassEnded: undo groups opened for the event close).
// With the windows on a display, the display's input and drawing are handled between events.
#pragma once

namespace tkvscript {

class HostEvent {
public:
    // Begins an event: pushes its pool. An event begun inside another belongs to it (one pool).
    HostEvent();
    // Ends the event: the events still queued are dropped undispatched (the script failed before
    // its end dispatched them), the pass ends, and its pool drains, with every pool pushed after it.
    ~HostEvent();
    HostEvent(const HostEvent &) = delete;
    HostEvent &operator=(const HostEvent &) = delete;

    // Dispatches the events queued now, one at a time; what their handlers post waits for the
    // next call. A toolkit exception raised while an event is dispatched is the application's:
    // it reports it and the next event goes on. A script handler's failure (a script exception)
    // is the script's: it ends the call and goes on to the caller, at the place of the Raise, and
    // the events behind it wait.
    static void DispatchQueued();
    // Dispatches what is queued, then ends the current event (its pass, its pool) and begins the
    // next; outside an event, and inside a dispatch (called from a handler), it only dispatches.
    static void DoEvents();
};

// A handler's messages are the script's: while the host dispatches an event, which keeps its own
// messages out of the trace, a handler runs with the trace as the script had it when the
// dispatch began, so that they are traced as the script's statements' are. Outside a dispatch
// the trace stays as it is.
class ScriptTrace {
public:
    ScriptTrace();
    ~ScriptTrace();
    ScriptTrace(const ScriptTrace &) = delete;
    ScriptTrace &operator=(const ScriptTrace &) = delete;

private:
    bool was_;
};

}  // namespace tkvscript
