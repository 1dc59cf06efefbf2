// Shared by the screen tests: a private X server (Xvfb on a display number it picks itself)
// for each test, the kit's screen turned on over it, and the test's own connection to look at
// what the display shows, find the X window of a toolkit window and drive input with xdotool as
// a user would. A test skips, saying why, only when Xvfb is not installed.
#pragma once

#include "../appkit/EventLoopSupport.h"

#include <TKVPlatform/Screen.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// The main screen's size, which the private server's screen matches.
constexpr int kScreenWidth = 1440, kScreenHeight = 900;

inline std::string FindProgram(const char *name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// An Xvfb of its own: started with -displayfd, so it takes a display number no other server
// uses and says which; stopped (and waited for) at the end, or when the test process dies.
class PrivateServer {
public:
    bool Start(std::string &why) {
        std::string xvfb = FindProgram("Xvfb");
        if (xvfb.empty()) {
            why = "Xvfb is not installed (./tkv setup installs the package xvfb for the tests)";
            return false;
        }
        int fds[2];
        if (pipe(fds) != 0) return (why = "no pipe for Xvfb's display number", false);
        pid_ = fork();
        if (pid_ == 0) {
            // A test that crashes takes its server with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            std::string fd = std::to_string(fds[1]);
            std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                  "-noreset", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return (why = "Xvfb did not start", false);
        display_ = ":" + number;
        return true;
    }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    const std::string &Name() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Each test: a server, DISPLAY naming it, the screen on, and a connection of the test's own.
class ScreenTest : public EventLoopTest {
protected:
    void SetUp() override {
        EventLoopTest::SetUp();
        std::string why;
        if (!server_.Start(why)) GTEST_SKIP() << why;
        setenv("DISPLAY", server_.Name().c_str(), 1);
        char message[256] = "";
        ASSERT_TRUE(TKVScreenOpen(message, sizeof message)) << message;
        x_ = XOpenDisplay(server_.Name().c_str());
        ASSERT_NE(x_, nullptr);
    }
    void TearDown() override {
        if (x_) XCloseDisplay(x_);
        x_ = nullptr;
        TKVScreenClose();
        server_.Stop();
        EventLoopTest::TearDown();
    }

    // Turns the loop until `done` answers true, for at most about two seconds.
    template <class Done> bool TurnUntil(Done done) {
        for (int i = 0; i < 200; ++i) {
            TKVScreenTurn(0.01);
            if (done()) return true;
        }
        return false;
    }
    void Settle() {
        XSync(x_, False);
        for (int i = 0; i < 5; ++i) TKVScreenTurn(0.01);
        XSync(x_, False);
    }

    // The top-level X window whose WM_NAME is `title` (0: none).
    Window XWindowTitled(const std::string &title) {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count);
        Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i)
            if (Property(children[i], "WM_NAME") == title) found = children[i];
        if (children) XFree(children);
        return found;
    }
    // The top-level windows, bottom to top.
    std::vector<Window> Stack() {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count);
        std::vector<Window> stack(children, children + count);
        if (children) XFree(children);
        return stack;
    }
    // A property's value: text for 8-bit items, the 32-bit items in decimal, separated by
    // commas; "" when there is none.
    std::string Property(Window w, const char *name) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        std::string value;
        if (XGetWindowProperty(x_, w, XInternAtom(x_, name, False), 0, 1024, False, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success && data) {
            if (format == 8) value.assign(reinterpret_cast<char *>(data), items);
            for (unsigned long i = 0; format == 32 && i < items; ++i)
                value += (i ? "," : "") + std::to_string(reinterpret_cast<unsigned long *>(data)[i]);
        }
        if (data) XFree(data);
        return value;
    }
    struct Geometry {
        int x, y, width, height;
        bool viewable;
    };
    Geometry GeometryOf(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(x_, w, &a);
        return {a.x, a.y, a.width, a.height, a.map_state == IsViewable};
    }
    // The colour the display shows at (x, y) of the screen, as 0xRRGGBB.
    unsigned long PixelAt(int x, int y) {
        XImage *image = XGetImage(x_, DefaultRootWindow(x_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFFul;
        unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }
    // xdotool with these arguments, on the test's server; answers its exit status.
    int Xdotool(const std::string &arguments) {
        static const std::string program = FindProgram("xdotool");
        if (program.empty()) return -1;
        std::string command = "DISPLAY=" + server_.Name() + " " + program + " " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str());
    }
    bool HaveXdotool() { return !FindProgram("xdotool").empty(); }

    Display *x_ = nullptr;

private:
    PrivateServer server_;
};

// xdotool comes with Xvfb in the tests' packages: missing, it is a failure, not a skip.
#define REQUIRE_XDOTOOL() ASSERT_TRUE(HaveXdotool()) << "xdotool is not installed (./tkv setup installs it)"
