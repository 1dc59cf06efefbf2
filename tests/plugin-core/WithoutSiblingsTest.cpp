// The unit route with no sibling bundle loaded: no geometry, wrapper or NSExceptionTKV class
// exists, so results are nil and a caught toolkit exception takes the fatal path.
#include "BridgeFixture.h"

#include "bridge/Geometry.h"
#include "bridge/WrapperFactory.h"
#include "core/ExceptionBridge.h"

#include <cstring>

namespace plugin_core_test {
namespace {

class WithoutSiblings : public BridgeTest {
  protected:
    static void SetUpTestSuite() { PrepareUnitProcess(nullptr); }
};

TEST_F(WithoutSiblings, GeometryAndWrapperResultsAreNilAndNothingIsRetained) {
    ASSERT_EQ(host_.FindClass("NSRectTKV"), nullptr) << "no sibling bundle may be loaded here";
    EXPECT_EQ(tkv::NewRectObject(1, 2, 3, 4), nullptr);
    EXPECT_EQ(tkv::NewSizeObject(3, 4), nullptr);
    EXPECT_EQ(tkv::NewPointObject(1, 2), nullptr);

    id image = NewObject("NSObject");
    EXPECT_EQ(tkv::WrapKnown(image, "NSImageTKV"), nullptr);
    EXPECT_EQ(TKVRetainCount(image), 1u) << "the object is not retained for a wrapper that was never made";
    EXPECT_EQ(MappedWrapper(image), nullptr);
    Send<void>(image, "release");
}

using WithoutSiblingsDeathTest = WithoutSiblings;

TEST_F(WithoutSiblingsDeathTest, CaughtToolkitExceptionWithoutNSExceptionTKVEndsTheApplicationWithTheMessage) {
    struct {
        const char *name;
        const char *reason;
    } cases[] = {
        {"NSInternalInconsistencyException", "retain refused"},
        {"NSGenericException", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = FatalMessage(c.name, c.reason);
        // The line on standard error, then the same text in a message box, then the end.
        const std::string expected = "(^|\n)" + EscapedForRegex(message + "\n[message box] " + message + "\n[ExitToShell]\n") + "$";
        auto guardCatchingAnException = [&] {
            ReportMessageBoxesAndExitOnStderr();
            NextRaise() = {c.name, c.reason};
            id raising = NewRaisingObject();
            RunAsOperation([&] { tkv::ToolkitGuard([&] { Send(raising, "retain"); }); });
            std::fprintf(stderr, "[still running]\n");
            std::_Exit(1);
        };
        EXPECT_EXIT(guardCatchingAnException(), ::testing::ExitedWithCode(0), expected);
    }
}

TEST_F(WithoutSiblingsDeathTest, FatalHandlerWithNilEndsTheApplicationWithoutAMessage) {
    auto fatalWithNil = [] {
        ReportMessageBoxesAndExitOnStderr();
        tkv::FatalToolkitException(nil);
    };
    EXPECT_EXIT(fatalWithNil(), ::testing::ExitedWithCode(0), "^\\[ExitToShell\\]\n$");
}

TEST_F(WithoutSiblingsDeathTest, FatalHandlerIsTheToolkitsUncaughtExceptionHandler) {
    ASSERT_NE(NSGetUncaughtExceptionHandler(), nullptr) << "installed at start-up";
    const std::string message = FatalMessage("NSRangeException", "index 3 beyond bounds");
    auto uncaughtException = [] { HandUncaughtRangeException("index 3 beyond bounds"); };
    EXPECT_EXIT(uncaughtException(), ::testing::ExitedWithCode(0),
        "(^|\n)" + EscapedForRegex(message + "\n[message box] " + message + "\n[ExitToShell]\n") + "$");
}

// An uncaught object that is not an NSException ends the application the same way: the fatal
// message, with its class for the name and its description for the reason, a message box and
// ExitToShell, rather than a message it does not answer.
TEST_F(WithoutSiblingsDeathTest, UncaughtObjectThatIsNotAnExceptionEndsTheApplicationTheSameWay) {
    auto uncaughtObject = [] {
        ReportMessageBoxesAndExitOnStderr();
        NSGetUncaughtExceptionHandler()(NewObject("NSObject"));
    };
    const std::string message = FatalMessage("NSObject", "<NSObject: 0xHEX>");
    std::string pattern = EscapedForRegex(message + "\n[message box] " + message + "\n[ExitToShell]\n");
    for (size_t at; (at = pattern.find("0xHEX")) != std::string::npos;) pattern.replace(at, 5, "0x[0-9a-f]+");
    EXPECT_EXIT(uncaughtObject(), ::testing::ExitedWithCode(0), "(^|\n)" + pattern + "$");
}

// The fatal message is made from the exception's name and then its reason, read in that order.
TEST_F(WithoutSiblingsDeathTest, FatalHandlerReadsTheNameBeforeTheReason) {
    auto fatalWithAnException = [] {
        TKVTraceSetSink(
            +[](const char *line, void *) {
                if (std::strstr(line, "-[NSException ")) std::fprintf(stderr, "[trace] %s\n", line);
            },
            nullptr);
        TKVSetExitToShellHook(+[] { std::fprintf(stderr, "[ExitToShell]\n"); });
        id exception = Send<id, id, id, id>(SendToClass("NSException", "alloc"), "initWithName:reason:userInfo:",
                                            ExceptionName("NSGenericException"), NewString("why"), nil);
        TKVTraceSetEnabled(YES);
        tkv::FatalToolkitException(exception);
    };
    EXPECT_EXIT(fatalWithAnException(), ::testing::ExitedWithCode(0),
                "^\\[trace\\] -\\[NSException name\\]\n\\[trace\\] -\\[NSException reason\\]\n[^[]*\\[ExitToShell\\]\n$");
}

}  // namespace
}  // namespace plugin_core_test
