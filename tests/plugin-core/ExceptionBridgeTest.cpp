// The exception bridge called directly: the guard's three outcomes, the raised NSExceptionTKV,
// and exceptions raised by class name.
#include "BridgeFixture.h"

#include "core/Strings.h"
#include "core/ExceptionBridge.h"

#include <stdexcept>

namespace plugin_core_test {
namespace {

class ExceptionBridge : public BridgeTest {
  protected:
    static void SetUpTestSuite() { PrepareUnitProcess(TKV_SIBLINGS_BUNDLE); }

    std::string StringProperty(const host::Value &object, const char *name) {
        return host_.Text(host_.Get(object, name).AsString());
    }
    bool PropertyIsNil(const host::Value &object, const char *name) {
        return host_.Get(object, name).AsString() == nullptr;
    }
};

// A run-time subclass of NSException, and one of its instances (+1).
id NewExceptionOfSubclass(const char *name, const char *reason) {
    static Class subclass = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSException"), "TKVTestExceptionSubclass", 0);
        objc_registerClassPair(made);
        return made;
    }();
    id reasonString = NewString(reason);
    id exception = Send<id, id, id, id>(Send(reinterpret_cast<id>(subclass), "alloc"), "initWithName:reason:userInfo:",
                                        ExceptionName(name), reasonString, nil);
    Send<void>(reasonString, "release");
    return exception;
}

TEST_F(ExceptionBridge, GuardTurnsToolkitExceptionsIntoNSExceptionTKV) {
    struct {
        const char *what;
        std::function<void()> raise;
        std::string name, reason;
    } cases[] = {
        {"NSException", [] { TKVRaiseException(ExceptionName("NSGenericException"), "boom"); }, "NSGenericException",
         "boom"},
        {"subclass of NSException",
         [] {
             id exception = NewExceptionOfSubclass("TKVTestException", "from a subclass");
             Send(exception, "autorelease");
             objc_exception_throw(exception);
         },
         "TKVTestException", "from a subclass"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        bool bodyReturnedNormally = false;
        host::Value raised = RunAsOperation([&] {
            tkv::ToolkitGuard(c.raise);
            bodyReturnedNormally = true;
        });
        EXPECT_TRUE(bodyReturnedNormally) << "the operation goes on to return its result";
        ASSERT_FALSE(raised.IsNil());
        EXPECT_TRUE(host_.IsA(raised, "NSExceptionTKV"));
        EXPECT_EQ(StringProperty(raised, "Message"), "A Cocoa " + c.name + " was not handled: " + c.reason);
        EXPECT_EQ(StringProperty(raised, "Name"), c.name);
        EXPECT_EQ(StringProperty(raised, "Reason"), c.reason);
        EXPECT_EQ(host_.RefCount(raised.AsObject()), 1) << "the bridge gave its own reference back";
    }
}

TEST_F(ExceptionBridge, GuardLetsEverythingElsePassUnchanged) {
    id thrownObject = NewObject("NSObject");
    try {
        tkv::ToolkitGuard([&] { objc_exception_throw(thrownObject); });
        ADD_FAILURE() << "a thrown object that is not an NSException must leave the guard";
    } catch (id caught) {
        EXPECT_EQ(caught, thrownObject);
    }
    Send<void>(thrownObject, "release");

    EXPECT_THROW(tkv::ToolkitGuard([] { throw std::runtime_error("not a toolkit object"); }), std::runtime_error);
    EXPECT_EQ(host_.LiveObjects("NSExceptionTKV"), 0) << "nothing was raised in the host";
}

TEST_F(ExceptionBridge, RaisedExceptionLeavesEmptyAndNilPartsUnset) {
    struct {
        const char *what;
        id name;
        const char *reason;  // nil: none
        std::string message;
    } cases[] = {
        {"empty reason", ExceptionName("NSGenericException"), "", "A Cocoa NSGenericException was not handled: "},
        {"no reason", ExceptionName("NSGenericException"), nullptr,
         "A Cocoa NSGenericException was not handled: (null)"},
        {"no name", nil, "why", "A Cocoa (null) was not handled: why"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        id reason = c.reason ? NewString(c.reason) : nil;
        id exception = Send<id, id, id, id>(SendToClass("NSException", "alloc"), "initWithName:reason:userInfo:",
                                            c.name, reason, nil);
        host::Value raised = RunAsOperation([&] { tkv::RaiseToolkitException(exception); });
        ASSERT_FALSE(raised.IsNil());
        EXPECT_EQ(StringProperty(raised, "Message"), c.message);
        EXPECT_EQ(PropertyIsNil(raised, "Name"), c.name == nil);
        EXPECT_EQ(PropertyIsNil(raised, "Reason"), c.reason == nullptr || *c.reason == 0);
        Send<void>(exception, "release");
        if (reason) Send<void>(reason, "release");
    }
}

// An NSException whose own reason raises: what RaiseToolkitException throws leaves the operation.
id NewExceptionWhoseReasonRaises() {
    static Class subclass = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSException"), "TKVTestUnreadableException", 0);
        objc::AddMethod(made, "reason", +[](objc_object *, SEL) -> id {
            TKVRaiseException(ExceptionName("NSInternalInconsistencyException"), "no reason to give");
        });
        objc_registerClassPair(made);
        return made;
    }();
    return Send<id, id, id, id>(Send(reinterpret_cast<id>(subclass), "alloc"), "initWithName:reason:userInfo:",
                                ExceptionName("NSGenericException"), nil, nil);
}

TEST_F(ExceptionBridge, ExceptionThrownWhileRaisingPassesOnAndLeavesNoHostObject) {
    id unreadable = NewExceptionWhoseReasonRaises();
    id secondReason = nil;
    host::Value raised = RunAsOperation([&] {
        try {
            tkv::ToolkitGuard([&] { objc_exception_throw(unreadable); });
            ADD_FAILURE() << "the exception thrown while raising must leave the guard";
        } catch (id caught) {
            secondReason = Send(caught, "reason");
        }
    });
    EXPECT_EQ(TextOf(secondReason), "no reason to give");
    EXPECT_TRUE(raised.IsNil()) << "the host exception was never raised";
    EXPECT_EQ(host_.LiveObjects("NSExceptionTKV"), 0) << "the half-made NSExceptionTKV is given back";
    Send<void>(unreadable, "release");
}

TEST_F(ExceptionBridge, RaiseNamedExceptionRaisesTheClassWithAnASCIIMessageAndKeepsNoReference) {
    struct {
        const char *className;
        const char *message;
    } cases[] = {
        {"NilObjectException", "The window has no Handle."},
        {"NilObjectException", nullptr},
        {"NSExceptionTKV", "by name"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.className) + (c.message ? " with a message" : " without a message"));
        int32_t objectsBefore = host_.LiveObjects();
        {
            host::Value raised = RunAsOperation([&] { tkv::RaiseNamedException(c.className, c.message); });
            ASSERT_FALSE(raised.IsNil());
            EXPECT_EQ(host_.ClassOf(raised.AsObject())->name, c.className);
            host::Value message = host_.Get(raised, "Message");
            if (c.message) {
                ASSERT_FALSE(message.IsNil());
                EXPECT_EQ(ContentsOf(message.AsString()).bytes, c.message);
                EXPECT_EQ(ContentsOf(message.AsString()).encoding, tkv::kEncodingASCII);
            } else {
                EXPECT_TRUE(message.IsNil());
            }
            EXPECT_EQ(host_.RefCount(raised.AsObject()), 1) << "only the handler holds the raised exception";
        }
        EXPECT_EQ(host_.LiveObjects(), objectsBefore) << "once handled, the exception is gone";
    }
}

TEST_F(ExceptionBridge, RaiseNamedExceptionOfAClassTheHostLacksRaisesNothing) {
    host::Value raised = RunAsOperation([] { tkv::RaiseNamedException("NoSuchException", "lost"); });
    EXPECT_TRUE(raised.IsNil());
    // The fixture also proves that no host entry point was handed the missing instance.
}

}  // namespace
}  // namespace plugin_core_test
