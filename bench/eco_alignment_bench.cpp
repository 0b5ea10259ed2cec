// Timed play-out alignment, end to end: how far from its sender's schedule a timed stream sounds
// on a receiving desktop's speaker. A simulation in virtual time of two machines that run the
// product's own code: the sender's desktop streams its sound (AudioStreamer, with anchors), the
// receiver plays it (MacReceiver), and each has its sync participant (MacEco over EcoSync) that
// exchanges capability messages, paces clock probes, answers them and feeds the replies to the
// clock filter. Every datagram goes as wire bytes through a delay trace (LAN-like or Wi-Fi-like,
// first in first out per direction) and is taken in as the app's intake does: timing messages
// first, then the sync engine, audio to the mixer.
//
// The sender's clock sits seconds away and runs at its pace or 100 ppm fast or slow. The
// receiver's sound card runs on its own crystal (50 ppm off the system clock in the drifting
// rows) and pulls 10 ms blocks when its buffer asks for them, each pull late by a scheduling
// delay (mostly a few hundred µs, now and then milliseconds); the mixer is told the card's
// buffer latency, as the output set-up measures it, not when each pull's samples really sound.
//
// At each pull the error is when its first sample leaves the card minus when the sender's anchor
// says it is due, both in true time. The first kSettleUs are left out (acquisition: the stream
// starts some 20 ms off and is slewed in; what is left of that 40 s on shows as mixer view, about
// 0.1 ms, and 0.02 ms 80 s on); kMeasureUs are measured on each of kSeeds traces drawn with
// different seeds, and the pulls are pooled.
// Counters: mean and p99 of the absolute error in ms beside the goals, the worst seed's mean,
// and the signed mean error (bias_ms) split into three terms that add up to it:
//   offset_term_ms  when the mixer believes the sample is due minus when it truly is: the clock
//                   offset it uses against the true one (an asymmetric path moves it by half the
//                   asymmetry, which two-way probes cannot see);
//   mixer_view_ms   when the mixer believes the sample sounds minus when it believes it is due:
//                   the error it knows of and has not steered away;
//   card_term_ms    when the sample truly sounds minus when the mixer believes it does.
// The asymmetric rows add a constant delay to the sender-to-receiver direction; asym_half_ms is
// what that alone moves the offset by, to hold against offset_term_ms.

#include "audio/audio_format.h"
#include "audio/audio_streamer.h"
#include "audio/mac_receiver.h"
#include "eco/mac_eco.h"
#include "inert_dispatch.h"
#include "support/fixed_host_info.h"
#include "support/memory_settings_store.h"
#include "wire/control_datagram.h"
#include "wire/control_type.h"
#include "wire/eco_settings_keys.h"
#include "wire/timed_audio_header.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace quillon;
using AudioFormat::kFrame;
using AudioFormat::kFrameUs;
using AudioFormat::kSampleRate;

constexpr const char* kSenderIp = "10.0.0.1";
constexpr const char* kReceiverIp = "10.0.0.2";
constexpr uint16_t kPort = 8765;
constexpr int64_t kSettleUs = 40'000'000;
constexpr int64_t kMeasureUs = 60'000'000;
constexpr int64_t kStartUs = 1'000'000'000;
constexpr int64_t kCardLatencyUs = 30'000; // the card's buffer, as the output set-up measures it
constexpr double kGoalMeanMs = 0.5;
constexpr double kGoalP99Ms = 2.0;
constexpr uint64_t kSeeds = 5;

// A device clock over the simulation's true time: `ppm` fast (or slow) and `offsetUs` away.
class DriftClock final : public Clock {
public:
    DriftClock(const int64_t& trueUs, double ppm, int64_t offsetUs)
        : m_true(trueUs)
        , m_rate(1.0 + ppm * 1e-6)
        , m_offsetUs(offsetUs)
    {
    }
    int64_t uptimeUs() const override { return at(m_true); }
    WallTime now() const override { return 1.8e9 + static_cast<double>(uptimeUs()) / 1e6; }
    int64_t at(int64_t trueUs) const
    {
        return kStartUs + m_offsetUs + std::llround(static_cast<double>(trueUs - kStartUs) * m_rate);
    }
    // The true time at which this clock reads `us`.
    double trueAt(double us) const { return kStartUs + (us - static_cast<double>(kStartUs + m_offsetUs)) / m_rate; }

private:
    const int64_t& m_true;
    const double m_rate;
    const int64_t m_offsetUs;
};

enum class Trace { lan, wifi };

