// Timed play-out alignment: how far from its sender's schedule a timed stream sounds on the
// receiving desktop. A simulation in virtual time through the real sender, receive mixer, clock
// filter and drift controller: the sender's clock sits seconds away from the receiver's and runs
// at its pace or 100 ppm fast or slow, every datagram crosses a jitter trace (LAN-like or
// Wi-Fi-like, first in first out, probes and their replies included), clock probes follow the
// sync engine's pace (8 at 100 ms, then one every 5 s), and the output pulls 10 ms every 10 ms.
//
// At each pull the error is when the sample under the read position sounds (the pull's time
// plus the output latency) minus when the sender's anchor says it is due, both in true time.
// The first 20 s (the controller closing in from the jitter buffer's start) are left out;
// 60 s are measured, on each of five traces drawn with different seeds (one lucky draw of the
// Wi-Fi trace can halve its figures), and the pulls of all five are pooled. Counters: mean and
// p99 of the absolute error in ms, next to the goals; the signed mean error (bias_ms) split into
// its three terms, which add up to it:
//   offset_term_ms    when the mixer believes the sample is due minus when it truly is: the
//                     clock offset it uses against the true one;
//   mixer_view_ms     the timing error the mixer itself believes in (smoothed, at each arrival),
//                     what its controller has not yet steered away;
//   position_term_ms  when the sample truly sounds minus when the mixer believes it does: what
//                     it misjudges about the output's play position and latency;
// and clock_offset_err_ms, the mean size of the offset term, whose sign changes with the trace.
// A run without drift on the LAN trace is the reference.

#include "audio/audio_format.h"
#include "audio/audio_streamer.h"
#include "audio/mac_receiver.h"
#include "inert_dispatch.h"
#include "wire/control_datagram.h"
#include "wire/control_type.h"
#include "wire/eco_anchor.h"
#include "wire/timed_audio_header.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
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

constexpr const char* kSender = "10.0.0.1";
constexpr const char* kReceiver = "10.0.0.2";
constexpr int kTargetMs = 120;
constexpr int64_t kSettleUs = 20'000'000;
constexpr int64_t kMeasureUs = 60'000'000;
constexpr int64_t kStartUs = 1'000'000'000;
constexpr int64_t kProbeTurnaroundUs = 50;
constexpr double kGoalMeanMs = 0.5;
constexpr double kGoalP99Ms = 2.0;
constexpr uint64_t kTraces = 5;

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

// One direction of a link: each datagram's delay comes from the trace, and none overtakes the
// one sent before it (a queue in front of the radio).
class Link {
public:
    Link(Trace trace, uint64_t seed) : m_trace(trace), m_random(seed) {}

    int64_t arrival(int64_t sentUs)
    {
        m_lastUs = std::max(m_lastUs, sentUs + delayUs());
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
    int64_t m_lastUs = 0;
    int m_burstLeft = 0;
    int m_burstLength = 1;
    double m_burstPeakUs = 0;
};

// What the measured pulls of one or more runs saw.
struct Tally {
    std::vector<double> errorsUs;
    int underruns = 0;
    // The error's terms, summed over the pulls.
    double offsetTermUs = 0;
    double offsetSizeUs = 0; // of the offset term
    double mixerViewUs = 0;
    double positionTermUs = 0;
};

class Simulation {
public:
    Simulation(Trace trace, double ppm, uint64_t seed, Tally& tally)
        : m_tally(tally)
        , m_senderClock(m_trueUs, ppm, 3'700'000)
        , m_receiverClock(m_trueUs, 0, 0)
        , m_toReceiver(trace, 2 * seed + 1)
        , m_toSender(trace, 2 * seed + 2)
        , m_streamer([this](std::span<const uint8_t> bytes, const std::string&,
                            uint16_t) { send(std::vector<uint8_t>(bytes.begin(), bytes.end())); },
                     m_dispatch, m_senderClock)
        , m_receiver(m_receiverClock)
    {
        m_receiver.accept(kSender, "sender", "");
        m_receiver.setEcoAudio(true);
        m_streamer.setTimedMode(true, kTargetMs);
        m_streamer.markTimedPeer(kReceiver, m_senderClock.now());
        m_streamer.setTargets({ { kReceiver, 8765 } });
        m_streamer.start();
    }

