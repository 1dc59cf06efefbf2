// The fault-injection switch: the Nth message from outside the platform raises TKVInjectedFault
// instead of running, once; messages to nil, those platform methods send and memory management
// are not counted.
#include "Support.h"

#include <vector>

namespace {

// Messages sent to the object as a caller outside the platform sends them, and the names of the
// exceptions they raised, in order ("-" where the message ran).
std::vector<std::string> SendCountingFaults(id object, int messages) {
    std::vector<std::string> outcomes;
    for (int i = 0; i < messages; ++i) {
        try {
            objc::Send<NSUInteger>(object, Sel("hash"));
            outcomes.push_back("-");
        } catch (id thrown) {
            outcomes.push_back(Text(objc::Send<id>(thrown, Sel("name"))));
        }
    }
    return outcomes;
}

class FaultInjection : public PlatformTest {
protected:
    void SetUp() override {
        // The fault's name is a constant string that lives for the rest of the process.
        TKVArmFaultAtSend(1);
        try {
            objc::Send<Class>(Cls("NSObject"), Sel("class"));
        } catch (id) {
        }
        PlatformTest::SetUp();
    }
    void TearDown() override {
        TKVArmFaultAtSend(0);
        PlatformTest::TearDown();
    }
};

TEST_F(FaultInjection, TheNthMessageRaisesOnceAndTheSwitchTurnsItselfOff) {
    id array = New("NSMutableArray");
    TKVArmFaultAtSend(3);
    EXPECT_TRUE(TKVFaultIsArmed());
    EXPECT_EQ(SendCountingFaults(array, 5), (std::vector<std::string>{"-", "-", "TKVInjectedFault", "-", "-"}));
    EXPECT_FALSE(TKVFaultIsArmed());

    TKVArmFaultAtSend(2);
    TKVArmFaultAtSend(0);
    EXPECT_FALSE(TKVFaultIsArmed());
    EXPECT_EQ(SendCountingFaults(array, 3), (std::vector<std::string>{"-", "-", "-"})) << "disarmed";
    objc::Send<void>(array, Sel("release"));
}

TEST_F(FaultInjection, TheFaultNamesTheMessageItReplaced) {
    id array = New("NSMutableArray");
    TKVArmFaultAtSend(1);
    try {
        objc::Send<NSUInteger>(array, Sel("count"));
        ADD_FAILURE() << "the first message raises";
    } catch (id thrown) {
        EXPECT_EQ(Text(objc::Send<id>(thrown, Sel("reason"))), "fault injected at -[NSMutableArray count]");
    }
    EXPECT_STREQ(TKVLastInjectedFault(), "-[NSMutableArray count]");
    objc::Send<void>(array, Sel("release"));
}

TEST_F(FaultInjection, MessagesToNilAndMessagesInsidePlatformMethodsAreNotCounted) {
    id array = New("NSMutableArray");
    id element = New("NSObject");
    objc::Send<void, id>(array, Sel("addObject:"), element);
    TKVArmFaultAtSend(2);
    objc::Send<NSUInteger>(nil, Sel("count"));
    // The first counted message; what the array's methods send from inside is not counted.
    objc::Send<id>(array, Sel("description"));
    objc::Send<void>(array, Sel("release"));
    EXPECT_TRUE(TKVFaultIsArmed());
    EXPECT_EQ(TKVRetainCount(element), 1u) << "the array went and gave its element back";
    EXPECT_EQ(SendCountingFaults(element, 2), (std::vector<std::string>{"TKVInjectedFault", "-"}));
    objc::Send<void>(element, Sel("release"));
}

TEST_F(FaultInjection, MemoryManagementAndExceptionsAreNeverFailedNorCounted) {
    id exception = objc::Send<id, id, id, id>(objc::Send<id>(Cls("NSException"), Sel("alloc")),
                                              Sel("initWithName:reason:userInfo:"), nil, nil, nil);
    id object = New("NSObject");
    TKVArmFaultAtSend(1);
    objc::Send<void>(objc::Send<id>(Cls("NSObject"), Sel("alloc")), Sel("release"));
    objc::Send<id>(object, Sel("retain"));
    objc::Send<void>(object, Sel("release"));
    objc::Send<id>(object, Sel("autorelease"));
    objc::Send<NSUInteger>(object, Sel("retainCount"));
    objc::Send<id>(exception, Sel("name"));
    objc::Send<id>(exception, Sel("reason"));
    EXPECT_TRUE(TKVFaultIsArmed());
    EXPECT_EQ(SendCountingFaults(object, 1), std::vector<std::string>{"TKVInjectedFault"});
    objc::Send<void>(exception, Sel("release"));
}

}  // namespace
