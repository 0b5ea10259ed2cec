#include "audio/mac_receiver.h"

#include "audio/audio_format.h"
#include "audio/audio_level.h"
#include "audio/mac_recorder.h"
#include "wire/eco_base36.h"
#include "wire/timed_audio_header.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace quillon {

namespace {

constexpr size_t kMinDatagram = 3;
constexpr uint32_t kMaxConcealedGap = 3;
using AudioFormat::kFrameUs;
using AudioFormat::kSampleRate;
constexpr size_t kMixTmpSize = 4096;
constexpr float kGateOffDb = -99.0f;
constexpr float kGateStep = 0.35f;
constexpr double kMeterOffset = 0.00001;
constexpr float kIdleMeterDecay = 0.85f;
constexpr float kMeterDecay = 0.8f;
constexpr double kErrorSmoothing = 0.05;
constexpr double kAdaptiveBeyondUs = 1'000'000;
constexpr double kFineControlUs = 40'000;
constexpr int64_t kMaxControllerStepUs = 200'000;

// Anchors and clock offsets come from the network and may lie anywhere in 64 bits; sums of them
// are taken in 128 bits.
using Wide = __int128;

// The session byte that frames of the anchor's session carry; 255 for a sid that does not decode.
uint8_t sessionByte(const Eco::Anchor& anchor)
{
    const std::optional<int64_t> sid = Eco::decodeBase36(anchor.sid);
    return sid ? static_cast<uint8_t>(*sid & 0xFF) : 255;
}

void playAdaptively(RxPeer& peer)
{
    peer.jb.timedRatio.reset();
    peer.errInit = false;
}

void restartController(RxPeer& peer, int64_t nowUs)
{
    peer.pi = {};
    peer.lastPiUs = nowUs;
}

// Receive meters stay within 0 to 1.
float meter(double db)
{
    return static_cast<float>(std::clamp(AudioLevel::meterFraction(db), 0.0, 1.0));
}

} // namespace

MacReceiver::MacReceiver(const Clock& clock)
    : m_clock(clock)
    , m_mixTmp(kMixTmpSize, 0.0f)
{
}

MacReceiver::~MacReceiver() = default;

RxPeer* MacReceiver::find(std::string_view ip) const
{
    const auto it = m_peers.find(ip);
    return it == m_peers.end() ? nullptr : it->second.get();
}

void MacReceiver::accept(std::string_view ip, std::string_view name, std::string_view route)
{
    // A peer zero-fills a second of ring and makes a decoder: built before the lock so that no
    // render thread waits for that, and freed after it when the address is already a peer.
    auto candidate = std::make_unique<RxPeer>(std::string(ip), std::string(name), false, m_clock.now());
    candidate->route = route;
    std::lock_guard lock(m_lock);
    if (RxPeer* peer = find(ip)) {
        peer->name = name;
        return;
    }
    m_peers.emplace(std::string(ip), std::move(candidate));
}

void MacReceiver::remove(std::string_view ip)
{
    PeerTable::node_type removed;
    {
        std::lock_guard lock(m_lock);
        const auto it = m_peers.find(ip);
        if (it == m_peers.end())
            return;
        removed = m_peers.extract(it);
    }
    // The recorder's queue finishes every block handed over before; the peer and its decoder go
    // with `removed`, outside the lock.
    RxPeer& peer = *removed.mapped();
    if (peer.recorder) {
        peer.recorder->closeAndWait();
        peer.recorder.reset();
    }
}

std::shared_ptr<MacRecorder> MacReceiver::setRecorder(std::string_view ip, std::shared_ptr<MacRecorder> recorder)
{
    std::shared_ptr<MacRecorder> previous;
    {
        std::lock_guard lock(m_lock);
        RxPeer* peer = find(ip);
        if (!peer)
            return nullptr; // the unused `recorder` is released after the lock
        previous = std::exchange(peer->recorder, std::move(recorder));
    }
    return previous;
}

