// The real program on a real X server while 8 phones play on this desktop, as a user leaves it
// for an evening: its CPU time (all threads, and the main thread alone) with the main window on
// the Receive page, where the header's meter and the rows' levels move. Beside it over the same
// seconds runs a second copy of the program, fed the same phones, with its window on the Settings
// page, where nothing moves: the floor, which takes the same decoding, mixing and sound-server
// work and the same share of the machine's other load. Windows of 5 s after the phones play;
// mean and p99 over the windows in % of one core.
//
// The phones are plain sockets on 127.0.0.x that ask to play, are let in as trusted names, and
// send 10 ms Opus packets of a tone every 10 ms to both copies (the first holds port 8765, the
// second the port the system gave it). It starts its own services with scripts/services.sh in a
// network namespace of its own: as root, like the services; it skips otherwise.

#include <benchmark/benchmark.h>

#include "../tests/support/eventually.h"
#include "../tests/support/loopback_phone.h"
#include "../tests/support/opus_tone.h"
#include "../tests/support/program_process.h"
#include "../tests/support/temp_folder.h"
#include "support/private_services.h"
#include "support/process_cpu.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quillon::ControlType;
using quillon::bench::mean;
using quillon::bench::p99;
using quillon::bench::percent;
using quillon::bench::PrivateServices;
using quillon::bench::spentNs;
using quillon::bench::threadTimes;
using quillon::test::LoopbackPhone;
using quillon::test::ProgramProcess;
using quillon::test::TempFolder;

constexpr int kPhones = 8;
constexpr auto kSettle = 5s; // the windows drawn, every phone playing, start-up work done
constexpr auto kWindow = 5s;
constexpr int kWindows = 8;
constexpr const char* kReceiveTab = "1";
constexpr const char* kSettingsTab = "5";

std::string phoneName(int i)
{
    return "Phone " + std::to_string(i + 1);
}

// The UDP ports a process has bound on every address (0.0.0.0), from its sockets' inodes.
std::set<uint16_t> boundUdpPorts(pid_t pid)
{
    std::set<std::string> inodes;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (target.rfind("socket:[", 0) == 0)
            inodes.insert(target.substr(8, target.size() - 9));
    }
    std::set<uint16_t> ports;
    std::ifstream table("/proc/" + std::to_string(pid) + "/net/udp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (local.rfind("00000000:", 0) == 0 && inodes.count(inode))
            ports.insert(static_cast<uint16_t>(std::stoul(local.substr(9), nullptr, 16)));
    }
    return ports;
}

void writeSettings(const std::filesystem::path& home)
{
    std::filesystem::create_directories(home / "config" / "quillon");
    std::ofstream settings(home / "config" / "quillon" / "settings.json");
    settings << R"({ "rx.notify": false, "rx.trusted": [)";
    for (int i = 0; i < kPhones; ++i)
        settings << (i ? ", " : "") << '"' << phoneName(i) << '"';
    settings << "] }";
}

// One copy of the program with its window on `tab`.
struct Copy {
    Copy(const PrivateServices& services, const char* tab)
    {
        writeSettings(home.path());
        program.emplace(ProgramProcess::built(), home.path(), environment(services), std::vector<std::string> { "-tab", tab });
    }

    static std::vector<std::string> environment(const PrivateServices& services)
    {
        std::vector<std::string> environment = services.programEnvironment();
        environment.push_back("DISPLAY=" + services.display());
        return environment;
    }

    // The phones' port of it, once bound.
    std::optional<uint16_t> port() const
    {
        const std::set<uint16_t> ports = boundUdpPorts(program->pid());
        return ports.size() == 1 ? std::optional(*ports.begin()) : std::nullopt;
    }

    TempFolder home;
    std::optional<ProgramProcess> program;
};