// One direction of a link: each datagram's delay comes from the trace (plus a constant extra),
// and none overtakes the one sent before it (a queue in front of the radio).
class Link {
public:
    Link(Trace trace, uint64_t seed, int64_t extraUs) : m_trace(trace), m_random(seed), m_extraUs(extraUs) {}

    int64_t arrival(int64_t sentUs)
    {
        m_lastUs = std::max(m_lastUs, sentUs + m_extraUs + delayUs());
        return m_lastUs;
    }

private:
    int64_t delayUs()
    {
        std::uniform_real_distribution<double> unit(0, 1);
        if (m_trace == Trace::lan) {
            // Half a millisecond, a little exponential jitter, now and then a few ms more.
            const double spike = unit(m_random) < 0.01 ? 2000 + 3000 * unit(m_random) : 0;
            return std::llround(500 + std::exponential_distribution<double>(1.0 / 200)(m_random) + spike);
        }
        // Two ms and a gamma-shaped spread of about 2 ms more, with bursts in which the radio
        // holds packets for tens of ms (power save, retries), draining over a few packets.
        if (m_burstLeft == 0 && unit(m_random) < 0.004) {
            m_burstLength = 5 + static_cast<int>(20 * unit(m_random));
            m_burstLeft = m_burstLength;
            m_burstPeakUs = 20'000 + 40'000 * unit(m_random);
        }
        double burst = 0;
        if (m_burstLeft > 0) {
            burst = m_burstPeakUs * m_burstLeft / m_burstLength;
            --m_burstLeft;
        }
        return std::llround(2000 + std::gamma_distribution<double>(2.0, 1000.0)(m_random) + burst);
    }

    const Trace m_trace;
    std::mt19937_64 m_random;
    const int64_t m_extraUs;
    int64_t m_lastUs = 0;
    int m_burstLeft = 0;
    int m_burstLength = 1;
    double m_burstPeakUs = 0;
};

// Events in true time, in order; equal times in the order they were scheduled.
class EventLoop {
public:
    int64_t nowUs() const { return m_trueUs; }
    const int64_t& clockSource() const { return m_trueUs; }
    void at(int64_t trueUs, std::function<void()> action)
    {
        m_events.emplace(std::pair { trueUs, m_sequence++ }, std::move(action));
    }
    void runUntil(int64_t endUs)
    {
        while (!m_events.empty() && m_events.begin()->first.first < endUs) {
            auto event = m_events.extract(m_events.begin());
            m_trueUs = event.key().first;
            event.mapped()();
        }
    }

private:
    int64_t m_trueUs = kStartUs;
    uint64_t m_sequence = 0;
    std::map<std::pair<int64_t, uint64_t>, std::function<void()>> m_events;
};

// One desktop with the sync layer's clock and timed-audio features on: its sender, its mixer and
// its sync participant, fed as the app's intake feeds them.
class Desktop {
public:
    using SendFn = std::function<void(std::vector<uint8_t> bytes, const std::string& to)>;

    Desktop(EventLoop& loop, std::string ip, double ppm, int64_t offsetUs, SendFn send)
        : m_ip(std::move(ip))
        , m_clock(loop.clockSource(), ppm, offsetUs)
        , m_send(std::move(send))
        , streamer([this](std::span<const uint8_t> bytes, const std::string& host,
                          uint16_t) { m_send({ bytes.begin(), bytes.end() }, host); },
                   m_dispatch, m_clock)
        , receiver(m_clock)
    {
        SettingsKeys::ecoFlags.write(m_settings, "clock,audio_v2");
        m_host.addresses = { { "eth0", m_ip } };
        eco = std::make_unique<MacEco>(
            MacEco::Services { [this](std::span<const uint8_t> bytes, const std::string& host,
                                      uint16_t) { m_send({ bytes.begin(), bytes.end() }, host); },
                               receiver, streamer, m_settings, m_host, m_clock, m_dispatch,
                               [id = static_cast<uint32_t>(m_ip.back())] { return id; } },
            'm');
    }

    const DriftClock& clock() const { return m_clock; }

