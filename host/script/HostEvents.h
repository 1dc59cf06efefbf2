// The host's events (HostEvents.def): a script binds a Sub or Function to an object's event with
// AddHandler, and the toolkit's messages to the object's view or window raise it. Each row names
// the toolkit message that raises the event; InstallHostEvents gives a toolkit class the host's
// method for each message of its host class's rows, and that one method serves every row: it
// finds the host object the view or window stands for, runs the handler bound to the event, and
// unless the handler returned True passes the message on to the toolkit's own implementation
// (a view's, which hands it up the responder chain).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

struct objc_class;
struct objc_object;
struct REALobjectStruct;

namespace host {
struct ClassInfo;
}

namespace tkvscript {

enum class EventPasses { None, Point, Key };
enum class EventResult { None, Boolean };
enum class EventReceiver { View, Notification };

struct HostEventRow {
    const char *className;
    const char *name;
    EventPasses passes;
    EventResult result;
    EventReceiver receiver;
    const char *message;  // the toolkit selector, or the notification's name
};

// Every row, in the table's order: a row's index is its number.
const std::vector<HostEventRow> &HostEventRows();
// The row of event `name` (case folded) that objects of `cls` raise: the class's own rows first,
// then its superclasses'. -1 when it raises no such event.
int FindHostEvent(const host::ClassInfo &cls, const std::string &name);
// The names of the events `cls` raises, for suggestions.
std::vector<std::string> HostEventNames(const host::ClassInfo &cls);
// The handler an event takes, as a script declares it: "Function (sender As Window, x As
// Integer, y As Integer) As Boolean".
std::string HostEventHandlerShape(int row, const std::string &senderClass);

// What an event passes its handler after the object that raised it.
struct EventArguments {
    int32_t x = 0, y = 0;  // Point: from the top left of the control or of the window's content
    std::string key;       // Key: the characters the key gave, UTF-8
};

// Runs handlers: the interpreter of the script that is running.
class HandlerRunner {
public:
    // True when the handler handled the event (a Boolean event's handler returned True).
    virtual bool RunHandler(const void *handler, REALobjectStruct *sender, int row, const EventArguments &args) = 0;

protected:
    ~HandlerRunner() = default;
};

// The runner while it lives; the one before it again afterwards.
class HandlerRunnerScope {
public:
    explicit HandlerRunnerScope(HandlerRunner *runner);
    ~HandlerRunnerScope();
    HandlerRunnerScope(const HandlerRunnerScope &) = delete;
    HandlerRunnerScope &operator=(const HandlerRunnerScope &) = delete;

private:
    HandlerRunner *previous_;
};

// Gives `toolkitClass` the host's method for every toolkit message that raises an event of
// `hostClass` (and of its superclasses), and the first click into a window that is not key.
// Once per class.
void InstallHostEvents(objc_class *toolkitClass, const char *hostClass);
// The host object a view or toolkit window stands for, until detached; not retained (the object
// detaches before it goes). `posts`: the object posts the notifications of the owner's
// Notification rows, which the host observes from now on.
void AttachHostObject(objc_object *toolkitObject, REALobjectStruct *owner, bool posts = false);
void DetachHostObjectsOf(REALobjectStruct *owner);

// Binds `handler` to the event `row` of `owner`. The message when that cannot be done (the event
// has a handler already; RemoveHostHandler: this handler is not bound to it), else "".
std::string AddHostHandler(REALobjectStruct *owner, int row, const void *handler);
std::string RemoveHostHandler(REALobjectStruct *owner, int row, const void *handler);
// The object goes: its bindings go with it.
void ForgetHandlersOf(REALobjectStruct *owner);
// The script ends: every binding goes.
void ForgetAllHandlers();
size_t LiveHandlerBindings();

// A handler's failure cannot unwind through the toolkit that sent the message: it is kept, the
// message counts as handled, and whoever called into the toolkit rethrows it on return.
void RethrowHandlerFailure();
bool HandlerFailurePending();
void DiscardHandlerFailure();

}  // namespace tkvscript
