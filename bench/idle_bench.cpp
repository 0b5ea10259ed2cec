// The real program at rest on a real X server: its CPU time (all threads) over windows of 5 s,
// in four states of the main window: the empty phones page (no phone found yet, its symbol
// pulsing), one phone listed, one phone listed with every device-sync feature on, and the
// window minimised. Each window is measured beside its floor over the same seconds: the same
// program started without a display, bound to nothing but its port (the app's own idle, and
// the share of what the machine's other load adds). Reports mean and p99 over the windows in %
// of one core. Targets: at most 0.5 % on the empty page, at most 0.05 % with a phone listed
// (sync on or off), and nearly nothing minimised.
//
// It starts its own services with scripts/services.sh (Xvfb, Avahi in a namespace of its own,
// the sound server, a session bus), publishes the phone on that Avahi, and runs in a network
// namespace of its own: as root, like the services; it skips otherwise.

#include <benchmark/benchmark.h>

#include "../tests/support/eventually.h"
#include "../tests/support/program_process.h"
#include "../tests/support/temp_folder.h"
#include "support/private_services.h"
#include "support/process_cpu.h"

#include "../tests/support/program_window.h" // after the rest: Xlib's macros break C++ headers

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quillon::bench::mean;
using quillon::bench::p99;
using quillon::bench::percent;
using quillon::bench::PrivateServices;
using quillon::bench::spentNs;
using quillon::bench::threadTimes;
using quillon::test::ProgramProcess;
using quillon::test::TempFolder;

constexpr auto kSettle = 5s; // the window drawn, the phone resolved, start-up work done
constexpr auto kWindow = 5s;
constexpr int kWindows = 8;

// A child process with arguments, killed at the end.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
    {
        std::vector<char*> argv;
        std::vector<std::string> args = arguments;
        for (auto& argument : args)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            env.push_back(*entry);
        std::vector<char*> envp;
        for (auto& assignment : env)
            envp.push_back(assignment.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
    }
    ~Child()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

private:
    pid_t m_pid = -1;
};

void writeSettings(const std::filesystem::path& home, bool sync)
{
    std::filesystem::create_directories(home / "config" / "quillon");
    std::ofstream(home / "config" / "quillon" / "settings.json") << (sync ? R"({ "eco_flags": "all" })" : "{}");
}

struct Scenario {
    bool phone = false;
    bool sync = false;
    bool minimised = false;
};

void idle(benchmark::State& state, Scenario scenario)
{
    PrivateServices& services = PrivateServices::get();
    if (!services.ready()) {
        state.SkipWithError("needs root for a network namespace and Xvfb and Avahi from scripts/services.sh");
        return;
    }
    const std::string display = services.display();
    using DisplayPtr = std::unique_ptr<Display, decltype(&XCloseDisplay)>;
    DisplayPtr x(XOpenDisplay(display.c_str()), XCloseDisplay);
    if (!x) {
        state.SkipWithError("cannot open the display");
        return;
    }
    for (auto _ : state) {
        std::optional<Child> phone;
        if (scenario.phone)
            phone.emplace(std::vector<std::string> { "avahi-publish", "-s", "Ann's phone", "_tessaline._udp", "8765",
                                                     "name=Ann", "platform=android" },
                          services.programEnvironment());
        TempFolder home;
        TempFolder floorHome;
        writeSettings(home.path(), scenario.sync);
        writeSettings(floorHome.path(), scenario.sync);
        std::vector<std::string> environment = services.programEnvironment();
        environment.push_back("DISPLAY=" + display);
        ProgramProcess program(ProgramProcess::built(), home.path(), environment);
        // Nothing to find and nobody to tell: the floor's settings and threads, no window.
        const std::string nowhere = "unix:path=" + (floorHome.path() / "nowhere").string();
        ProgramProcess floor(ProgramProcess::built(), floorHome.path(),
                             { "DBUS_SESSION_BUS_ADDRESS=" + nowhere, "DBUS_SYSTEM_BUS_ADDRESS=" + nowhere,
                               "PULSE_SERVER=" + nowhere });
        if (!program.started() || !floor.started()
            || !quillon::test::eventually([&] { return quillon::test::programWindow(x.get()).has_value(); }, 30s)) {
            state.SkipWithError("the program did not start or showed no window");
            return;
        }
        if (scenario.minimised)
            quillon::test::setMinimised(x.get(), *quillon::test::programWindow(x.get()), true);
        std::this_thread::sleep_for(kSettle);

        std::vector<double> cpu;
        std::vector<double> floorCpu;
        for (int i = 0; i < kWindows; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const auto programStart = threadTimes(program.pid());
            const auto floorStart = threadTimes(floor.pid());
            std::this_thread::sleep_for(kWindow);
            const auto took = std::chrono::steady_clock::now() - start;
            cpu.push_back(percent(spentNs(programStart, threadTimes(program.pid())), took));
            floorCpu.push_back(percent(spentNs(floorStart, threadTimes(floor.pid())), took));
        }
        state.SetIterationTime(std::chrono::duration<double>(kWindow * kWindows).count());
        state.counters["cpu_pct"] = mean(cpu);
        state.counters["cpu_pct_p99"] = p99(cpu);
        state.counters["floor_pct"] = mean(floorCpu);
        state.counters["floor_pct_p99"] = p99(floorCpu);
        state.counters["windows"] = kWindows;
    }
}

void BM_IdleEmptyPage(benchmark::State& state)
{
    idle(state, {});
}
BENCHMARK(BM_IdleEmptyPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_IdleOnePhone(benchmark::State& state)
{
    idle(state, { .phone = true });
}
BENCHMARK(BM_IdleOnePhone)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_IdleOnePhoneWithSync(benchmark::State& state)
{
    idle(state, { .phone = true, .sync = true });
}
BENCHMARK(BM_IdleOnePhoneWithSync)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_IdleMinimised(benchmark::State& state)
{
    idle(state, { .minimised = true });
}
BENCHMARK(BM_IdleMinimised)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
