// tkvhost run --show as a script author runs it: the script's windows appear, drawn by their
// controls, where the script put them; the run stays until the last window is closed from the
// window manager, or Ctrl-C; without a display it says so and exits 2. The script's handlers
// hear what the user does to its windows through xdotool and the window manager.
#include "ScreenSupport.h"

#include <spawn.h>

#include <fstream>
#include <sstream>

extern char **environ;

namespace {

class ScreenShowCommandTest : public ScreenTest {
protected:
    // Starts tkvhost run --show on `script` (written to a file of the test's own), with DISPLAY
    // as the test set it (or unset with `noDisplay`); standard output and error go to files.
    pid_t Start(const std::string &script, bool noDisplay = false) {
        std::string base = ::testing::TempDir() + "show_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        scriptPath_ = base + ".rbs";
        outPath_ = base + ".out";
        std::ofstream(scriptPath_) << script;
        if (noDisplay) unsetenv("DISPLAY");
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        const char *argv[] = {TKV_TKVHOST_PATH, "run", "--show", "--check-leaks", scriptPath_.c_str(), nullptr};
        pid_t pid = -1;
        posix_spawn(&pid, TKV_TKVHOST_PATH, &files, nullptr, const_cast<char **>(argv), environ);
        posix_spawn_file_actions_destroy(&files);
        return pid;
    }
    // The exit status, once it has exited (within `seconds`; -1 if it does not).
    int Wait(pid_t pid, int seconds = 10) {
        for (int i = 0; i < seconds * 100; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    std::string Output() {
        std::ifstream in(outPath_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Whether the run's output comes to hold `text` within `seconds`.
    bool OutputComesToShow(const std::string &text, int seconds = 10) {
        for (int i = 0; i < seconds * 100; ++i) {
            if (Output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The X window titled `title` once it is viewable (0 if it does not appear in ten seconds).
    Window Appearing(const std::string &title) {
        for (int i = 0; i < 1000; ++i) {
            Window w = XWindowTitled(title);
            if (w && GeometryOf(w).viewable) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    void Close(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)XInternAtom(x_, "WM_DELETE_WINDOW", False);
        XSendEvent(x_, w, False, NoEventMask, &e);
        XFlush(x_);
    }

    std::string scriptPath_, outPath_;
};

// A host Window with its content at (100, 120) from the screen's top left, 300 by 200, and a red
// Rectangle at (20, 30) in it, 100 by 50; moved right by the script after it is shown.
const char *kScript =
    "Dim w As New Window(100, 120, 300, 200, \"show command\")\n"
    "Dim r As New Rectangle(w, 20, 30, 100, 50)\n"
    "r.FillColor = &hFF0000\n"
    "Dim t As NSWindowTKV = w.NSWindowTKV\n"
    "t.Show\n"
    "t.Left = t.Left + 200\n"
    "Print \"shown at \" + Str(t.Left)\n";

TEST_F(ScreenShowCommandTest, TheScriptsWindowShowsItsControlsAndStaysUntilItIsClosed) {
    pid_t pid = Start(kScript);
    ASSERT_GT(pid, 0);
    Window x = Appearing("show command");
    ASSERT_NE(x, 0u) << Output();
    Geometry g = GeometryOf(x);
    EXPECT_EQ(g.x, 300) << "moved by the script from 100 to 300";
    EXPECT_EQ(g.y, 120 - (int)TKV_TITLE_BAR_HEIGHT) << "the title bar above the content";
    EXPECT_EQ(g.width, 300);
    EXPECT_EQ(g.height, 200 + (int)TKV_TITLE_BAR_HEIGHT);
    unsigned long inside = 0;
    for (int i = 0; i < 200 && inside != 0xFF0000; ++i) {  // the first display pass may still be on its way
        inside = PixelAt(300 + 20 + 50, 120 + 30 + 25);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(inside, 0xFF0000ul) << "the Rectangle's fill colour";
    EXPECT_NE(PixelAt(300 + 20 + 150, 120 + 30 + 25), 0xFF0000ul) << "beside the Rectangle";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the run ended while its window was open";
    Close(x);
    EXPECT_EQ(Wait(pid), 0) << Output();
    EXPECT_EQ(Output(), "shown at 300\n") << "and --check-leaks found nothing alive";
}

TEST_F(ScreenShowCommandTest, AControlThatChangesItsLookIsDrawnAgain) {
    pid_t pid = Start("Dim w As New Window(100, 120, 300, 200, \"changing\")\n"
                      "Dim r As New Rectangle(w, 20, 30, 100, 50)\n"
                      "r.FillColor = &hFF0000\n"
                      "w.NSWindowTKV.Show\n"
                      "DoEvents\n"
                      "r.FillColor = &h0000FF\n"
                      "Print \"now blue\"\n");
    ASSERT_GT(pid, 0);
    Window x = Appearing("changing");
    ASSERT_NE(x, 0u) << Output();
    unsigned long inside = 0;
    for (int i = 0; i < 200 && inside != 0x0000FF; ++i) {
        inside = PixelAt(100 + 20 + 50, 120 + 30 + 25);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(inside, 0x0000FFul) << "drawn red first, then blue";
    Close(x);
    EXPECT_EQ(Wait(pid), 0) << Output();
}

TEST_F(ScreenShowCommandTest, TenThousandWindowsOpenedAndClosedByAScriptLeaveNothing) {
    pid_t pid = Start("For i As Integer = 1 To 10000\n"
                      "  Dim w As New NSWindowTKV(100 + i Mod 40, 100, 200, 100, 15, 2, False)\n"
                      "  w.Show\n"
                      "  DoEvents\n"
                      "  w.Close\n"
                      "Next\n"
                      "DoEvents\n"
                      "Print Str(ToolkitObjectCount(\"NSWindow\")) + \" \" + Str(ToolkitObjectCount(\"NSView\")) + \" \" + Str(WrapperMapCount)\n");
    int status = Wait(pid, 120);
    EXPECT_EQ(status, 0) << Output();
    EXPECT_EQ(Output(), "0 0 0\n") << "toolkit windows, views and wrappers alive; --check-leaks found nothing";
    size_t mirrors = 0;
    for (Window w : Stack()) mirrors += Property(w, "WM_CLASS").rfind("tkvhost", 0) == 0;
    EXPECT_EQ(mirrors, 0u);
}

// A script whose handlers hear the user: the Rectangle's MouseDown with control-relative points
// and the live event, a move of the window from inside a handler, a TextField's TextChange for
// typed keys, Activate and Deactivate as the focus goes between windows, and Close from the
// window manager.
const char *kHandlersScript =
    "Function BoxDown(r As Rectangle, x As Integer, y As Integer) As Boolean\n"
    "  Dim e As NSEventTKV = r.Window.NSWindowTKV.currentEvent\n"
    "  Dim p As NSPointTKV = e.locationInWindow\n"
    "  Print \"down \" + Str(x) + \" \" + Str(y) + \" type \" + Str(e.type) + \" clicks \" + Str(e.clickCount) + _\n"
    "        \" at \" + Str(p.x) + \" \" + Str(p.y)\n"
    "  If x > 90 Then r.Window.NSWindowTKV.Left = r.Window.NSWindowTKV.Left + 50\n"
    "  Return True\n"
    "End Function\n"
    "Sub Changed(f As TextField)\n"
    "  Print \"text \" + f.Text\n"
    "End Sub\n"
    "Sub Activated(w As Window)\n"
    "  Print \"activate \" + w.NSWindowTKV.title\n"
    "End Sub\n"
    "Sub Deactivated(w As Window)\n"
    "  Print \"deactivate \" + w.NSWindowTKV.title\n"
    "End Sub\n"
    "Sub Closing(w As Window)\n"
    "  Print \"close \" + w.NSWindowTKV.title\n"
    "End Sub\n"
    "Dim w As New Window(100, 120, 300, 200, \"handlers\")\n"
    "Dim r As New Rectangle(w, 20, 30, 100, 50)\n"
    "r.FillColor = &hFF0000\n"
    "Dim f As New TextField(w, 20, 120, 200, 24)\n"
    "AddHandler r.MouseDown, AddressOf BoxDown\n"
    "AddHandler f.TextChange, AddressOf Changed\n"
    "AddHandler w.Activate, AddressOf Activated\n"
    "AddHandler w.Deactivate, AddressOf Deactivated\n"
    "AddHandler w.Close, AddressOf Closing\n"
    "Dim other As New Window(600, 120, 200, 100, \"other\")\n"
    "AddHandler other.Activate, AddressOf Activated\n"
    "AddHandler other.Deactivate, AddressOf Deactivated\n"
    "AddHandler other.Close, AddressOf Closing\n"
    "other.NSWindowTKV.Show\n"
    "w.NSWindowTKV.Show\n"
    "Print \"ready\"\n";

TEST_F(ScreenShowCommandTest, AScriptsHandlersHearTheUsersClicksTypingFocusAndClose) {
    REQUIRE_XDOTOOL();
    pid_t pid = Start(kHandlersScript);
    ASSERT_GT(pid, 0);
    Window x = Appearing("handlers");
    ASSERT_NE(x, 0u) << Output();
    ASSERT_TRUE(OutputComesToShow("ready\n")) << Output();
    // The content's top left is at (100, 120) on the screen; the Rectangle at (20, 30) in it, and
    // the window's own coordinates count y up from the bottom of the 200-high content.
    struct Case { int x, y; const char *printed; } clicks[] = {
        {15, 7, "down 15 7 type 1 clicks 1 at 35 163\n"},
        {0, 0, "down 0 0 type 1 clicks 1 at 20 170\n"},
        {60, 45, "down 60 45 type 1 clicks 1 at 80 125\n"},
    };
    for (const Case &c : clicks) {
        SCOPED_TRACE(c.printed);
        ASSERT_EQ(Xdotool("mousemove --sync " + std::to_string(100 + 20 + c.x) + " " +
                          std::to_string(120 + 30 + c.y) + " click 1 sleep 0.6"), 0);
        EXPECT_TRUE(OutputComesToShow(c.printed)) << Output();
    }
    // A click beyond x = 90 moves the window 50 to the right from inside the handler.
    ASSERT_EQ(Xdotool("mousemove --sync " + std::to_string(100 + 20 + 95) + " " + std::to_string(120 + 30 + 10) +
                      " click 1"), 0);
    ASSERT_TRUE(OutputComesToShow("down 95 10 ")) << Output();
    bool moved = false;
    for (int i = 0; i < 200 && !moved; ++i) {
        moved = GeometryOf(x).x == 150;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(moved) << "the X window is at x = " << GeometryOf(x).x;
    // A click in the field makes it the first responder; typed keys change its Text.
    ASSERT_EQ(Xdotool("mousemove --sync " + std::to_string(150 + 20 + 10) + " " + std::to_string(120 + 120 + 12) +
                      " click 1 type --delay 30 'hi'"), 0);
    EXPECT_TRUE(OutputComesToShow("text h\ntext hi\n")) << Output();
    // The focus going to the other X window makes it key; coming back makes ours key again.
    XSetInputFocus(x_, XWindowTitled("other"), RevertToParent, CurrentTime);
    XSync(x_, False);
    EXPECT_TRUE(OutputComesToShow("deactivate handlers\nactivate other\n")) << Output();
    XSetInputFocus(x_, x, RevertToParent, CurrentTime);
    XSync(x_, False);
    EXPECT_TRUE(OutputComesToShow("deactivate other\nactivate handlers\n")) << Output();
    // The window manager's close closes the toolkit window and raises Close; the run goes on
    // while the other window is open.
    Close(x);
    EXPECT_TRUE(OutputComesToShow("close handlers\n")) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the run ended while a window was open";
    Close(XWindowTitled("other"));
    EXPECT_EQ(Wait(pid), 0) << Output();
    EXPECT_NE(Output().find("close other\n"), std::string::npos) << Output();
}

// Host Windows with a Rectangle each and handlers bound, shown through a wrapper made with the
// NSWindowTKV constructor, which gives back all it takes. (The Window's NSWindowTKV accessor
// keeps one reference to the toolkit window per call by design, so it is not used here.)
TEST_F(ScreenShowCommandTest, TenThousandWindowsWithHandlersBoundOpenedAndClosedLeaveNothing) {
    pid_t pid = Start("Sub Closing(w As Window)\n"
                      "  Print w.Title\n"
                      "End Sub\n"
                      "Function Down(r As Rectangle, x As Integer, y As Integer) As Boolean\n"
                      "  Return True\n"
                      "End Function\n"
                      "For i As Integer = 1 To 10000\n"
                      "  Dim w As New Window(100 + i Mod 40, 100, 200, 100, \"churn\")\n"
                      "  Dim r As New Rectangle(w, 10, 10, 50, 20)\n"
                      "  AddHandler w.Close, AddressOf Closing\n"
                      "  AddHandler r.MouseDown, AddressOf Down\n"
                      "  Dim t As New NSWindowTKV(w)\n"
                      "  t.Show\n"
                      "  DoEvents\n"
                      "  w.Close\n"
                      "Next\n"
                      "DoEvents\n"
                      "Print Str(ToolkitObjectCount(\"NSWindow\")) + \" \" + Str(ToolkitObjectCount(\"NSView\")) + \" \" + Str(WrapperMapCount)\n");
    int status = Wait(pid, 240);
    std::string out = Output();
    EXPECT_EQ(status, 0) << out.substr(out.size() < 2000 ? 0 : out.size() - 2000);
    size_t closes = 0;
    for (size_t at = out.find("churn\n"); at != std::string::npos; at = out.find("churn\n", at + 1)) ++closes;
    EXPECT_EQ(closes, 10000u) << "each window's Close raised once";
    EXPECT_EQ(out.substr(out.size() < 12 ? 0 : out.size() - 12), "churn\n0 0 0\n")
        << "toolkit windows, views and wrappers alive; --check-leaks found nothing";
    size_t mirrors = 0;
    for (Window w : Stack()) mirrors += Property(w, "WM_CLASS").rfind("tkvhost", 0) == 0;
    EXPECT_EQ(mirrors, 0u);
}

TEST_F(ScreenShowCommandTest, CtrlCEndsTheRunWithStatus130) {
    pid_t pid = Start(kScript);
    ASSERT_GT(pid, 0);
    ASSERT_NE(Appearing("show command"), 0u) << Output();
    kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 130) << Output();
}

TEST_F(ScreenShowCommandTest, AScriptWithoutWindowsEndsAtItsLastStatement) {
    pid_t pid = Start("Print \"no windows\"\n");
    EXPECT_EQ(Wait(pid), 0);
    EXPECT_EQ(Output(), "no windows\n");
}

TEST_F(ScreenShowCommandTest, WithoutADisplayItSaysSoInOneLineAndExits2) {
    pid_t pid = Start(kScript, true);
    EXPECT_EQ(Wait(pid), 2);
    EXPECT_EQ(Output(), "tkvhost run --show: no display to show windows on: DISPLAY is not set\n")
        << "and the script did not run";
}

}  // namespace