    void run()
    {
        const int64_t endUs = kStartUs + kSettleUs + kMeasureUs;
        at(kStartUs, [this] { senderTick(0); });
        at(kStartUs + 5000, [this] { render(); });
        at(kStartUs + 100'000, [this] { probe(1); });
        while (!m_events.empty() && m_events.begin()->first.first < endUs) {
            auto event = m_events.extract(m_events.begin());
            m_trueUs = event.key().first;
            event.mapped()();
        }
        m_receiver.withPeer(kSender, [&](RxPeer& peer) { m_tally.underruns += peer.jb.stats().underruns; });
        m_streamer.stop();
    }

private:
    void at(int64_t trueUs, std::function<void()> action) { m_events.emplace(std::pair { trueUs, m_sequence++ }, std::move(action)); }

    // Every 10 ms of the sender's own clock: a frame of sound, mixed, encoded and sent.
    void senderTick(int64_t frame)
    {
        for (float& sample : m_block) {
            sample = static_cast<float>(0.4 * std::sin(m_phase));
            m_phase += 2 * std::numbers::pi * 440 / kSampleRate;
        }
        m_streamer.pushSystem(m_block);
        m_streamer.tick();
        const double next = m_senderClock.trueAt(static_cast<double>(m_senderClock.at(kStartUs) + (frame + 1) * kFrameUs));
        at(static_cast<int64_t>(std::ceil(next)), [this, frame] { senderTick(frame + 1); });
    }

    void send(std::vector<uint8_t> bytes)
    {
        at(m_toReceiver.arrival(m_trueUs), [this, bytes = std::move(bytes)] { deliver(bytes); });
    }

    void deliver(const std::vector<uint8_t>& bytes)
    {
        if (const auto control = ControlDatagram::parse(bytes)) {
            if (control->type == toByte(ControlType::anchor))
                m_receiver.setAnchor(kSender, Eco::Anchor::parse(control->text));
            return;
        }
        const std::optional<TimedAudioHeader> header = TimedAudioHeader::parse(bytes);
        m_receiver.handleAudio(bytes, kSender);
        int64_t written = 0;
        m_receiver.withPeer(kSender, [&](RxPeer& peer) {
            const auto stats = peer.jb.stats();
            written = stats.consumed + stats.fill;
        });
        // A decoded frame is the last 480 samples written; a dropped one wrote nothing.
        if (header && written - m_lastWritten >= kFrame)
            m_frameAt[written - kFrame] = header->seq;
        m_lastWritten = written;
    }

    // Probe pacing as the sync engine does it; the reply shares the sender's queue to us.
    void probe(int n)
    {
        const int64_t t1 = m_receiverClock.uptimeUs();
        const int64_t atSender = m_toSender.arrival(m_trueUs);
        at(atSender, [this, t1] {
            const int64_t t2 = m_senderClock.uptimeUs();
            const int64_t t3 = t2 + kProbeTurnaroundUs;
            at(m_toReceiver.arrival(m_trueUs + kProbeTurnaroundUs), [this, t1, t2, t3] {
                const int64_t t4 = m_receiverClock.uptimeUs();
                m_receiver.withPeer(kSender, [&](RxPeer& peer) { peer.clock.add(t1, t2, t3, t4); });
            });
        });
        at(m_trueUs + (n < 8 ? 100'000 : 5'000'000), [this, n] { probe(n + 1); });
    }

    // The output's pull, with the error of the sample it starts at.
    void render()
    {
        std::optional<double> dueSenderUs;
        int64_t offsetUs = 0;
        double mixerViewUs = 0;
        m_receiver.withPeer(kSender, [&](RxPeer& peer) {
            offsetUs = peer.clock.offsetAt(m_receiverClock.uptimeUs());
            mixerViewUs = peer.errUs;
            if (!peer.anchor || !peer.jb.stats().primed || m_frameAt.empty())
                return;
            const double position = static_cast<double>(peer.jb.stats().consumed);
            auto frame = m_frameAt.upper_bound(peer.jb.stats().consumed);
            if (frame == m_frameAt.begin())
                return;
            --frame;
            const double into = position - static_cast<double>(frame->first);
            if (into >= kFrame)
                return; // silence or concealment: no frame of the sender sounds here
            const auto d = static_cast<int32_t>(frame->second - static_cast<uint32_t>(peer.anchor->seq0));
            dueSenderUs = static_cast<double>(peer.anchor->t0) + static_cast<double>(d) * kFrameUs
                + into * 1e6 / kSampleRate;
        });
        if (dueSenderUs && m_trueUs >= kStartUs + kSettleUs) {
            // The receiver's clock is the true one.
            const double soundsUs = static_cast<double>(m_trueUs + MacReceiver::kDefaultLatencyUs);
            const double dueUs = m_senderClock.trueAt(*dueSenderUs);
            const double errorUs = soundsUs - dueUs;
            const double offsetTermUs = *dueSenderUs - static_cast<double>(offsetUs) - dueUs;
            m_tally.errorsUs.push_back(errorUs);
            m_tally.offsetTermUs += offsetTermUs;
            m_tally.offsetSizeUs += std::abs(offsetTermUs);
            m_tally.mixerViewUs += mixerViewUs;
            m_tally.positionTermUs += errorUs - offsetTermUs - mixerViewUs;
        }
        m_receiver.render("", m_out.data(), kFrame);
        // Frames that have been played can be forgotten.
        int64_t readPos = 0;
        m_receiver.withPeer(kSender, [&](RxPeer& peer) { readPos = peer.jb.stats().consumed; });
        while (m_frameAt.size() > 1 && std::next(m_frameAt.begin())->first <= readPos)
            m_frameAt.erase(m_frameAt.begin());
        at(m_trueUs + kFrameUs, [this] { render(); });
    }

    Tally& m_tally; // not owned
    int64_t m_trueUs = kStartUs;
    uint64_t m_sequence = 0;
    std::map<std::pair<int64_t, uint64_t>, std::function<void()>> m_events;
    DriftClock m_senderClock;
    DriftClock m_receiverClock;
    Link m_toReceiver;
    Link m_toSender;
    bench::InertDispatch m_dispatch;
    AudioStreamer m_streamer;
    MacReceiver m_receiver;
    std::vector<float> m_block = std::vector<float>(kFrame);
    std::vector<float> m_out = std::vector<float>(kFrame);
    double m_phase = 0;
    int64_t m_lastWritten = 0;
    std::map<int64_t, uint32_t> m_frameAt; // ring position of a decoded frame's first sample -> sequence
};

void alignment(benchmark::State& state)
{
    const auto trace = static_cast<Trace>(state.range(0));
    const double ppm = static_cast<double>(state.range(1));
    Tally tally;
    for (auto _ : state) {
        tally = {};
        for (uint64_t seed = 0; seed < kTraces; ++seed)
            Simulation(trace, ppm, seed, tally).run();
    }
    std::vector<double> absolute;
    for (double e : tally.errorsUs)
        absolute.push_back(std::abs(e));
    std::sort(absolute.begin(), absolute.end());
    const auto pulls = static_cast<double>(std::max<size_t>(absolute.size(), 1));
    double sum = 0;
    for (double e : absolute)
        sum += e;
    const double offsetTermMs = tally.offsetTermUs / pulls / 1000;
    const double mixerViewMs = tally.mixerViewUs / pulls / 1000;
    const double positionTermMs = tally.positionTermUs / pulls / 1000;
    state.counters["mean_ms"] = sum / pulls / 1000;
    state.counters["p99_ms"] = absolute.empty() ? 0 : absolute[absolute.size() * 99 / 100] / 1000;
    state.counters["goal_mean_ms"] = kGoalMeanMs;
    state.counters["goal_p99_ms"] = kGoalP99Ms;
    state.counters["pulls"] = static_cast<double>(absolute.size());
    state.counters["underruns"] = tally.underruns;
    state.counters["bias_ms"] = offsetTermMs + mixerViewMs + positionTermMs; // signed mean error
    state.counters["offset_term_ms"] = offsetTermMs;
    state.counters["clock_offset_err_ms"] = tally.offsetSizeUs / pulls / 1000;
    state.counters["mixer_view_ms"] = mixerViewMs;
    state.counters["position_term_ms"] = positionTermMs;
    state.SetLabel(std::string(trace == Trace::lan ? "LAN" : "Wi-Fi") + ", sender " + (ppm > 0 ? "+" : "")
                   + std::to_string(static_cast<int>(ppm)) + " ppm, 120 ms target");
}
BENCHMARK(alignment)
    ->ArgNames({ "trace", "ppm" })
    ->Args({ static_cast<int>(Trace::lan), 0 })
    ->Args({ static_cast<int>(Trace::lan), 100 })
    ->Args({ static_cast<int>(Trace::lan), -100 })
    ->Args({ static_cast<int>(Trace::wifi), 0 })
    ->Args({ static_cast<int>(Trace::wifi), 100 })
    ->Args({ static_cast<int>(Trace::wifi), -100 })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
