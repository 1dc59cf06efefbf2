// NSNotificationCenter: delivery by name and sender in the order observers were added, removal
// (also while a notification is being delivered), and notifications that live for their
// delivery only.
#include <map>
#include <vector>

#include "Support.h"

namespace {

// Observers that write down what they heard; one of them removes another when it hears.
struct Heard {
    static inline std::vector<std::string> lines;
    static inline std::map<id, std::string> tags;
    static inline id victim = nil;
    static void Note(objc_object *self, SEL, id note) {
        lines.push_back(tags[self] + ":" + Text(objc::Send<id>(note, Sel("name"))));
    }
    static void RemoveVictim(objc_object *self, SEL cmd, id note) {
        Note(self, cmd, note);
        objc::Send<void>(objc::Send<id>(Cls("NSNotificationCenter"), Sel("defaultCenter")), Sel("removeObserver:"),
                         victim);
    }
};

id NewObserver(const char *tag) {
    static Class cls = [] {
        Class c = objc_allocateClassPair(Cls("NSObject"), "TKVTestObserver", 0);
        objc::AddMethod(c, "note:", &Heard::Note);
        objc::AddMethod(c, "removeVictim:", &Heard::RemoveVictim);
        objc_registerClassPair(c);
        return c;
    }();
    id o = New("TKVTestObserver");
    Heard::tags[o] = tag;
    return o;
}

class NotificationCenterTest : public PlatformTest {
protected:
    void SetUp() override {
        // The default center lives as long as the process: made before the count starts.
        center = objc::Send<id>(Cls("NSNotificationCenter"), Sel("defaultCenter"));
        PlatformTest::SetUp();
        Heard::lines.clear();
    }
    void Observe(id observer, const char *selector, id name, id sender) {
        objc::Send<void>(center, Sel("addObserver:selector:name:object:"), observer, Sel(selector), name, sender);
    }
    void Post(id name, id sender) { objc::Send<void>(center, Sel("postNotificationName:object:"), name, sender); }
    id center = nil;
};

TEST_F(NotificationCenterTest, DeliversByNameAndSenderInOrder) {
    id a = NewObserver("a"), b = NewObserver("b"), c = NewObserver("c");
    id one = New("NSObject"), two = New("NSObject");
    id ping = TKVConstantString("Ping"), pong = TKVConstantString("Pong");
    Observe(a, "note:", ping, nil);  // Ping from anyone
    Observe(b, "note:", nil, one);   // anything from one
    Observe(c, "note:", pong, two);  // Pong from two
    Post(ping, one);
    Post(pong, one);
    Post(pong, two);
    Post(TKVConstantString("Other"), nil);
    EXPECT_EQ(Heard::lines, (std::vector<std::string>{"a:Ping", "b:Ping", "b:Pong", "c:Pong"}));

    Heard::lines.clear();
    // A name given for removal removes only the entries that name it.
    objc::Send<void>(center, Sel("removeObserver:name:object:"), b, pong, (id)nil);
    objc::Send<void>(center, Sel("removeObserver:name:object:"), a, ping, two);
    Post(pong, one);
    Post(ping, one);
    EXPECT_EQ(Heard::lines, (std::vector<std::string>{"b:Pong", "a:Ping", "b:Ping"}))
        << "b's entry names no notification, a's no sender: both stay";
    Heard::lines.clear();
    objc::Send<void>(center, Sel("removeObserver:name:object:"), a, ping, (id)nil);
    objc::Send<void>(center, Sel("removeObserver:name:object:"), b, (id)nil, one);
    Post(ping, one);
    EXPECT_TRUE(Heard::lines.empty()) << "removed by their name and by their sender";
    for (id o : {a, b, c}) objc::Send<void>(center, Sel("removeObserver:"), o);
    Heard::lines.clear();
    Post(ping, one);
    EXPECT_TRUE(Heard::lines.empty());
    for (id o : {a, b, c, one, two}) objc::Send<void>(o, Sel("release"));
}

TEST_F(NotificationCenterTest, AnObserverRemovedDuringDeliveryIsNotCalled) {
    id first = NewObserver("first"), second = NewObserver("second");
    Heard::victim = second;
    id name = TKVConstantString("Tick");
    Observe(first, "removeVictim:", name, nil);
    Observe(second, "note:", name, nil);
    Post(name, nil);
    EXPECT_EQ(Heard::lines, std::vector<std::string>{"first:Tick"});
    objc::Send<void>(center, Sel("removeObserver:"), first);
    for (id o : {first, second}) objc::Send<void>(o, Sel("release"));
}

TEST_F(NotificationCenterTest, NotificationsCarryTheirSenderAndBadPostsRaise) {
    id sender = New("NSObject");
    id note = objc::Send<id>(Cls("NSNotification"), Sel("notificationWithName:object:"), TKVConstantString("N"), sender);
    EXPECT_EQ(objc::Send<id>(note, Sel("object")), sender);
    EXPECT_EQ(TKVRetainCount(sender), 2u) << "the notification retains its sender";
    objc::Send<void>(center, Sel("postNotification:"), note);
    auto raised = [](auto body) {
        try {
            body();
        } catch (id e) {
            return Text(objc::Send<id>(e, Sel("name")));
        }
        return std::string();
    };
    EXPECT_EQ(raised([&] { Post(nil, sender); }), "NSInvalidArgumentException");
    EXPECT_EQ(raised([&] { objc::Send<void>(center, Sel("postNotification:"), sender); }), "NSInvalidArgumentException");
    EXPECT_EQ(raised([&] { Observe(nil, "note:", nil, nil); }), "NSInvalidArgumentException");
    objc::Send<void>(sender, Sel("release"));
}

}  // namespace