    void receive(const std::vector<uint8_t>& bytes, const std::string& from)
    {
        const int64_t arrivalUs = m_clock.uptimeUs();
        const std::optional<ControlDatagram> control = ControlDatagram::parse(bytes);
        if (!control) {
            receiver.handleAudio(bytes, from);
            return;
        }
        const ControlType type = controlTypeOf(control->type);
        if (eco->handleTimingMessage(type, control->text, from, kPort, arrivalUs))
            return;
        EcoSync& sync = eco->eco();
        sync.noteTraffic(from, kPort);
        sync.handle(type, from, kPort, control->text);
    }

private:
    const std::string m_ip;
    DriftClock m_clock;
    SendFn m_send;
    test::MemorySettingsStore m_settings;
    test::FixedHostInfo m_host;
    bench::InertDispatch m_dispatch;

public:
    AudioStreamer streamer;
    MacReceiver receiver;
    std::unique_ptr<MacEco> eco;
};

struct Scenario {
    Trace trace = Trace::lan;
    double senderPpm = 0;
    double cardPpm = 0;
    int64_t asymmetryUs = 0; // extra delay from sender to receiver
};

// What the measured pulls of one or more runs saw; the terms are summed over the pulls.
struct Tally {
    std::vector<double> errorsUs;
    std::vector<double> seedMeansUs;
    int underruns = 0;
    double offsetTermUs = 0;
    double mixerViewUs = 0;
    double cardTermUs = 0;
};

class Simulation {
public:
    Simulation(const Scenario& scenario, uint64_t seed, Tally& tally)
        : m_tally(tally)
        , m_toReceiver(scenario.trace, 2 * seed + 1, scenario.asymmetryUs)
        , m_toSender(scenario.trace, 2 * seed + 2, 0)
        , m_sender(m_loop, kSenderIp, scenario.senderPpm, 3'700'000,
                   [this](std::vector<uint8_t> bytes, const std::string&) { toReceiver(std::move(bytes)); })
        , m_receiver(m_loop, kReceiverIp, 0, 0,
                     [this](std::vector<uint8_t> bytes, const std::string&) { toSender(std::move(bytes)); })
        , m_cardRate(1.0 + scenario.cardPpm * 1e-6)
        , m_random(seed + 1000)
    {
        // Admission is the receiver model's business: the sender is a phone the user let in.
        m_receiver.receiver.accept(kSenderIp, "sender", "");
        m_receiver.receiver.setOutLatencyUs("", kCardLatencyUs);
        m_sender.streamer.setTargets({ { kReceiverIp, kPort } });
        m_sender.streamer.start();
        // Each has found the other by DNS-SD, which offers capabilities.
        m_sender.eco->eco().noteTraffic(kReceiverIp, kPort);
        m_receiver.eco->eco().noteTraffic(kSenderIp, kPort);
    }

