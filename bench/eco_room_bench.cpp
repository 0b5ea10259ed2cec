// The party-room engine at its largest.
//
// roomJoinSimulation: this engine leads, and phones join it: RoomPhone, the member side as the
// phones' protocol has it (a roster stream assembled from its own snapshot, single records
// replayed only from the start of the assembly, partial records kept 15 s while records keep
// coming, resyncs asked by heartbeats), not this engine's own member side. 249 phones join at
// random moments within 10 s, or a smaller room joins at once, on a simulated network in virtual
// time: 2 to 5 ms latency, the intake's 50-per-second gate at every receiver, capability offers
// keeping quiet members alive, and every datagram either way exposed to loss: none, 1 % or 2 %
// independent, or 2 % in bursts (a two-state link per receiver whose bad spells last 5 datagrams
// on average). A phone whose join fails asks again a second later. Each case runs over 5 seeds.
// Figures: median and worst time until every phone's roster digest equals the leader's with
// everyone admitted (-1 when a seed did not get there within an hour), beside the least time
// the pacing allows for 249 joiners (every joiner streamed 250 records, twice, 8 streams at a
// time); the median time until every phone has heard every id; median datagrams and losses.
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
#include "support/room_phone.h"
#include "support/virtual_time.h"
#include "wire/phone_port.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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
using test::RoomPhone;
using test::VirtualTime;

constexpr size_t kJoiners = 249;
constexpr double kJoinSpreadSeconds = 10; // for the large room; smaller ones join at once
constexpr double kRetrySeconds = 1;
constexpr double kLimitSeconds = 3600;
constexpr uint32_t kSeeds = 5;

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

struct LossModel {
    double rate;
    double burstLength;
    const char* label;
};

constexpr LossModel kLossModels[] = {
    { 0, 1, "no loss" },
    { 0.01, 1, "1 % independent loss" },
    { 0.02, 1, "2 % independent loss" },
    { 0.02, 5, "2 % loss in bursts of 5" },
};

struct SimulationResult {
    double allHeard = -1;
    double digestsEqual = -1;
    uint64_t datagrams = 0;
    uint64_t lost = 0;
    uint64_t gated = 0;
};

SimulationResult simulateJoins(size_t joiners, const LossModel& loss, uint32_t seed)
{
    VirtualTime time;
    RoomNetwork::Options options;
    options.lossRate = loss.rate;
    options.burstLength = loss.burstLength;
    options.seed = seed;
    RoomNetwork network(time, options);
    RoomNetwork::Device& leader = network.add("a000", "10.2.9.1");
    for (size_t i = 0; i < joiners; ++i)
        network.addPhone(deviceId(i), deviceIp(i));
    network.startTicking();
    const std::string code = leader.engine->create()->code;
    const double start = static_cast<double>(time.uptimeUs()) / 1e6;
    const auto elapsed = [&] { return static_cast<double>(time.uptimeUs()) / 1e6 - start; };

    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spread(0, joiners == kJoiners ? kJoinSpreadSeconds : 0);
    std::vector<double> nextJoin(joiners);
    for (double& at : nextJoin)
        at = spread(random);

    std::vector<std::set<std::string>> heard(joiners);
    std::vector<uint64_t> seenRevision(joiners, 0);
    std::vector<int64_t> digests(joiners, -1);
    SimulationResult result;
    while (elapsed() < kLimitSeconds && result.digestsEqual < 0) {
        for (size_t i = 0; i < joiners; ++i) {
            RoomPhone& phone = network.phone(i);
            if (!phone.inRoom() && elapsed() >= nextJoin[i]) {
                phone.join(code, leader.ip);
                nextJoin[i] = elapsed() + RoomPhone::kJoinTimeout + kRetrySeconds;
            }
        }
        time.advance(100ms);
        size_t heardAll = 0;
        for (size_t i = 0; i < joiners; ++i) {
            const RoomPhone& phone = network.phone(i);
            if (phone.revision() != seenRevision[i]) {
                seenRevision[i] = phone.revision();
                digests[i] = phone.joined() ? phone.digest() : -1;
                for (const EcoRoomMember& member : phone.members())
                    heard[i].insert(member.id);
            }
            heardAll += heard[i].size() == joiners + 1 ? 1 : 0;
        }
        if (result.allHeard < 0 && heardAll == joiners)
            result.allHeard = elapsed();
        if (leader.room && leader.room->members.size() == joiners + 1) {
            const int64_t digest = RoomNetwork::digestOf(*leader.room);
            if (std::all_of(digests.begin(), digests.end(), [&](int64_t d) { return d == digest; }))
                result.digestsEqual = elapsed();
        }
    }
    result.datagrams = network.datagramsSent();
    result.lost = network.datagramsLost();
    result.gated = network.datagramsGated();
    return result;
}

// The least time the pacing allows: every joiner streamed the full roster twice, 8 at a time.
double pacingBound(size_t joiners)
{
    const double rounds = std::ceil(static_cast<double>(joiners) / EcoRoomManager::kMaxRosterStreams);
    const double records = static_cast<double>(joiners + 1);
    return rounds * (2 * records * EcoRoomManager::kRecordSpacing + EcoRoomManager::kRepeatDelay);
}

void roomJoinSimulation(benchmark::State& state)
{
    const auto joiners = static_cast<size_t>(state.range(0));
    const LossModel& loss = kLossModels[state.range(1)];
    std::vector<double> equal;
    std::vector<double> heard;
    std::vector<double> datagrams;
    std::vector<double> lost;
    std::vector<double> gated;
    for (auto _ : state) {
        for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
            const SimulationResult result = simulateJoins(joiners, loss, seed);
            // A seed that never got there counts as the worst.
            equal.push_back(result.digestsEqual < 0 ? kLimitSeconds * 2 : result.digestsEqual);
            heard.push_back(result.allHeard < 0 ? kLimitSeconds * 2 : result.allHeard);
            datagrams.push_back(static_cast<double>(result.datagrams));
            lost.push_back(static_cast<double>(result.lost));
            gated.push_back(static_cast<double>(result.gated));
        }
    }
    const auto reported = [](double seconds) { return seconds > kLimitSeconds ? -1 : seconds; };
    state.counters["equal_median_s"] = reported(percentile(equal, 0.5));
    state.counters["equal_worst_s"] = reported(percentile(equal, 1.0));
    state.counters["pacing_bound_s"] = pacingBound(joiners);
    state.counters["heard_median_s"] = reported(percentile(heard, 0.5));
    state.counters["datagrams"] = percentile(datagrams, 0.5);
    state.counters["per_member"] = percentile(datagrams, 0.5) / static_cast<double>(joiners + 1);
    state.counters["lost"] = percentile(lost, 0.5);
    state.counters["gated"] = percentile(gated, 0.5);
    state.SetLabel(std::string(loss.label) + (joiners == kJoiners ? ", joins within 10 s" : ", joins at once"));
}
BENCHMARK(roomJoinSimulation)
    ->ArgNames({ "joiners", "loss" })
    ->Args({ 32, 0 })
    ->Args({ 56, 2 })
    ->ArgsProduct({ { kJoiners }, { 0, 1, 2, 3 } })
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
            engine->handle(ControlType::roomJoin, deviceIp(i), kPhonePort,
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
