// The party-room engine at its largest.
//
// roomJoinSimulation: a leader and 249 devices that join at random moments within 10 s (or 8
// that join at once), on a simulated network in virtual time (2 to 5 ms latency, loss per
// datagram as given, the intake's 50-per-second gate on or off, capability offers keeping quiet
// members alive). A device whose join fails asks again a second later. Figures: the time until
// every device has heard every id, until every roster digest equals the leader's (-1: not
// within an hour), and the room datagrams sent until then.
//
// queueBroadcast: a leader of 250 members broadcasts a full queue (25 chunks to 249 members,
// one pass, 6225 datagrams within about 0.9 s) through the real utility queue that `later`
// posts to. Figures: the send rate, and how late the scheduled sends ran, next to the lateness
// of lone delayed posts on the same idle queue.

#include <benchmark/benchmark.h>

#include "eco/eco_room_join.h"
#include "eco/eco_room_manager.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/room_network.h"
#include "support/virtual_time.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quillon;
using namespace std::chrono_literals;
using test::RoomNetwork;
using test::VirtualTime;

constexpr size_t kJoiners = 249;
constexpr double kJoinSpreadSeconds = 10; // for the large room; a small one joins at once
constexpr double kRetrySeconds = 1;
constexpr double kLimitSeconds = 3600;

std::string deviceId(size_t i)
{
    char id[24];
    std::snprintf(id, sizeof id, "d%03zx", i % 4096);
    return id;
}

std::string deviceIp(size_t i)
{
    return "10.2." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 2);
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())))];
}

struct SimulationResult {
    double allHeard = -1;
    double digestsEqual = -1;
    uint64_t datagrams = 0;
    uint64_t lost = 0;
    uint64_t gated = 0;
};

SimulationResult simulateJoins(size_t joiners, double lossRate, bool gate, uint32_t seed)
{
    VirtualTime time;
    RoomNetwork network(time, { lossRate, 0.002, 0.003, gate, seed });
    RoomNetwork::Device& leader = network.add("a000", "10.2.9.1");
    for (size_t i = 0; i < joiners; ++i)
        network.add(deviceId(i), deviceIp(i));
    network.startTicking();
    const std::string code = leader.engine->create()->code;
    const double start = static_cast<double>(time.uptimeUs()) / 1e6;
    const auto elapsed = [&] { return static_cast<double>(time.uptimeUs()) / 1e6 - start; };

    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spread(0, joiners == kJoiners ? kJoinSpreadSeconds : 0);
    std::vector<double> nextJoin(network.size(), 0);
    for (size_t i = 1; i < network.size(); ++i)
        nextJoin[i] = spread(random);

    std::set<std::string> everyId;
    for (size_t i = 0; i < network.size(); ++i)
        everyId.insert(network.device(i).id);
    std::vector<std::set<std::string>> heard(network.size());
    std::vector<uint64_t> seenReports(network.size(), 0);
    std::vector<int64_t> digests(network.size(), -1);

    // Checks every 10 ms in a small room, every 100 ms in the large one.
    const auto step = joiners == kJoiners ? std::chrono::microseconds(100ms) : std::chrono::microseconds(10ms);
    SimulationResult result;
    while (elapsed() < kLimitSeconds && result.digestsEqual < 0) {
        for (size_t i = 1; i < network.size(); ++i) {
            RoomNetwork::Device& device = network.device(i);
            if (!device.room && elapsed() >= nextJoin[i]) {
                device.engine->join(code, { { leader.ip, EcoRoomManager::kPort } }, 'r');
                nextJoin[i] = elapsed() + EcoRoomManager::kJoinTimeout + kRetrySeconds;
            }
        }
        time.advance(step);
        const double t = elapsed();
        size_t heardAll = 0;
        for (size_t i = 0; i < network.size(); ++i) {
            RoomNetwork::Device& device = network.device(i);
            if (device.reports != seenReports[i]) {
                seenReports[i] = device.reports;
                digests[i] = device.room && device.room->joined ? RoomNetwork::digestOf(*device.room) : -1;
                if (device.room) {
                    for (const EcoRoomMember& member : device.room->members)
                        heard[i].insert(member.id);
                }
            }
            heardAll += heard[i].size() == everyId.size() ? 1 : 0;
        }
        if (result.allHeard < 0 && heardAll == network.size())
            result.allHeard = t;
        const bool full = leader.room && leader.room->members.size() == network.size();
        if (full && std::all_of(digests.begin(), digests.end(), [&](int64_t digest) { return digest == digests[0]; }))
            result.digestsEqual = t;
    }
    result.datagrams = network.datagramsSent();
    result.lost = network.datagramsLost();
    result.gated = network.datagramsGated();
    return result;
}

