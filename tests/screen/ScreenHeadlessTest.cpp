// Without a display the screen stays off and says why in one line naming DISPLAY; a run that
// never turns it on never loads the display backend.
#include "ScreenSupport.h"

#include <fstream>

namespace {

bool BackendLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libTKVScreen.so") != std::string::npos) return true;
    return false;
}

class ScreenHeadlessTest : public AppKitTest {};

TEST_F(ScreenHeadlessTest, AHeadlessRunNeverLoadsTheBackend) {
    id w = NewWindow(NSMakeRect(100, 100, 200, 100));
    Msg(w, "makeKeyAndOrderFront:", (id)nil);
    Msg(w, "display");
    EXPECT_EQ(TKVScreenTurn(0), 0ul);
    EXPECT_EQ(TKVScreenRunUntilLastWindowCloses(), 0) << "with the screen off there is no loop to run";
    EXPECT_FALSE(TKVScreenIsOn());
    EXPECT_FALSE(BackendLoaded());
    Msg(w, "release");
}

TEST_F(ScreenHeadlessTest, NoDisplayIsOneLineNamingDISPLAY) {
    struct Case {
        const char *display;  // nullptr: unset
        const char *says;
    } cases[] = {
        {nullptr, "DISPLAY is not set"},
        {"", "DISPLAY is not set"},
        {":64999", "cannot open the display \":64999\" that DISPLAY names"},
        {"no-such-host.invalid:3", "that DISPLAY names"},
    };
    for (const Case &c : cases) {
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        char message[256] = "";
        EXPECT_FALSE(TKVScreenOpen(message, sizeof message)) << (c.display ? c.display : "(unset)");
        std::string text = message;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << "one line: " << text;
        EXPECT_FALSE(TKVScreenIsOn());
    }
}

}  // namespace
