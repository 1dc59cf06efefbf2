// The host runs a script as one event of its event loop: an autorelease pool is in place while
// the event lasts and is drained when it ends, as the host's loop drains one between events; the
// end of an event is the end of the loop's pass, where the undo managers close the groups they
// opened for the event's registrations (groupsByEvent).
// DoEvents ends the current event and begins the next, so a long script can give back what it
// autoreleased without ending.
#pragma once

namespace tkvscript {

class HostEvent {
public:
    // Begins an event: pushes its pool. An event begun inside another belongs to it (one pool).
    HostEvent();
    // Ends the event: drains its pool, and with it every pool pushed after it.
    ~HostEvent();
    HostEvent(const HostEvent &) = delete;
    HostEvent &operator=(const HostEvent &) = delete;

    // Drains the current event's pool and pushes the next one; nothing outside an event.
    static void DoEvents();
};

}  // namespace tkvscript
