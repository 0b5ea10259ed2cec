// The real program under a datagram flood on loopback: 20,000 or 100,000 datagrams a second for
// 10 s from 1,000 addresses, half control datagrams and half random audio, while one real phone
// asks for the delay every 20 ms. Reports the share of its queries answered within 1 s during
// the flood, the longest answer in the 3 s after it, the growth of resident memory, and how long
// SIGTERM takes to end the program in the middle of a flood. Targets: every query answered
// within 100 ms once the flood ends, at 20,000 a second at least 90 % answered during it,
// memory growth under 20 MB, and the end within 2 s of SIGTERM. BM_FloodWithSync runs the same
// with every device-sync feature on, so that each sender also meets the sync engine.
//
// The program binds port 8765 and the flood goes to loopback, where another Quillon may listen:
// the benchmark runs in a network namespace of its own, made here when it is not in one (as
// root), and skips otherwise. The program gets no sound server and no D-Bus, so it advertises
// nothing.

#include <benchmark/benchmark.h>

#include "../tests/support/datagram_flood.h"
#include "../tests/support/delay_probe.h"
#include "../tests/support/eventually.h"
#include "../tests/support/program_process.h"
#include "../tests/support/temp_folder.h"
#include "support/own_network.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using quillon::test::DatagramFlood;
using quillon::test::DelayProbe;
using quillon::test::ProgramProcess;
using quillon::test::TempFolder;
using quillon::bench::ownNetwork;

constexpr auto kFlood = 10s;
constexpr auto kAfter = 3s;
// A phone asks at its own pace: nothing limits how often one sender's delay queries are answered.
constexpr auto kProbeInterval = 20ms;
constexpr auto kAnswered = 1s; // a query answered later than this counts as lost

// Datagrams the kernel dropped for full receive buffers in this namespace so far.
long long receiveBufferErrors()
{
    std::ifstream snmp("/proc/net/snmp");
    std::string names;
    std::string values;
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
        if (names.rfind("Udp:", 0) != 0)
            continue;
        std::istringstream nameFields(names);
        std::istringstream valueFields(values);
        std::string name;
        std::string value;
        while (nameFields >> name && valueFields >> value)
            if (name == "RcvbufErrors")
                return std::stoll(value);
    }
    return 0;
}

double milliseconds(DelayProbe::Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void flood(benchmark::State& state, bool sync)
{
    if (!ownNetwork()) {
        state.SkipWithError("needs a network namespace of its own: run as root or inside unshare -rn");
        return;
    }
    const int rate = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TempFolder home;
        if (sync) {
            std::filesystem::create_directories(home.path() / "config" / "quillon");
            std::ofstream(home.path() / "config" / "quillon" / "settings.json") << R"({ "eco_flags": "all" })";
        }
        // No sound server and no bus: the intake needs neither, and nothing leaves the machine.
        const std::string nowhere = "unix:path=" + (home.path() / "nowhere").string();
        ProgramProcess program(ProgramProcess::built(), home.path(),
                               { "DBUS_SESSION_BUS_ADDRESS=" + nowhere, "DBUS_SYSTEM_BUS_ADDRESS=" + nowhere,
                                 "PULSE_SERVER=" + nowhere });
        DelayProbe probe("127.0.0.2", "127.0.0.1", kProbeInterval);
        if (!program.started() || !quillon::test::eventually([&] { return probe.answered(); }, 20s)) {
            state.SkipWithError("the program did not start or did not answer");
            return;
        }
        std::this_thread::sleep_for(1s); // settled
        const long before = program.residentKb().value_or(0);
        long most = before;
        const long long dropsBefore = receiveBufferErrors();

        const auto floodStart = DelayProbe::Clock::now();
        int64_t sent = 0;
        {
            DatagramFlood flood("127.0.0.1", rate);
            while (DelayProbe::Clock::now() - floodStart < kFlood) {
                std::this_thread::sleep_for(100ms);
                most = std::max(most, program.residentKb().value_or(0));
            }
            sent = flood.sent();
        }
        const auto floodEnd = DelayProbe::Clock::now();
        while (DelayProbe::Clock::now() - floodEnd < kAfter + kAnswered) {
            std::this_thread::sleep_for(100ms);
            most = std::max(most, program.residentKb().value_or(0));
        }
        const long long drops = receiveBufferErrors() - dropsBefore;

        // SIGTERM in the middle of a flood.
        std::optional<int> status;
        DelayProbe::Clock::duration quit {};
        {
            DatagramFlood flood("127.0.0.1", rate);
            std::this_thread::sleep_for(1s);
            const auto signalled = DelayProbe::Clock::now();
            status = program.endWith(SIGTERM, 30s);
            quit = DelayProbe::Clock::now() - signalled;
        }

        const auto during = probe.queries(floodStart, floodEnd);
        const auto after = probe.queries(floodEnd, floodEnd + kAfter);
        double longestAfter = 0;
        int unansweredAfter = 0;
        for (const auto& query : after) {
            if (query.took)
                longestAfter = std::max(longestAfter, milliseconds(*query.took));
            else
                ++unansweredAfter;
        }
        state.SetIterationTime(std::chrono::duration<double>(floodEnd - floodStart).count());
        state.counters["sent_per_s"] = static_cast<double>(sent) / std::chrono::duration<double>(floodEnd - floodStart).count();
        state.counters["kernel_drops"] = static_cast<double>(drops);
        state.counters["answered_during_pct"] = DelayProbe::answeredPercent(during, kAnswered);
        state.counters["longest_after_ms"] = longestAfter;
        state.counters["unanswered_after"] = unansweredAfter;
        state.counters["rss_growth_mb"] = static_cast<double>(most - before) / 1024.0;
        state.counters["quit_ms"] = status ? milliseconds(quit) : -1;
        state.counters["exit_ok"] = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
        if (sync) {
            // The sync participant stores the desktop's id when it starts: proof that it ran.
            std::ifstream settings(home.path() / "config" / "quillon" / "settings.json");
            const std::string text { std::istreambuf_iterator<char>(settings), std::istreambuf_iterator<char>() };
            if (text.find("eco_device_id") == std::string::npos)
                state.SkipWithError("the sync layer did not start");
        }
    }
}
void BM_Flood(benchmark::State& state)
{
    flood(state, false);
}
BENCHMARK(BM_Flood)->Arg(20'000)->Arg(100'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_FloodWithSync(benchmark::State& state)
{
    flood(state, true);
}
BENCHMARK(BM_FloodWithSync)->Arg(100'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