// Every phone, let in by both copies, sends its tone to both every 10 ms until it goes.
class Phones {
public:
    Phones(uint16_t first, uint16_t second)
    {
        quillon::test::OpusTone tone { 440, 0.5f };
        for (int i = 0; i < 100; ++i)
            m_packets.push_back(tone.nextPacket());
        for (int i = 0; i < kPhones; ++i) {
            const std::string address = "127.0.0." + std::to_string(10 + i);
            for (uint16_t port : { first, second })
                m_sockets.push_back(std::make_unique<LoopbackPhone>(address.c_str(), "127.0.0.1", [] {}, port));
        }
    }
    ~Phones()
    {
        m_playing = false;
        if (m_sender.joinable())
            m_sender.join();
    }
    Phones(const Phones&) = delete;
    Phones& operator=(const Phones&) = delete;

    // Asks to play on both copies; false unless every phone was let in by both.
    bool admit()
    {
        for (size_t i = 0; i < m_sockets.size(); ++i)
            if (!m_sockets[i]->ask(ControlType::playRequest, phoneName(static_cast<int>(i / 2)) + "\x01music",
                                   ControlType::accept, 20s))
                return false;
        m_sender = std::thread([this] {
            const auto start = std::chrono::steady_clock::now();
            for (size_t frame = 0; m_playing; ++frame) {
                std::this_thread::sleep_until(start + frame * 10ms);
                for (auto& socket : m_sockets)
                    socket->sendRaw(m_packets[frame % m_packets.size()]);
            }
        });
        return true;
    }

private:
    std::vector<std::vector<uint8_t>> m_packets;
    std::vector<std::unique_ptr<LoopbackPhone>> m_sockets; // per phone: first copy, second copy
    std::atomic<bool> m_playing { true };
    std::thread m_sender;
};

void BM_PhonesPlayingReceivePage(benchmark::State& state)
{
    PrivateServices& services = PrivateServices::get();
    if (!services.ready()) {
        state.SkipWithError("needs root for a network namespace and Xvfb and Avahi from scripts/services.sh");
        return;
    }
    for (auto _ : state) {
        // The page first, so that it holds 8765; the floor then binds a port of the system's.
        Copy page(services, kReceiveTab);
        std::optional<uint16_t> pagePort;
        if (!quillon::test::eventually([&] { return (pagePort = page.port()).has_value(); }, 30s)) {
            state.SkipWithError("the program did not bind its port");
            return;
        }
        Copy floor(services, kSettingsTab);
        std::optional<uint16_t> floorPort;
        if (!quillon::test::eventually([&] { return (floorPort = floor.port()).has_value(); }, 30s)) {
            state.SkipWithError("the second copy did not bind a port");
            return;
        }
        Phones phones(*pagePort, *floorPort);
        if (!phones.admit()) {
            state.SkipWithError("a phone was not let in");
            return;
        }
        std::this_thread::sleep_for(kSettle);

        std::vector<double> cpu, floorCpu, main, floorMain;
        for (int i = 0; i < kWindows; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const auto pageStart = threadTimes(page.program->pid());
            const auto floorStart = threadTimes(floor.program->pid());
            std::this_thread::sleep_for(kWindow);
            const auto took = std::chrono::steady_clock::now() - start;
            const auto pageEnd = threadTimes(page.program->pid());
            const auto floorEnd = threadTimes(floor.program->pid());
            cpu.push_back(percent(spentNs(pageStart, pageEnd), took));
            floorCpu.push_back(percent(spentNs(floorStart, floorEnd), took));
            main.push_back(percent(spentNs(pageStart, pageEnd, page.program->pid()), took));
            floorMain.push_back(percent(spentNs(floorStart, floorEnd, floor.program->pid()), took));
        }
        state.SetIterationTime(std::chrono::duration<double>(kWindow * kWindows).count());
        state.counters["cpu_pct"] = mean(cpu);
        state.counters["cpu_pct_p99"] = p99(cpu);
        state.counters["floor_pct"] = mean(floorCpu);
        state.counters["floor_pct_p99"] = p99(floorCpu);
        state.counters["page_per_floor"] = mean(cpu) / mean(floorCpu);
        state.counters["main_pct"] = mean(main);
        state.counters["main_pct_p99"] = p99(main);
        state.counters["floor_main_pct"] = mean(floorMain);
        state.counters["windows"] = kWindows;
    }
}
BENCHMARK(BM_PhonesPlayingReceivePage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