void MacReceiver::pushLocal(std::span<const float> samples, std::string_view route)
{
    // The ring keeps one second; a longer block would lose its start there anyway.
    samples = samples.last(std::min(samples.size(), static_cast<size_t>(FloatRing::kCapacity)));
    const WallTime now = m_clock.now();
    const int64_t nowUs = m_clock.uptimeUs();
    std::lock_guard lock(m_lock);
    auto it = m_peers.find(kLocalKey);
    if (it == m_peers.end()) {
        auto local = std::make_unique<RxPeer>(std::string(kLocalKey), "You", true, now);
        it = m_peers.emplace(std::string(kLocalKey), std::move(local)).first;
    }
    RxPeer& peer = *it->second;
    peer.route = route;
    peer.jb.push(samples.data(), static_cast<int>(samples.size()), nowUs);
    peer.heard = now;
}

bool MacReceiver::handleAudio(std::span<const uint8_t> bytes, std::string_view ip)
{
    // Both outlive the lock: the recorder gets its copy after the release.
    std::shared_ptr<MacRecorder> recorder;
    std::vector<float> recorded;
    const WallTime now = m_clock.now();
    const int64_t nowUs = m_clock.uptimeUs();
    {
        std::lock_guard lock(m_lock);
        RxPeer* peer = find(ip);
        if (!peer || !peer->decoder)
            return false;
        peer->heard = now;
        ++peer->packets;
        if (bytes.size() < kMinDatagram)
            return true;

        // With timed audio off, a datagram that looks timed is decoded whole as a bare packet.
        const std::optional<TimedAudioHeader> header = m_ecoAudio ? TimedAudioHeader::parse(bytes) : std::nullopt;
        const bool timed = header.has_value();
        const TimedAudioHeader frame = header.value_or(TimedAudioHeader {});
        const std::span<const uint8_t> packet = timed ? frame.packet : bytes;
        float* scratch = peer->decodeScratch.data();

        if (timed) {
            const EcoSeqTracker::Result result = peer->seq.update(frame.sid, frame.seq, nowUs);
            if (result.outcome == EcoSeqTracker::Outcome::late || result.outcome == EcoSeqTracker::Outcome::duplicate)
                return true;
            if (result.outcome == EcoSeqTracker::Outcome::gap && result.gapCount <= kMaxConcealedGap) {
                for (uint32_t i = 0; i < result.gapCount; ++i) {
                    const int concealed = peer->conceal(scratch, AudioFormat::kFrame);
                    if (concealed > 0)
                        peer->jb.push(scratch, concealed, nowUs);
                }
            }
        }

        const int64_t buffered = peer->jb.fill();
        const auto length = static_cast<int32_t>(std::min<size_t>(packet.size(), std::numeric_limits<int32_t>::max()));
        const int decoded = OpusCodec::decodeFloat(peer->decoder.get(), packet.data(), length, scratch,
                                                   OpusCodec::kMaxFrameSamples);
        if (decoded < 1)
            return true;
        peer->jb.push(scratch, decoded, nowUs);
        if (timed)
            alignToAnchor(*peer, frame.sid, frame.seq, nowUs,
                          static_cast<double>(buffered) * 1'000'000.0 / static_cast<double>(kSampleRate));
        if (peer->recorder) {
            recorder = peer->recorder;
            recorded.assign(scratch, scratch + decoded);
        }
    }
    if (recorder)
        recorder->write(std::move(recorded));
    return true;
}

int64_t MacReceiver::latencyUs(std::string_view uid) const
{
    const auto it = m_outLatencyUs.find(uid);
    return it == m_outLatencyUs.end() ? kDefaultLatencyUs : it->second;
}

