// NSNotification and NSNotificationCenter: the process's default center, which calls each
// observer registered for a notification's name and sender, in the order they were added.
//
// As in Cocoa, the center does not retain its observers or the senders it filters on: an
// observer removes itself before it goes away. A notification retains its sender and its user
// information. An observer that removes itself or another one while a notification is being
// delivered takes effect at once: a removed observer is not called afterwards.
#include <memory>
#include <vector>

#include "FoundationPrivate.h"

namespace platform {
namespace {

struct NotificationObject : objc_object {
    Strong name;
    Strong object;
    Strong userInfo;
};

struct Observation {
    id observer = nil;
    SEL selector = nullptr;
    Strong name;  // nil: every name
    id object = nil;  // nil: every sender; not retained
    bool removed = false;
};

struct NotificationCenterObject : objc_object {
    std::vector<std::shared_ptr<Observation>> observations;
};

Class gNotificationClass = Nil;
Class gCenterClass = Nil;

bool SameName(id a, id b) {
    return a == b || (a && b && objc::Send<BOOL>(a, Sel<"isEqualToString:">(), b));
}

// ---------- NSNotification ----------

NotificationObject *NewNotification(id name, id object, id userInfo) {
    auto *n = static_cast<NotificationObject *>(AllocateInstance(gNotificationClass));
    n->name = name;
    n->object = object;
    n->userInfo = userInfo;
    return n;
}

id NotificationWithNameObjectUserInfo(objc_class *, SEL, id name, id object, id userInfo) {
    if (!name)
        Raise(NSInvalidArgumentException, "+[NSNotification notificationWithName:object:userInfo:]: name is nil");
    return Autorelease(NewNotification(name, object, userInfo));
}
id NotificationWithNameObject(objc_class *cls, SEL, id name, id object) {
    return NotificationWithNameObjectUserInfo(cls, nullptr, name, object, nil);
}
id NotificationName(NotificationObject *self, SEL) { return self->name; }
id NotificationSender(NotificationObject *self, SEL) { return self->object; }
id NotificationUserInfo(NotificationObject *self, SEL) { return self->userInfo; }

// ---------- NSNotificationCenter ----------

id gDefaultCenter = nil;

id DefaultCenter(objc_class *, SEL) {
    if (!gDefaultCenter) gDefaultCenter = AllocateInstance(gCenterClass);  // lives as long as the process
    return gDefaultCenter;
}

void AddObserver(NotificationCenterObject *self, SEL, id observer, SEL selector, id name, id object) {
    if (!observer || !selector)
        Raise(NSInvalidArgumentException,
              "-[NSNotificationCenter addObserver:selector:name:object:]: %s is nil",
              observer ? "selector" : "observer");
    auto o = std::make_shared<Observation>();
    o->observer = observer;
    o->selector = selector;
    o->name = name;
    o->object = object;
    self->observations.push_back(std::move(o));
}

// A nil name or sender removes the observer's registrations for every name or sender.
void RemoveObserverNameObject(NotificationCenterObject *self, SEL, id observer, id name, id object) {
    if (!observer) return;
    std::erase_if(self->observations, [&](const std::shared_ptr<Observation> &o) {
        bool match = o->observer == observer && (!name || SameName(o->name, name)) && (!object || o->object == object);
        if (match) o->removed = true;
        return match;
    });
}
void RemoveObserver(NotificationCenterObject *self, SEL, id observer) {
    RemoveObserverNameObject(self, nullptr, observer, nil, nil);
}

void Deliver(NotificationCenterObject *self, NotificationObject *n) {
    std::vector<std::shared_ptr<Observation>> matching;
    for (const auto &o : self->observations)
        if ((!o->name || SameName(o->name, n->name)) && (!o->object || o->object == n->object.get()))
            matching.push_back(o);
    for (const auto &o : matching)
        if (!o->removed) objc::Send<void>(o->observer, o->selector, static_cast<id>(n));
}

void PostNotification(NotificationCenterObject *self, SEL, id notification) {
    if (!notification || !ClassInheritsFrom(object_getClass(notification), gNotificationClass))
        Raise(NSInvalidArgumentException, "-[NSNotificationCenter postNotification:]: %s is not a notification",
              notification ? object_getClassName(notification) : "nil");
    Strong keep(notification);
    Deliver(self, static_cast<NotificationObject *>(notification));
}

// The notification lives for the delivery only, so posting in a loop needs no pool.
void PostNameObjectUserInfo(NotificationCenterObject *self, SEL, id name, id object, id userInfo) {
    if (!name)
        Raise(NSInvalidArgumentException, "-[NSNotificationCenter postNotificationName:object:userInfo:]: name is nil");
    Strong n = Strong::Adopt(NewNotification(name, object, userInfo));
    Deliver(self, static_cast<NotificationObject *>(n.get()));
}
void PostNameObject(NotificationCenterObject *self, SEL, id name, id object) {
    PostNameObjectUserInfo(self, nullptr, name, object, nil);
}

}  // namespace

id DefaultNotificationCenterIfMade() { return gDefaultCenter; }

}  // namespace platform

TKV_PLATFORM_SETUP(platform::Layer::Foundation, DefineNSNotificationCenter) {
    using namespace platform;
    Class object = objc_getClass("NSObject");
    gNotificationClass = DefineClass<NotificationObject>("NSNotification", object);
    AddClassMethods(gNotificationClass, {
        Method("notificationWithName:object:", &NotificationWithNameObject),
        Method("notificationWithName:object:userInfo:", &NotificationWithNameObjectUserInfo),
    });
    AddMethods(gNotificationClass, {
        Method("name", &NotificationName),
        Method("object", &NotificationSender),
        Method("userInfo", &NotificationUserInfo),
    });
    gCenterClass = DefineClass<NotificationCenterObject>("NSNotificationCenter", object);
    AddClassMethods(gCenterClass, {Method("defaultCenter", &DefaultCenter)});
    AddMethods(gCenterClass, {
        Method("addObserver:selector:name:object:", &AddObserver),
        Method("removeObserver:", &RemoveObserver),
        Method("removeObserver:name:object:", &RemoveObserverNameObject),
        Method("postNotification:", &PostNotification),
        Method("postNotificationName:object:", &PostNameObject),
        Method("postNotificationName:object:userInfo:", &PostNameObjectUserInfo),
    });
}
