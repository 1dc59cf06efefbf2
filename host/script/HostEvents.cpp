#include "HostEvents.h"
#include "QuietTrace.h"

#include "HostEvent.h"

#include <AppKit/AppKit.h>
#include <TKVPlatform/Testing.h>
#include <objc/message.h>

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <unordered_map>
#include <vector>
#include <utility>

#include "tkvhost/Host.h"
#include "tkvhost/Lookup.h"

namespace tkvscript {

namespace {

constexpr HostEventRow kRows[] = {
#define HOST_EVENT(Class, Name, Passes, Result, Receiver, Message) \
    {#Class, #Name, EventPasses::Passes, EventResult::Result, EventReceiver::Receiver, Message},
#include "HostEvents.def"
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

HandlerRunner *gRunner = nullptr;
std::exception_ptr gFailure;

struct Attached {
    REALobjectStruct *owner;
    id observer;  // observes the object's notifications for its owner's events; nil for none
};
std::unordered_map<id, Attached> &Owners() {
    static auto *owners = new std::unordered_map<id, Attached>;
    return *owners;
}
// The same pairs from the owner's side, so that an owner going detaches its objects without a
// search through every attached object.
std::unordered_map<REALobjectStruct *, std::vector<id>> &AttachedTo() {
    static auto *attached = new std::unordered_map<REALobjectStruct *, std::vector<id>>;
    return *attached;
}

struct Binding {
    int row;
    const void *handler;
};
std::unordered_map<REALobjectStruct *, std::vector<Binding>> &Bindings() {
    static auto *bindings = new std::unordered_map<REALobjectStruct *, std::vector<Binding>>;
    return *bindings;
}

// The classes given the host's methods, each with the superclass its messages go on to.
std::unordered_map<Class, Class> &Installed() {
    static auto *installed = new std::unordered_map<Class, Class>;
    return *installed;
}

// Where the toolkit's own implementation of a message begins for `self`: above the nearest class
// that has the host's method.
Class SuperclassFor(id self) {
    for (Class c = object_getClass(self); c; c = class_getSuperclass(c)) {
        auto found = Installed().find(c);
        if (found != Installed().end()) return found->second;
    }
    return Nil;
}

const void *HandlerFor(REALobjectStruct *owner, int row) {
    auto found = Bindings().find(owner);
    if (found == Bindings().end()) return nullptr;
    for (const Binding &b : found->second)
        if (b.row == row) return b.handler;
    return nullptr;
}

// The event's place in the view, from the view's top left, in whole units.
void PointIn(id view, id event, EventArguments &args) {
    NSPoint inWindow = objc::Send<NSPoint>(event, sel_registerName("locationInWindow"));
    NSPoint p = objc::Send<NSPoint, NSPoint, id>(view, sel_registerName("convertPoint:fromView:"), inWindow, nil);
    NSRect bounds = objc::Send<NSRect>(view, sel_registerName("bounds"));
    bool flipped = objc::Send<BOOL>(view, sel_registerName("isFlipped"));
    double x = p.x - bounds.origin.x;
    double y = flipped ? p.y - bounds.origin.y : bounds.origin.y + bounds.size.height - p.y;
    args.x = static_cast<int32_t>(std::floor(x));
    args.y = static_cast<int32_t>(std::floor(y));
}

void KeyOf(id event, EventArguments &args) {
    id characters = objc::Send<id>(event, sel_registerName("characters"));
    const char *utf8 = characters ? objc::Send<const char *>(characters, sel_registerName("UTF8String")) : nullptr;
    args.key = utf8 ? utf8 : "";
}

// Raises event `row` of the host object `self` stands for; true when a handler handled it.
bool Raise(size_t row, id self, id event) {
    if (!gRunner || gFailure) return false;
    auto owner = Owners().find(self);
    if (owner == Owners().end()) return false;
    const void *handler = HandlerFor(owner->second.owner, static_cast<int>(row));
    if (!handler) return false;
    EventArguments args;
    {
        QuietTrace quiet;
        if (kRows[row].passes == EventPasses::Point && event) PointIn(self, event, args);
        if (kRows[row].passes == EventPasses::Key && event) KeyOf(event, args);
    }
    try {
        ScriptTrace traced;
        return gRunner->RunHandler(handler, owner->second.owner, static_cast<int>(row), args);
    } catch (...) {
        gFailure = std::current_exception();
        return true;  // nothing more happens for this event
    }
}

template <size_t Row> void OnEventMessage(objc_object *self, SEL sel, objc_object *event) {
    if (Raise(Row, self, event)) return;
    if (Class super = SuperclassFor(self)) {
        QuietTrace quiet;
        objc::SendSuper<void, id>(self, super, sel, event);
    }
}

// The toolkit has acted (the window is key, or closing); the event follows.
template <size_t Row> void OnNotification(objc_object *, SEL, objc_object *notification) {
    id object;
    {
        QuietTrace quiet;
        object = objc::Send<id>(notification, sel_registerName("object"));
    }
    Raise(Row, object, nil);
}

std::string ObserverSelector(size_t row) { return "hostEvent" + std::to_string(row) + ":"; }

constexpr bool TakesEvent(const char *message) {
    const char *last = message;
    while (*message) last = message++;
    return *last == ':';
}

template <size_t Row> BOOL AddHostMethod(Class cls) {
    if constexpr (kRows[Row].receiver == EventReceiver::Notification)
        return objc::AddMethod(cls, ObserverSelector(Row).c_str(), &OnNotification<Row>);
    else
        static_assert(TakesEvent(kRows[Row].message), "a View row's message takes the event");
    return objc::AddMethod(cls, kRows[Row].message, &OnEventMessage<Row>);
}

using Adder = BOOL (*)(Class);
template <size_t... I> constexpr std::array<Adder, kRowCount> Adders(std::index_sequence<I...>) {
    return {&AddHostMethod<I>...};
}
constexpr std::array<Adder, kRowCount> kAdders = Adders(std::make_index_sequence<kRowCount>());

// Calls `visit` on `cls` and each of its superclasses, nearest first, until it returns true. The
// events are the classes' own: an extension of a class adds members, never events.
template <class Visit> void ForEachClass(const host::ClassInfo &cls, Visit &&visit) {
    for (const host::ClassInfo *c = &cls; c; c = c->superclass)
        if (visit(*c)) return;
}

// The host's views take the first click into a window that is not key, as the host's controls
// act on it.
BOOL AcceptsFirstMouse(objc_object *, SEL, objc_object *) { return YES; }

// The observers' class: a method for each Notification row.
Class ObserverClass() {
    static Class cls = [] {
        Class superclass = objc_getClass("NSObject");
        if (!superclass) return Class(Nil);
        if (Class existing = objc_getClass("TKVHostEventObserver")) return existing;
        Class made = objc_allocateClassPair(superclass, "TKVHostEventObserver", 0);
        if (!made) return Class(Nil);
        for (size_t r = 0; r < kRowCount; ++r)
            if (kRows[r].receiver == EventReceiver::Notification) kAdders[r](made);
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

// The toolkit's notification name of a row, or nil when the running system lacks it.
id NotificationName(const HostEventRow &row) {
    auto *name = static_cast<id const *>(dlsym(RTLD_DEFAULT, row.message));
    return name ? *name : nil;
}

id NotificationCenter() {
    Class center = objc_getClass("NSNotificationCenter");
    return center ? objc::Send<id>(center, sel_registerName("defaultCenter")) : nil;
}

// An observer of `object`'s notifications for the Notification rows of `owner`'s class; nil
// when it has none.
void StopObserving(id observer);

id ObserveFor(id object, REALobjectStruct *owner) {
    const host::ClassInfo *cls = nullptr;
    try {
        cls = host::Host::Instance().ClassOf(owner);
    } catch (const std::exception &) {
        return nil;
    }
    Class observerClass = ObserverClass();
    id center = NotificationCenter();
    if (!cls || !observerClass || !center) return nil;
    id observer = nil;
    std::vector<std::string> events;  // a subclass's row for an event comes before its superclass's
    try {
        ForEachClass(*cls, [&](const host::ClassInfo &level) {
            for (size_t r = 0; r < kRowCount; ++r) {
                const HostEventRow &row = kRows[r];
                if (row.receiver != EventReceiver::Notification || !host::SameName(row.className, level.name)) continue;
                bool taken = false;
                for (const std::string &e : events) taken = taken || host::SameName(e, row.name);
                if (taken) continue;
                events.push_back(row.name);
                id name = NotificationName(row);
                if (!name) continue;
                if (!observer) observer = objc::Send<id>(objc::Send<id>(observerClass, sel_registerName("alloc")), sel_registerName("init"));
                objc::Send<void, id, SEL, id, id>(center, sel_registerName("addObserver:selector:name:object:"), observer,
                                                  sel_registerName(ObserverSelector(r).c_str()), name, object);
            }
            return false;
        });
    } catch (...) {
        StopObserving(observer);  // the toolkit failed midway: the observer made so far goes
        throw;
    }
    return observer;
}

void StopObserving(id observer) {
    if (!observer) return;
    if (id center = NotificationCenter()) objc::Send<void, id>(center, sel_registerName("removeObserver:"), observer);
    objc::Send<void>(observer, sel_registerName("release"));
}

const char *PassesText(EventPasses p) {
    switch (p) {
    case EventPasses::None: return "";
    case EventPasses::Point: return ", x As Integer, y As Integer";
    case EventPasses::Key: return ", key As String";
    }
    return "";
}

}  // namespace

const std::vector<HostEventRow> &HostEventRows() {
    static const std::vector<HostEventRow> rows(std::begin(kRows), std::end(kRows));
    return rows;
}

int FindHostEvent(const host::ClassInfo &cls, const std::string &name) {
    int found = -1;
    ForEachClass(cls, [&](const host::ClassInfo &level) {
        for (size_t r = 0; r < kRowCount; ++r)
            if (host::SameName(kRows[r].className, level.name) && host::SameName(kRows[r].name, name)) {
                found = static_cast<int>(r);
                return true;
            }
        return false;
    });
    return found;
}

std::vector<std::string> HostEventNames(const host::ClassInfo &cls) {
    std::vector<std::string> names;
    ForEachClass(cls, [&](const host::ClassInfo &level) {
        for (const HostEventRow &r : kRows) {
            bool known = false;  // a subclass's event hides its superclass's of that name
            for (const std::string &n : names) known = known || host::SameName(n, r.name);
            if (host::SameName(r.className, level.name) && !known) names.push_back(r.name);
        }
        return false;
    });
    return names;
}

std::string HostEventHandlerShape(int row, const std::string &senderClass) {
    const HostEventRow &r = kRows[row];
    std::string shape = std::string(r.result == EventResult::Boolean ? "Function" : "Sub") + " (sender As " +
                        senderClass + PassesText(r.passes) + ")";
    if (r.result == EventResult::Boolean) shape += " As Boolean";
    return shape;
}

HandlerRunnerScope::HandlerRunnerScope(HandlerRunner *runner) : previous_(gRunner) { gRunner = runner; }
HandlerRunnerScope::~HandlerRunnerScope() { gRunner = previous_; }

void InstallHostEvents(objc_class *toolkitClass, const char *hostClass) {
    if (!toolkitClass || Installed().count(toolkitClass)) return;
    const host::ClassInfo *cls = host::Host::Instance().FindClass(hostClass);
    if (!cls) return;
    Installed()[toolkitClass] = class_getSuperclass(toolkitClass);
    std::vector<std::string> messages;  // a subclass's row for a message comes before its superclass's
    ForEachClass(*cls, [&](const host::ClassInfo &level) {
        for (size_t r = 0; r < kRowCount; ++r) {
            const HostEventRow &row = kRows[r];
            if (row.receiver != EventReceiver::View || !host::SameName(row.className, level.name)) continue;
            bool taken = false;
            for (const std::string &m : messages) taken = taken || m == row.message;
            if (taken) continue;
            messages.push_back(row.message);
            kAdders[r](toolkitClass);
        }
        return false;
    });
    objc::AddMethod(toolkitClass, "acceptsFirstMouse:", &AcceptsFirstMouse);
}

void AttachHostObject(objc_object *toolkitObject, REALobjectStruct *owner, bool posts) {
    if (!toolkitObject || !owner || Owners().count(toolkitObject)) return;
    QuietTrace quiet;
    std::vector<id> &ofOwner = AttachedTo()[owner];
    ofOwner.reserve(ofOwner.size() + 1);  // nothing can fail once the observer exists
    Owners()[toolkitObject] = {owner, posts ? ObserveFor(toolkitObject, owner) : nil};
    ofOwner.push_back(toolkitObject);
}

void DetachHostObjectsOf(REALobjectStruct *owner) {
    auto attached = AttachedTo().find(owner);
    if (attached == AttachedTo().end()) return;
    QuietTrace quiet;
    std::vector<id> objects = std::move(attached->second);
    AttachedTo().erase(attached);
    for (id object : objects) {
        auto it = Owners().find(object);
        if (it == Owners().end() || it->second.owner != owner) continue;
        StopObserving(it->second.observer);
        Owners().erase(it);
    }
}

std::string AddHostHandler(REALobjectStruct *owner, int row, const void *handler) {
    if (!owner || row < 0 || static_cast<size_t>(row) >= kRowCount || !handler) return "no such event";
    std::vector<Binding> &bound = Bindings()[owner];
    for (const Binding &b : bound)
        if (b.row == row)
            return std::string("the ") + kRows[row].name + " event of this object already has a handler: "
                                                            "RemoveHandler it first";
    bound.push_back({row, handler});
    return "";
}

std::string RemoveHostHandler(REALobjectStruct *owner, int row, const void *handler) {
    auto found = Bindings().find(owner);
    if (found != Bindings().end()) {
        std::vector<Binding> &bound = found->second;
        for (size_t i = 0; i < bound.size(); ++i) {
            if (bound[i].row != row || bound[i].handler != handler) continue;
            bound.erase(bound.begin() + static_cast<std::ptrdiff_t>(i));
            if (bound.empty()) Bindings().erase(found);
            return "";
        }
    }
    return std::string("this handler is not bound to the ") + (row >= 0 && static_cast<size_t>(row) < kRowCount ? kRows[row].name : "?") +
           " event of this object";
}

void ForgetHandlersOf(REALobjectStruct *owner) { Bindings().erase(owner); }

void ForgetAllHandlers() { Bindings().clear(); }

size_t LiveHandlerBindings() {
    size_t n = 0;
    for (const auto &entry : Bindings()) n += entry.second.size();
    return n;
}

void RethrowHandlerFailure() {
    if (!gFailure) return;
    std::exception_ptr failure = std::move(gFailure);
    gFailure = nullptr;
    std::rethrow_exception(failure);
}

bool HandlerFailurePending() { return static_cast<bool>(gFailure); }

void DiscardHandlerFailure() { gFailure = nullptr; }

}  // namespace tkvscript