void MacReceiver::alignToAnchor(RxPeer& peer, uint8_t sid, uint32_t seq, int64_t nowUs, double bufferedUs)
{
    if (!peer.anchor || !peer.clock.valid || sid != sessionByte(*peer.anchor)) {
        playAdaptively(peer);
        return;
    }
    const auto d = static_cast<int32_t>(seq - static_cast<uint32_t>(peer.anchor->seq0)); // wraps
    // When the frame is due on this Mac's clock, and how late it would sound from here.
    const Wide localUs = Wide { peer.anchor->t0 } + Wide { d } * kFrameUs - peer.clock.offsetUs;
    const double err = bufferedUs + static_cast<double>(Wide { nowUs } + latencyUs(peer.route) - localUs);
    if (std::abs(err) > kAdaptiveBeyondUs) {
        playAdaptively(peer);
        return;
    }

    if (peer.errInit) {
        peer.errUs += (err - peer.errUs) * kErrorSmoothing;
    } else {
        peer.errUs = err;
        peer.errInit = true;
        restartController(peer, nowUs);
    }

    if (std::abs(peer.errUs) <= kFineControlUs) {
        const int64_t dtUs = std::min(nowUs - peer.lastPiUs, kMaxControllerStepUs);
        peer.lastPiUs = nowUs;
        const double skew = peer.clockStable() ? peer.clock.skewPpm : 0.0;
        peer.jb.timedRatio = peer.pi.update(peer.errUs, static_cast<double>(dtUs), skew);
        return;
    }

    // Too far off to steer: jump. |errUs| stays within the 1 s bound above.
    const auto errUs = static_cast<int64_t>(std::trunc(peer.errUs));
    if (errUs > 0)
        peer.jb.ring.readPos += std::min(peer.jb.fill(), errUs * kSampleRate / 1'000'000);
    else
        peer.jb.padSilence(-errUs);
    peer.errUs = 0;
    restartController(peer, nowUs);
    peer.jb.timedRatio = 1.0;
}

void MacReceiver::render(std::string_view uid, float* out, int count)
{
    if (count <= 0)
        return;
    std::fill(out, out + count, 0.0f);
    const int64_t nowUs = m_clock.uptimeUs();
    {
        std::lock_guard lock(m_lock);
        if (m_mixTmp.size() < static_cast<size_t>(count))
            m_mixTmp.assign(std::max(static_cast<size_t>(count), kMixTmpSize), 0.0f);
        for (auto& [_, peer] : m_peers) {
            if (peer->route == uid)
                mix(*peer, out, count, nowUs);
        }
    }
    for (int i = 0; i < count; ++i)
        out[i] = AudioFormat::clampSample(out[i]);
}

void MacReceiver::mix(RxPeer& peer, float* out, int count, int64_t nowUs)
{
    float* samples = m_mixTmp.data();
    peer.jb.minMs = m_delayMs;
    if (!peer.jb.pull(samples, count, nowUs, peer.concealFn())) {
        peer.level *= kIdleMeterDecay;
        return;
    }
    double rms = AudioLevel::rms({ samples, static_cast<size_t>(count) });
    if (!std::isfinite(rms))
        rms = 0;
    const double db = AudioLevel::db(rms, kMeterOffset);

    const bool open = m_gateDb <= kGateOffDb || db > m_gateDb;
    peer.gateGain += ((open ? 1.0f : 0.0f) - peer.gateGain) * kGateStep;

    const bool silenced = m_globalMuted || peer.muted;
    const float g = silenced ? 0.0f : peer.gateGain * peer.gain;
    for (int i = 0; i < count; ++i)
        out[i] += samples[i] * g;

    // The meter shows what the peer sends, before gate and gain; a muted peer reads 0.
    peer.level = std::max(silenced ? 0.0f : meter(db), peer.level * kMeterDecay);
}

void MacReceiver::setAnchor(std::string_view ip, std::optional<Eco::Anchor> anchor)
{
    std::lock_guard lock(m_lock);
    if (RxPeer* peer = find(ip))
        peer->anchor = std::move(anchor);
}