void roomJoinSimulation(benchmark::State& state)
{
    const auto joiners = static_cast<size_t>(state.range(0));
    const double lossRate = static_cast<double>(state.range(1)) / 1000.0;
    const bool gate = state.range(2) != 0;
    SimulationResult result;
    for (auto _ : state)
        result = simulateJoins(joiners, lossRate, gate, 7);
    state.counters["all_heard_s"] = result.allHeard;
    state.counters["digests_equal_s"] = result.digestsEqual;
    state.counters["datagrams"] = static_cast<double>(result.datagrams);
    state.counters["per_member"] = static_cast<double>(result.datagrams) / static_cast<double>(joiners + 1);
    state.counters["lost"] = static_cast<double>(result.lost);
    state.counters["gated"] = static_cast<double>(result.gated);
    state.SetLabel(gate ? "intake gate on" : "no intake gate");
}
BENCHMARK(roomJoinSimulation)
    ->ArgNames({ "joiners", "loss_permille", "gate" })
    ->Args({ 8, 0, 1 })
    ->Args({ 8, 20, 1 })
    ->ArgsProduct({ { kJoiners }, { 0, 5, 10, 20 }, { 1, 0 } })
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A leader of 250 whose sends only count and whose `later` goes to a real utility queue once
// the room is set up (before that, scheduled work is dropped: roster streams never finish,
// which a queue broadcast does not need).
class BroadcastRig {
public:
    BroadcastRig()
    {
        EcoRoomManager::Hooks hooks;
        hooks.selfName = [] { return std::string("Leader"); };
        hooks.selfIp = [] { return std::optional<std::string>("10.3.0.1"); };
        hooks.enabled = [] { return true; };
        hooks.send = [this](ControlType, const std::string&, uint16_t, const std::string&) {
            m_sendTimes[m_sends.fetch_add(1, std::memory_order_relaxed) % m_sendTimes.size()] = Clock::now();
        };
        hooks.later = [this](std::chrono::microseconds delay, Task task) {
            if (!m_live)
                return;
            const auto due = Clock::now() + delay;
            m_queue.postAfter(delay, [this, due, task = std::move(task)] {
                m_lateness.push_back(std::chrono::duration<double, std::micro>(Clock::now() - due).count());
                task();
            });
        };
        hooks.randomBits = [] { return 1u; };
        hooks.announceTargets = [] { return std::vector<EcoRoomManager::Address> {}; };
        engine = EcoRoomManager::make("a000", std::move(hooks), m_clock);

        engine->create();
        for (size_t i = 0; i < 100; ++i) // with nobody else in the room nothing is sent
            engine->applyQueueOp("ab12", song(i), 'a');
        const std::string code = engine->state()->code;
        for (size_t i = 0; i < kJoiners; ++i)
            engine->handle(ControlType::roomJoin, deviceIp(i), EcoRoomManager::kPort,
                           EcoRoom::Join { code, deviceId(i), "", 'r' }.encode().value());
        m_live = true;
    }

    static std::string song(size_t i)
    {
        char id[7];
        std::snprintf(id, sizeof id, "%06zx", i);
        return id;
    }