    void run()
    {
        const int64_t endUs = kStartUs + kSettleUs + kMeasureUs;
        const size_t before = m_tally.errorsUs.size();
        m_loop.at(kStartUs, [this] { senderTick(0); });
        m_loop.at(kStartUs + 3000, [this] { syncTick(m_sender, 0); });
        m_loop.at(kStartUs + 61'000, [this] { syncTick(m_receiver, 0); });
        m_cardStartUs = kStartUs + 5000 + kCardLatencyUs;
        m_loop.at(kStartUs + 5000, [this] { pull(0); });
        m_loop.runUntil(endUs);
        m_receiver.receiver.withPeer(kSenderIp, [&](RxPeer& peer) { m_tally.underruns += peer.jb.stats().underruns; });
        m_sender.streamer.stop();
        double sum = 0;
        for (size_t i = before; i < m_tally.errorsUs.size(); ++i)
            sum += std::abs(m_tally.errorsUs[i]);
        m_tally.seedMeansUs.push_back(sum / static_cast<double>(std::max<size_t>(1, m_tally.errorsUs.size() - before)));
    }

private:
    // The 10 ms sender timer, on the sender's clock: a frame of sound, mixed, encoded and sent.
    void senderTick(int64_t frame)
    {
        for (float& sample : m_block) {
            sample = static_cast<float>(0.4 * std::sin(m_phase));
            m_phase += 2 * std::numbers::pi * 440 / kSampleRate;
        }
        m_sender.streamer.pushSystem(m_block);
        m_sender.streamer.tick();
        m_loop.at(trueAtTick(m_sender, frame + 1, kFrameUs), [this, frame] { senderTick(frame + 1); });
    }

    // The 100 ms sync tick of either desktop, on its own clock.
    void syncTick(Desktop& desktop, int64_t n)
    {
        desktop.eco->onTick();
        m_loop.at(trueAtTick(desktop, n + 1, MacEco::kTickInterval.count()),
                  [this, &desktop, n] { syncTick(desktop, n + 1); });
    }

    int64_t trueAtTick(const Desktop& desktop, int64_t n, int64_t intervalUs)
    {
        const DriftClock& clock = desktop.clock();
        const double due = clock.trueAt(static_cast<double>(clock.at(kStartUs) + n * intervalUs));
        return std::max(m_loop.nowUs(), static_cast<int64_t>(std::ceil(due)));
    }

    void toReceiver(std::vector<uint8_t> bytes)
    {
        m_loop.at(m_toReceiver.arrival(m_loop.nowUs()), [this, bytes = std::move(bytes)] { deliver(bytes); });
    }

    void toSender(std::vector<uint8_t> bytes)
    {
        m_loop.at(m_toSender.arrival(m_loop.nowUs()),
                  [this, bytes = std::move(bytes)] { m_sender.receive(bytes, kReceiverIp); });
    }

    // Into the receiver, noting where in its buffer a decoded frame of the sender landed.
    void deliver(const std::vector<uint8_t>& bytes)
    {
        const std::optional<TimedAudioHeader> header = TimedAudioHeader::parse(bytes);
        m_receiver.receive(bytes, kSenderIp);
        int64_t written = 0;
        m_receiver.receiver.withPeer(kSenderIp, [&](RxPeer& peer) {
            const auto stats = peer.jb.stats();
            written = stats.consumed + stats.fill;
        });
        // A decoded frame is the last 480 samples written; a dropped one wrote nothing.
        if (header && written - m_lastWritten >= kFrame)
            m_frameAt[written - kFrame] = header->seq;
        m_lastWritten = written;
    }

    // When sample `n` of the card's stream leaves it, in true time.
    double cardSoundsUs(int64_t n) const
    {
        return static_cast<double>(m_cardStartUs) + static_cast<double>(n) * 1e6 / (kSampleRate * m_cardRate);
    }

    // The card asks for block `n` when its buffer falls to the latency it was set up with; the
    // audio thread runs that a scheduling delay later.
    void pull(int64_t n)
    {
        const std::optional<Due> due = firstSampleDue();
        m_receiver.receiver.render("", m_out.data(), kFrame);
        int64_t readPos = 0;
        int64_t believedSoundsUs = 0;
        m_receiver.receiver.withPeer(kSenderIp, [&](RxPeer& peer) {
            readPos = peer.jb.stats().consumed;
            believedSoundsUs = peer.playAtUs - kFrameUs;
        });
        if (due && m_loop.nowUs() >= kStartUs + kSettleUs)
            tally(*due, static_cast<double>(believedSoundsUs), cardSoundsUs(n * kFrame));
        while (m_frameAt.size() > 1 && std::next(m_frameAt.begin())->first <= readPos)
            m_frameAt.erase(m_frameAt.begin());
        std::uniform_real_distribution<double> unit(0, 1);
        const double lateUs = std::exponential_distribution<double>(1.0 / 300)(m_random)
            + (unit(m_random) < 0.01 ? 1000 + 3000 * unit(m_random) : 0);
        const double dueUs = cardSoundsUs((n + 1) * kFrame) - kCardLatencyUs + lateUs;
        m_loop.at(std::max<int64_t>(m_loop.nowUs(), std::llround(dueUs)), [this, n] { pull(n + 1); });
    }

    // When the sample at the read position is due: truly, and as the mixer believes from the
    // clock offset it uses (on the receiver's clock, which is the true one).
    struct Due {
        double trueUs = 0;
        double believedUs = 0;
    };

    std::optional<Due> firstSampleDue()
    {
        std::optional<Due> due;
        const int64_t nowUs = m_receiver.clock().uptimeUs();
        m_receiver.receiver.withPeer(kSenderIp, [&](RxPeer& peer) {
            if (!peer.anchor || !peer.jb.stats().primed || m_frameAt.empty())
                return;
            const int64_t position = peer.jb.stats().consumed;
            auto frame = m_frameAt.upper_bound(position);
            if (frame == m_frameAt.begin())
                return;
            --frame;
            const int64_t into = position - frame->first;
            if (into >= kFrame)
                return; // silence or concealment: no frame of the sender sounds here
            const auto d = static_cast<int32_t>(frame->second - static_cast<uint32_t>(peer.anchor->seq0));
            const double dueSenderUs = static_cast<double>(peer.anchor->t0) + static_cast<double>(d) * kFrameUs
                + static_cast<double>(into) * 1e6 / kSampleRate;
            due = Due { m_sender.clock().trueAt(dueSenderUs),
                        dueSenderUs - static_cast<double>(peer.clock.offsetAt(nowUs)) };
        });
        return due;
    }

    void tally(const Due& due, double believedSoundsUs, double soundsUs)
    {
        m_tally.errorsUs.push_back(soundsUs - due.trueUs);
        m_tally.offsetTermUs += due.believedUs - due.trueUs;
        m_tally.mixerViewUs += believedSoundsUs - due.believedUs;
        m_tally.cardTermUs += soundsUs - believedSoundsUs;
    }

    Tally& m_tally; // not owned
    EventLoop m_loop;
    Link m_toReceiver;
    Link m_toSender;
    Desktop m_sender;
    Desktop m_receiver;
    const double m_cardRate;
    int64_t m_cardStartUs = 0;
    std::mt19937_64 m_random;
    std::vector<float> m_block = std::vector<float>(kFrame);
    std::vector<float> m_out = std::vector<float>(kFrame);
    double m_phase = 0;
    int64_t m_lastWritten = 0;
    std::map<int64_t, uint32_t> m_frameAt; // ring position of a decoded frame's first sample -> sequence
};

void alignment(benchmark::State& state)
{
    const Scenario scenario { static_cast<Trace>(state.range(0)), static_cast<double>(state.range(1)),
                              static_cast<double>(state.range(2)), state.range(3) };
    Tally tally;
    for (auto _ : state) {
        tally = {};
        for (uint64_t seed = 0; seed < kSeeds; ++seed)
            Simulation(scenario, seed, tally).run();
    }
    std::vector<double> absolute;
    double sum = 0;
    for (double e : tally.errorsUs) {
        absolute.push_back(std::abs(e));
        sum += std::abs(e);
    }
    std::sort(absolute.begin(), absolute.end());
    const auto pulls = static_cast<double>(std::max<size_t>(absolute.size(), 1));
    const double offsetTermMs = tally.offsetTermUs / pulls / 1000;
    const double mixerViewMs = tally.mixerViewUs / pulls / 1000;
    const double cardTermMs = tally.cardTermUs / pulls / 1000;
    state.counters["mean_ms"] = sum / pulls / 1000;
    state.counters["p99_ms"] = absolute.empty() ? 0 : absolute[absolute.size() * 99 / 100] / 1000;
    state.counters["worst_seed_mean_ms"] = *std::max_element(tally.seedMeansUs.begin(), tally.seedMeansUs.end()) / 1000;
    state.counters["goal_mean_ms"] = kGoalMeanMs;
    state.counters["goal_p99_ms"] = kGoalP99Ms;
    state.counters["pulls"] = static_cast<double>(absolute.size());
    state.counters["underruns"] = tally.underruns;
    state.counters["bias_ms"] = offsetTermMs + mixerViewMs + cardTermMs;
    state.counters["offset_term_ms"] = offsetTermMs;
    state.counters["mixer_view_ms"] = mixerViewMs;
    state.counters["card_term_ms"] = cardTermMs;
    if (scenario.asymmetryUs != 0)
        state.counters["asym_half_ms"] = static_cast<double>(scenario.asymmetryUs) / 2000;
    const auto ppm = [](double value) { return (value > 0 ? "+" : "") + std::to_string(static_cast<int>(value)) + " ppm"; };
    state.SetLabel(std::string(scenario.trace == Trace::lan ? "LAN" : "Wi-Fi") + ", sender " + ppm(scenario.senderPpm)
                   + ", card " + ppm(scenario.cardPpm)
                   + (scenario.asymmetryUs != 0
                          ? ", +" + std::to_string(scenario.asymmetryUs / 1000) + " ms to the receiver only"
                          : "")
                   + ", 120 ms target");
}
BENCHMARK(alignment)
    ->ArgNames({ "trace", "sender_ppm", "card_ppm", "asym_us" })
    ->Args({ static_cast<int>(Trace::lan), 0, 0, 0 })
    ->Args({ static_cast<int>(Trace::lan), 100, -50, 0 })
    ->Args({ static_cast<int>(Trace::lan), -100, 50, 0 })
    ->Args({ static_cast<int>(Trace::wifi), 0, 0, 0 })
    ->Args({ static_cast<int>(Trace::wifi), 100, -50, 0 })
    ->Args({ static_cast<int>(Trace::wifi), -100, 50, 0 })
    ->Args({ static_cast<int>(Trace::lan), 0, 0, 1000 })
    ->Args({ static_cast<int>(Trace::wifi), 0, 0, 1000 })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
