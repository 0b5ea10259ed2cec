// The real program on a real X server, started twice by the same user: the second start hands
// over to the first, whose main window comes forward; and on a display that cannot be opened.
#include "support/eventually.h"
#include "support/loopback_phone.h"
#include "support/program_process.h"
#include "support/temp_folder.h"
#include "support/test_services.h"
#include "support/program_window.h" // after gtest, which Xlib's macros break

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quillon::ControlType;
using quillon::test::LoopbackPhone;
using quillon::test::ProgramProcess;
using quillon::test::programWindow;
using quillon::test::viewableStack;
using quillon::test::TempFolder;

constexpr auto kLimit = 90s;

using DisplayPtr = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

// Whether the program's window shows and is above `other` (true) or below it (false); none while
// either does not show.
std::optional<bool> programAbove(Display* display, Window other)
{
    const std::optional<Window> program = programWindow(display);
    const std::vector<Window> stack = viewableStack(display);
    const auto otherAt = std::find(stack.begin(), stack.end(), other);
    if (!program || otherAt == stack.end())
        return std::nullopt;
    return std::find(stack.begin(), stack.end(), *program) > otherAt;
}

TEST(GuiRun, ASecondStartRaisesTheFirstsMainWindowAndEnds)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_PULSE", "PulseAudio");
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_SESSION_BUS", "The private session bus");
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_DISPLAY", "Xvfb");
    ASSERT_TRUE(std::filesystem::exists(ProgramProcess::built())) << ProgramProcess::built() << " is not built";
    const std::string name = quillon::test::serviceEnv("QUILLON_TEST_DISPLAY");
    DisplayPtr display(XOpenDisplay(name.c_str()), XCloseDisplay);
    ASSERT_NE(display, nullptr) << "cannot open display " << name;

    TempFolder home;
    ProgramProcess first(ProgramProcess::built(), home.path(), { "DISPLAY=" + name });
    ASSERT_TRUE(first.started());
    LoopbackPhone phone("127.0.0.1");
    ASSERT_TRUE(phone.ask(ControlType::delayQuery, "x", ControlType::delayAnswer, kLimit).has_value());
    ASSERT_TRUE(quillon::test::eventually([&] { return programWindow(display.get()).has_value(); }, kLimit))
        << "no main window on " << name;

    // Another window over it, as when the user went on working elsewhere.
    const Window cover = XCreateSimpleWindow(display.get(), DefaultRootWindow(display.get()), 0, 0, 1280, 1024, 0, 0, 0);
    XMapRaised(display.get(), cover);
    XSync(display.get(), False);
    ASSERT_TRUE(quillon::test::eventually([&] {
        XRaiseWindow(display.get(), cover); // over a main window that was still settling too
        XSync(display.get(), False);
        return programAbove(display.get(), cover) == false;
    }, kLimit));

    ProgramProcess second(ProgramProcess::built(), home.path(), { "DISPLAY=" + name });
    ASSERT_TRUE(second.started());
    const auto status = second.waitForEnd(kLimit);
    ASSERT_TRUE(status.has_value()) << "the second start still runs";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(second.errors(), "Quillon is already running for this user: this start hands over to it and ends.\n");
    EXPECT_TRUE(quillon::test::eventually([&] { return programAbove(display.get(), cover) == true; }, kLimit))
        << "the first's main window stayed under the other window";

    XDestroyWindow(display.get(), cover);
    XSync(display.get(), False);
    const auto end = first.endWith(SIGTERM, kLimit);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(WIFEXITED(*end) && WEXITSTATUS(*end) == 0);
}

// A display number that no X server here answers on: neither its socket file nor its abstract
// socket exists (the one is shared between network namespaces, the other not).
int freeDisplayNumber()
{
    std::ifstream table("/proc/net/unix");
    const std::string sockets(std::istreambuf_iterator<char>(table), {});
    for (int number = 59;; ++number) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        if (!std::filesystem::exists(path) && !std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")
            && sockets.find("@" + path + "\n") == std::string::npos)
            return number;
    }
}

// Where Qt would abort with its advice to reinstall, the program names the display and the way
// to run headless, and ends with an error status.
TEST(GuiRun, ADisplayThatCannotBeOpenedIsNamedWithTheWayToRunHeadless)
{
    ASSERT_TRUE(std::filesystem::exists(ProgramProcess::built())) << ProgramProcess::built() << " is not built";
    const std::string display = ":" + std::to_string(freeDisplayNumber());
    const std::string headless = ". To run headless, with no window, start it with DISPLAY, WAYLAND_DISPLAY and "
                                 "QT_QPA_PLATFORM unset: env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
        + ProgramProcess::built().string() + "\n";
    struct Case {
        std::vector<std::string> environment;
        std::string said;
    };
    const Case cases[] = {
        { { "DISPLAY=" + display }, "Quillon cannot open the display " + display + headless },
        { { "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb" }, "Quillon cannot open the display " + display + headless },
        { { "QT_QPA_PLATFORM=xcb" }, "Quillon cannot open an X display (DISPLAY is not set)" + headless },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.back());
        TempFolder home;
        ProgramProcess program(ProgramProcess::built(), home.path(), c.environment);
        ASSERT_TRUE(program.started());
        const auto status = program.waitForEnd(kLimit);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        EXPECT_EQ(program.errors(), c.said);
    }
}

} // namespace