std::vector<std::string> MacReceiver::remoteKeys() const
{
    std::vector<std::string> keys;
    std::lock_guard lock(m_lock);
    for (const auto& [key, peer] : m_peers) {
        if (!peer->isLocal)
            keys.push_back(key);
    }
    return keys;
}

std::string MacReceiver::healthReport() const
{
    std::string report;
    std::lock_guard lock(m_lock);
    for (const auto& [_, peer] : m_peers) {
        const EcoSeqTracker& seq = peer->seq;
        const EcoClockFilter& clock = peer->clock;
        if (peer->isLocal || (!clock.valid && !seq.have))
            continue;
        using WideUnsigned = unsigned __int128; // lost × 1000 of a hostile stream stays exact
        const WideUnsigned frames = WideUnsigned { seq.received } + seq.lost;
        const auto lossPermille = frames == 0 ? 0 : static_cast<uint64_t>(WideUnsigned { seq.lost } * 1000 / frames);
        const auto jitterTenthsMs = static_cast<int64_t>(seq.jitterUs / 1000.0 * 10.0);
        const int64_t bufferMs = peer->jb.fill() * 1000 / kSampleRate;
        if (!report.empty())
            report += ';';
        report += peer->ip + ':' + std::to_string(clock.bestRttUs) + ':' + std::to_string(lossPermille) + ':'
            + std::to_string(jitterTenthsMs) + ':' + std::to_string(bufferMs) + ':' + std::to_string(clock.offsetUs)
            + ':' + (peer->clockStable() ? '1' : '0') + ':' + std::to_string(static_cast<int64_t>(clock.skewPpm));
    }
    return report;
}

std::vector<MacReceiver::Info> MacReceiver::snapshot() const
{
    std::vector<Info> infos;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [_, peer] : m_peers) {
            if (peer->isLocal)
                continue;
            infos.push_back({ peer->ip, peer->name, peer->level, peer->muted, peer->gain, peer->route,
                              peer->recorder != nullptr, peer->started, peer->heard, peer->packets,
                              peer->jb.underruns });
        }
    }
    // Peers started at the same time stay in table order, which is address order.
    std::sort(infos.begin(), infos.end(),
              [](const Info& a, const Info& b) { return std::tie(a.since, a.ip) < std::tie(b.since, b.ip); });
    return infos;
}

std::vector<std::string> MacReceiver::peerRoutes(const PeerTable& peers)
{
    std::vector<std::string> routes;
    routes.reserve(peers.size());
    for (const auto& [_, peer] : peers)
        routes.push_back(peer->route);
    return routes;
}

std::vector<std::string> MacReceiver::routesInUse() const
{
    std::lock_guard lock(m_lock);
    return peerRoutes(m_peers);
}

bool MacReceiver::hasPeer(std::string_view ip) const
{
    std::lock_guard lock(m_lock);
    return find(ip) != nullptr;
}

int MacReceiver::delayMs() const
{
    std::lock_guard lock(m_lock);
    return m_delayMs;
}

void MacReceiver::setDelayMs(int ms)
{
    setLocked(m_delayMs, ms);
}

void MacReceiver::setGateDb(float db)
{
    setLocked(m_gateDb, db);
}

void MacReceiver::setGlobalMuted(bool muted)
{
    setLocked(m_globalMuted, muted);
}

void MacReceiver::setEcoAudio(bool on)
{
    std::lock_guard lock(m_lock);
    m_ecoAudio = on;
    if (on)
        return;
    for (auto& [_, peer] : m_peers) {
        playAdaptively(*peer);
        peer->pi = {};
    }
}

void MacReceiver::setOutLatencyUs(std::string_view uid, int64_t us)
{
    std::lock_guard lock(m_lock);
    m_outLatencyUs.insert_or_assign(std::string(uid), us);
}

} // namespace quillon