    struct Run {
        size_t sends = 0;
        double spanMs = 0;
        double peakPer10Ms = 0;
        double scheduleMs = 0;
        std::vector<double> lateness;
        std::vector<double> idleLateness;
    };

    // One broadcast (a queue change with the hold passed), waited out.
    Run broadcast(size_t round)
    {
        Run run;
        run.idleLateness = idleLateness();
        m_queue.sync([this] { m_lateness.clear(); });
        m_sends = 0;
        const auto begin = Clock::now();
        engine->applyQueueOp("ab12", song(round % 100), 'n');
        run.scheduleMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        constexpr size_t kExpected = 25 * kJoiners;
        while (m_sends.load() < kExpected)
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(100ms); // past the hold, so the next change broadcasts at once
        run.sends = m_sends.load();
        const size_t counted = std::min(run.sends, m_sendTimes.size());
        std::vector<Clock::time_point> times(m_sendTimes.begin(), m_sendTimes.begin() + static_cast<long>(counted));
        std::sort(times.begin(), times.end());
        run.spanMs = std::chrono::duration<double, std::milli>(times.back() - times.front()).count();
        size_t first = 0;
        for (size_t last = 0; last < times.size(); ++last) {
            while (times[last] - times[first] >= 10ms)
                ++first;
            run.peakPer10Ms = std::max(run.peakPer10Ms, static_cast<double>(last - first + 1));
        }
        m_queue.sync([&] { run.lateness = m_lateness; });
        return run;
    }

    std::shared_ptr<EcoRoomManager> engine;

private:
    using Clock = std::chrono::steady_clock;

    // Lone delayed posts on the idle queue, 2 ms apart: the reference for the lateness above.
    std::vector<double> idleLateness()
    {
        std::vector<double> lateness;
        for (int i = 0; i < 50; ++i) {
            std::promise<double> late;
            const auto due = Clock::now() + 2ms;
            m_queue.postAfter(2ms, [&] { late.set_value(std::chrono::duration<double, std::micro>(Clock::now() - due).count()); });
            lateness.push_back(late.get_future().get());
        }
        return lateness;
    }

    SystemClock m_clock;
    ThreadSerialQueue m_queue { "quillon.utility", QueuePriority::utility };
    std::atomic<bool> m_live { false };
    std::atomic<size_t> m_sends { 0 };
    std::vector<Clock::time_point> m_sendTimes = std::vector<Clock::time_point>(8192);
    std::vector<double> m_lateness; // touched on the queue only
};

void queueBroadcast(benchmark::State& state)
{
    BroadcastRig rig;
    std::vector<double> lateness;
    std::vector<double> idle;
    double span = 0;
    double peak = 0;
    double schedule = 0;
    size_t sends = 0;
    size_t round = 0;
    for (auto _ : state) {
        const BroadcastRig::Run run = rig.broadcast(round++);
        state.SetIterationTime(run.spanMs / 1000.0);
        lateness.insert(lateness.end(), run.lateness.begin(), run.lateness.end());
        idle.insert(idle.end(), run.idleLateness.begin(), run.idleLateness.end());
        span = std::max(span, run.spanMs);
        peak = std::max(peak, run.peakPer10Ms);
        schedule = std::max(schedule, run.scheduleMs);
        sends = run.sends;
    }
    state.counters["sends"] = static_cast<double>(sends);
    state.counters["send_rate_per_s"] = static_cast<double>(sends) / (span / 1000.0);
    state.counters["peak_per_10ms"] = peak;
    state.counters["schedule_ms"] = schedule;
    state.counters["late_p50_us"] = percentile(lateness, 0.5);
    state.counters["late_p99_us"] = percentile(lateness, 0.99);
    state.counters["late_max_us"] = percentile(lateness, 1.0);
    state.counters["idle_late_p50_us"] = percentile(idle, 0.5);
    state.counters["idle_late_p99_us"] = percentile(idle, 0.99);
}
BENCHMARK(queueBroadcast)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
