#include "audio/mac_receiver.h"

#include "audio/audio_format.h"
#include "audio/audio_level.h"
#include "audio/mac_recorder.h"
#include "platform/audio_output.h"
#include "wire/eco_base36.h"
#include "wire/timed_audio_header.h"

#include <algorithm>
#include <array>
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
constexpr int kMixFrames = static_cast<int>(AudioOutput::kMaxRenderFrames);
constexpr float kGateOffDb = -99.0f;
constexpr float kGateStep = 0.35f;
constexpr double kMeterOffset = 0.00001;
constexpr float kIdleMeterDecay = 0.85f;
constexpr float kMeterDecay = 0.8f;
constexpr double kErrorSmoothing = 0.05;
constexpr double kAdaptiveBeyondUs = 1'000'000;
constexpr double kFineControlUs = 40'000;
constexpr int64_t kMaxControllerStepUs = 200'000;
constexpr int64_t kLateWakeShare = 16;

int64_t durationUs(int64_t samples)
{
    return samples * 1'000'000 / kSampleRate;
}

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
    peer.jb.setTimedRatio(std::nullopt);
    peer.errInit = false;
}

// When the sample at the peer's read position leaves the speaker if the output pulls now: where
// the last pull's samples run out while the card still plays them, since it plays its buffer
// back to back however late the next pull wakes; once they have run out (the card ran dry, or
// the output stopped), the output's latency from now.
int64_t readPositionSoundsUs(const RxPeer& peer, int64_t nowUs, int64_t latencyUs)
{
    return nowUs < peer.playAtUs ? peer.playAtUs : nowUs + latencyUs;
}

void restartController(RxPeer& peer, int64_t nowUs)
{
    peer.pi = {};
    peer.lastPiUs = nowUs;
}

// A table entry made outside the lock, so that putting it into the table there allocates nothing.
MacReceiver::PeerTable::node_type tableEntry(std::string_view key, std::unique_ptr<RxPeer> peer)
{
    MacReceiver::PeerTable one;
    one.emplace(std::string(key), std::move(peer));
    return one.extract(one.begin());
}

// Sets `to` to `from` in place when it fits, or by taking `spare` when that already holds `from`;
// false when either would allocate.
bool assignWithoutAllocating(std::string& to, std::string_view from, std::string& spare)
{
    if (to.capacity() >= from.size()) {
        to.assign(from);
        return true;
    }
    if (spare != from)
        return false;
    to.swap(spare);
    return true;
}

// A peer's health figures, copied under the lock and formatted after it. The sequence figures
// come from the inbox, under its own lock, after the receiver's is released.
struct HealthRecord {
    std::shared_ptr<RxInbox> inbox;
    bool clockValid = false;
    std::string ip;
    int64_t rttUs = 0;
    uint64_t lossPermille = 0;
    int64_t jitterTenthsMs = 0;
    int64_t bufferMs = 0;
    int64_t offsetUs = 0;
    bool stable = false;
    int64_t skewPpm = 0;
};

// Receive meters stay within 0 to 1.
float meter(double db)
{
    return static_cast<float>(std::clamp(AudioLevel::meterFraction(db), 0.0, 1.0));
}

} // namespace

MacReceiver::MacReceiver(const Clock& clock)
    : m_clock(clock)
    , m_mixTmp(std::make_unique<float[]>(kMixFrames))
    , m_inboxes(std::make_shared<const InboxTable>())
    , m_takenInboxes(m_inboxes)
{
}

MacReceiver::~MacReceiver() = default;

bool MacReceiver::insertPeer(PeerTable::node_type& entry)
{
    auto result = m_peers.insert(std::move(entry));
    entry = std::move(result.node);
    return result.inserted;
}

template <typename Record, typename Wanted, typename Reserve, typename Copy>
size_t MacReceiver::copyPeers(std::vector<Record>& records, Wanted wanted, Reserve reserve, Copy copy) const
{
    size_t longestText = 0;
    for (;;) {
        MutexLock lock(m_lock);
        size_t count = 0;
        size_t longest = 0;
        for (const auto& [_, peer] : m_peers) {
            if (!wanted(*peer))
                continue;
            ++count;
            longest = std::max({ longest, peer->ip.size(), peer->name.size(), peer->route.size() });
        }
        if (count <= records.size() && longest <= longestText) {
            size_t copied = 0;
            for (const auto& [_, peer] : m_peers) {
                if (wanted(*peer))
                    copy(*peer, records[copied++]);
            }
            return copied;
        }
        lock.unlock();
        longestText = std::max(longestText, longest);
        records.resize(std::max(records.size(), count));
        for (Record& record : records)
            reserve(record, longestText);
    }
}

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
    std::shared_ptr<RxInbox> inbox = candidate->inbox;
    PeerTable::node_type entry = tableEntry(ip, std::move(candidate));
    std::string oldName(name); // the known peer's name trades places with this one
    {
        MutexLock lock(m_lock);
        if (RxPeer* peer = find(ip)) {
            peer->name.swap(oldName);
            return;
        }
    }
    // The inbox is published first: a datagram that comes in between waits there for the peer.
    publishInbox(ip, std::move(inbox));
    MutexLock lock(m_lock);
    insertPeer(entry);
}

void MacReceiver::publishInbox(std::string_view ip, std::shared_ptr<RxInbox> inbox)
{
    std::shared_ptr<const InboxTable> current;
    {
        MutexLock lock(m_inboxLock);
        current = m_inboxes;
    }
    auto next = std::make_shared<InboxTable>(*current);
    if (inbox)
        next->insert_or_assign(std::string(ip), std::move(inbox));
    else if (const auto it = next->find(ip); it != next->end())
        next->erase(it);
    else
        return;
    std::shared_ptr<const InboxTable> published = std::move(next);
    MutexLock lock(m_inboxLock);
    m_inboxes.swap(published); // the old table goes with `published`, after the lock
    m_inboxPublished.fetch_add(1, std::memory_order_release);
}

const MacReceiver::InboxTable& MacReceiver::takenInboxes()
{
    if (m_inboxPublished.load(std::memory_order_acquire) != m_taken) {
        std::shared_ptr<const InboxTable> previous; // let go of after the lock
        MutexLock lock(m_inboxLock);
        previous = std::exchange(m_takenInboxes, m_inboxes);
        m_taken = m_inboxPublished.load(std::memory_order_relaxed);
    }
    return *m_takenInboxes;
}

void MacReceiver::remove(std::string_view ip)
{
    PeerTable::node_type removed;
    {
        MutexLock lock(m_lock);
        const auto it = m_peers.find(ip);
        if (it == m_peers.end())
            return;
        removed = m_peers.extract(it);
    }
    // The network thread may still hold the inbox for a datagram; what it queues there goes with
    // the inbox. The recorder's queue finishes every block handed over before; the peer goes with
    // `removed`, outside the lock.
    RxPeer& peer = *removed.mapped();
    publishInbox(ip, nullptr);
    {
        RxInbox& inbox = *peer.inbox;
        MutexLock lock(inbox.lock);
        inbox.recorder.reset();
    }
    if (peer.recorder) {
        peer.recorder->closeAndWait();
        peer.recorder.reset();
    }
}

std::shared_ptr<MacRecorder> MacReceiver::setRecorder(std::string_view ip, std::shared_ptr<MacRecorder> recorder)
{
    std::shared_ptr<MacRecorder> previous;
    std::shared_ptr<RxInbox> inbox;
    {
        MutexLock lock(m_lock);
        RxPeer* peer = find(ip);
        if (!peer)
            return nullptr; // the unused `recorder` is released after the lock
        inbox = peer->inbox;
        previous = std::exchange(peer->recorder, recorder);
    }
    RxInbox& box = *inbox;
    MutexLock lock(box.lock);
    box.recorder = std::move(recorder);
    return previous;
}

void MacReceiver::pushLocal(std::span<const float> samples, std::string_view route)
{
    // The ring keeps one second; a longer block would lose its start there anyway.
    samples = samples.last(std::min(samples.size(), static_cast<size_t>(FloatRing::kCapacity)));
    const WallTime now = m_clock.now();
    const int64_t nowUs = m_clock.uptimeUs();
    // The monitor's peer, and a route text that does not fit, are made before the lock.
    PeerTable::node_type entry;
    std::string spareRoute;
    for (;;) {
        MutexLock lock(m_lock);
        RxPeer* peer = find(kLocalKey);
        if (!peer && entry && insertPeer(entry))
            peer = find(kLocalKey);
        if (peer && assignWithoutAllocating(peer->route, route, spareRoute)) {
            peer->jb.push(samples.data(), static_cast<int>(samples.size()), nowUs);
            peer->inbox->heard = now;
            return;
        }
        lock.unlock();
        if (peer) {
            spareRoute.assign(route);
        } else {
            auto local = std::make_unique<RxPeer>(std::string(kLocalKey), "You", true, now);
            local->route = route;
            entry = tableEntry(kLocalKey, std::move(local));
        }
    }
}

bool MacReceiver::handleAudio(std::span<const uint8_t> bytes, std::string_view ip)
{
    const InboxTable& table = takenInboxes();
    const auto found = table.find(ip);
    if (found == table.end() || !found->second->canDecode)
        return false;
    RxInbox& inbox = *found->second;
    const WallTime now = m_clock.now();
    const int64_t nowUs = m_clock.uptimeUs();
    inbox.heard = now;
    inbox.packets.fetch_add(1, std::memory_order_relaxed);
    if (bytes.size() < kMinDatagram)
        return true;

    // With timed audio off, a datagram that looks timed is decoded whole as a bare packet.
    const std::optional<TimedAudioHeader> header = m_ecoAudio ? TimedAudioHeader::parse(bytes) : std::nullopt;
    const bool timed = header.has_value();
    const TimedAudioHeader frame = header.value_or(TimedAudioHeader {});
    const std::span<const uint8_t> packet = timed ? frame.packet : bytes;

    // The recorder gets its copy after the release, allocated there and no bigger than the
    // packet, since it may wait in the recorder's queue.
    std::shared_ptr<MacRecorder> recorder;
    std::array<float, OpusCodec::kMaxFrameSamples> recorded;
    size_t recordedCount = 0;
    {
        MutexLock lock(inbox.lock);
        // Decodes straight into the queue; into scratch when the queue is full, so that the
        // decoder's state still follows the stream. Samples decoded, below 1 for none.
        const auto decodeFrame = [&inbox](RxInbox::Note note, const uint8_t* data, int32_t length,
                                          int expected) REQUIRES(inbox.lock) {
            const int capacity = expected > 0 ? std::min(expected, OpusCodec::kMaxFrameSamples)
                                              : OpusCodec::kMaxFrameSamples;
            float* out = inbox.reserve(capacity);
            const bool queued = out != nullptr;
            if (!queued)
                out = inbox.scratch.data();
            note.count = OpusCodec::decodeFloat(inbox.decoder.get(), data, length, out, capacity);
            if (queued && note.count > 0)
                inbox.post(note);
            return std::pair { note.count, static_cast<const float*>(out) };
        };
        if (timed) {
            const EcoSeqTracker::Result result = inbox.seq.update(frame.sid, frame.seq, nowUs);
            if (result.outcome == EcoSeqTracker::Outcome::late || result.outcome == EcoSeqTracker::Outcome::duplicate)
                return true;
            if (result.outcome == EcoSeqTracker::Outcome::gap && result.gapCount <= kMaxConcealedGap) {
                for (uint32_t i = 0; i < result.gapCount; ++i)
                    decodeFrame({ RxInbox::Kind::concealed, 0, 0, 0, nowUs }, nullptr, 0, AudioFormat::kFrame);
            }
        }

        const auto length = static_cast<int32_t>(std::min<size_t>(packet.size(), std::numeric_limits<int32_t>::max()));
        const auto [decoded, samples] = decodeFrame({ timed ? RxInbox::Kind::timed : RxInbox::Kind::bare, frame.sid,
                                                      frame.seq, 0, nowUs },
                                                    packet.data(), length,
                                                    OpusCodec::packetSamples(packet.data(), length));
        if (decoded < 1)
            return true;
        if (inbox.recorder) {
            recorder = inbox.recorder;
            recordedCount = static_cast<size_t>(decoded);
            std::copy_n(samples, recordedCount, recorded.begin());
        }
    }
    if (recorder)
        recorder->write(std::vector<float>(recorded.begin(), recorded.begin() + recordedCount));
    return true;
}

void MacReceiver::takeInbox(RxPeer& peer)
{
    // Frames go from the inbox's memory into the jitter buffer, copied once.
    RxInbox& inbox = *peer.inbox;
    RxInbox::Note note;
    while (const float* samples = inbox.front(note)) {
        // A frame is aligned against the samples buffered before it, as when it arrived: the
        // jitter buffer changes only here and in pulls, and the pulls come after.
        const int64_t buffered = peer.jb.fill();
        peer.jb.push(samples, note.count, note.arrivalUs);
        if (note.kind == RxInbox::Kind::timed && m_ecoAudio)
            alignToAnchor(peer, note.sid, note.seq, note.arrivalUs,
                          static_cast<double>(buffered) * 1'000'000.0 / static_cast<double>(kSampleRate));
        inbox.drop(note);
    }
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
    // When the frame is due on this Mac's clock, and how late it would sound from here. The
    // buffered samples start to sound where the output's last pull left off, not now: between
    // two pulls the read position stands still while time runs on.
    const Wide localUs = Wide { peer.anchor->t0 } + Wide { d } * kFrameUs - peer.clock.offsetAt(nowUs);
    const int64_t playUs = readPositionSoundsUs(peer, nowUs, latencyUs(peer.route));
    const double err = bufferedUs + static_cast<double>(Wide { playUs } - localUs);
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
        // The drift of the very offset that times the due dates: skewPpm trails a drift by
        // minutes, and the clock counts as unstable while its filtered offset still moves.
        peer.jb.setTimedRatio(peer.pi.update(peer.errUs, static_cast<double>(dtUs), peer.clock.driftPpm()));
        return;
    }

    // Too far off to steer: jump. |errUs| stays within the 1 s bound above.
    const auto errUs = static_cast<int64_t>(std::trunc(peer.errUs));
    if (errUs > 0)
        peer.jb.skip(errUs * kSampleRate / 1'000'000);
    else
        peer.jb.padSilence(-errUs);
    peer.errUs = 0;
    restartController(peer, nowUs);
    peer.jb.setTimedRatio(1.0);
}

void MacReceiver::render(std::string_view uid, float* out, int count)
{
    if (count <= 0)
        return;
    std::fill(out, out + count, 0.0f);
    const int64_t nowUs = m_clock.uptimeUs();
    {
        MutexLock lock(m_lock);
        // Every inbox, not only this output's: a peer whose output stalls still keeps its newest
        // second in its jitter buffer, as it would without the inbox in between. The samples a
        // mix reads were written a buffer's depth ago and have left the cache: asked for here,
        // they arrive while the other inboxes are taken.
        for (auto& [_, peer] : m_peers) {
            takeInbox(*peer);
            if (peer->route == uid)
                peer->jb.prefetch(std::min(count, kMixFrames));
        }
        const int64_t latency = latencyUs(uid);
        for (int done = 0; done < count; done += kMixFrames) {
            const int part = std::min(kMixFrames, count - done);
            for (auto& [_, peer] : m_peers) {
                if (peer->route == uid)
                    mix(*peer, out + done, part, nowUs, latency + durationUs(done));
            }
        }
    }
    for (int i = 0; i < count; ++i)
        out[i] = AudioFormat::clampSample(out[i]);
}

void MacReceiver::mix(RxPeer& peer, float* out, int count, int64_t nowUs, int64_t latencyUs)
{
    float* samples = m_mixTmp.get();
    peer.jb.setMinMs(delayMs());
    const bool audible = peer.jb.pull(samples, count, nowUs, peer.concealFn());
    // A pull that wakes late while the card still plays the last one's samples sounds where they
    // run out, not a latency after the wake-up: timing from wake-ups would put every sample as
    // late as the audio thread's scheduling delay. A small share of the lateness is still taken,
    // so that the estimate follows a card whose crystal runs slower than the system clock; a
    // pull that comes early (a faster crystal) is taken as it is.
    int64_t playUs = readPositionSoundsUs(peer, nowUs, latencyUs);
    if (playUs == peer.playAtUs)
        playUs += static_cast<int64_t>((Wide { nowUs } + latencyUs - playUs) / kLateWakeShare);
    peer.playAtUs = std::min(playUs, nowUs + latencyUs) + durationUs(count);
    if (!audible) {
        peer.level *= kIdleMeterDecay;
        return;
    }
    const std::span<const float> pulled { samples, static_cast<size_t>(count) };
    const bool silenced = m_globalMuted || peer.muted;
    const auto gain = [&] { return silenced ? 0.0f : peer.gateGain * peer.gain; };
    // Without the gate the gain does not wait for the level: the samples are measured and mixed
    // in one pass.
    const bool gateOff = m_gateDb <= kGateOffDb;
    if (gateOff)
        peer.gateGain += (1.0f - peer.gateGain) * kGateStep;
    double rms = gateOff ? AudioLevel::rmsMixedInto(pulled, out, gain()) : AudioLevel::rms(pulled);
    if (!std::isfinite(rms))
        rms = 0;
    const double db = AudioLevel::db(rms, kMeterOffset);
    if (!gateOff) {
        peer.gateGain += ((db > m_gateDb ? 1.0f : 0.0f) - peer.gateGain) * kGateStep;
        const float g = gain();
        for (size_t i = 0; i < pulled.size(); ++i)
            out[i] += pulled[i] * g;
    }

    // The meter shows what the peer sends, before gate and gain; a muted peer reads 0.
    peer.level = std::max(silenced ? 0.0f : meter(db), peer.level * kMeterDecay);
}

void MacReceiver::setRoute(std::string_view ip, std::string route)
{
    withPeer(ip, [&route](RxPeer& peer) { peer.route.swap(route); });
}

void MacReceiver::setAnchor(std::string_view ip, std::optional<Eco::Anchor> anchor)
{
    MutexLock lock(m_lock);
    if (RxPeer* peer = find(ip)) {
        takeInbox(*peer); // frames that came before the anchor align against the old one
        peer->anchor.swap(anchor); // the old anchor's texts are freed after the lock
    }
}

std::vector<std::string> MacReceiver::remoteKeys() const
{
    std::vector<std::string> keys;
    const size_t count = copyPeers(
        keys, [](const RxPeer& peer) { return !peer.isLocal; },
        [](std::string& key, size_t bytes) { key.reserve(bytes); },
        [](const RxPeer& peer, std::string& key) { key.assign(peer.ip); });
    keys.resize(count);
    return keys;
}

std::string MacReceiver::healthReport() const
{
    std::vector<HealthRecord> records;
    const size_t count = copyPeers(
        records, [](const RxPeer& peer) { return !peer.isLocal; },
        [](HealthRecord& record, size_t bytes) { record.ip.reserve(bytes); },
        [](const RxPeer& peer, HealthRecord& record) {
            const EcoClockFilter& clock = peer.clock;
            record.inbox = peer.inbox;
            record.clockValid = clock.valid;
            record.ip.assign(peer.ip);
            record.rttUs = clock.bestRttUs;
            record.bufferMs = (peer.jb.fill() + peer.inbox->queued()) * 1000 / kSampleRate;
            record.offsetUs = clock.offsetUs;
            record.stable = peer.clockStable();
            record.skewPpm = static_cast<int64_t>(clock.skewPpm);
        });
    std::string report;
    for (size_t i = 0; i < count; ++i) {
        HealthRecord& r = records[i];
        EcoSeqTracker seq;
        {
            RxInbox& inbox = *r.inbox;
            MutexLock lock(inbox.lock);
            seq = inbox.seq;
        }
        if (!r.clockValid && !seq.have)
            continue;
        using WideUnsigned = unsigned __int128; // lost × 1000 of a hostile stream stays exact
        const WideUnsigned frames = WideUnsigned { seq.received } + seq.lost;
        r.lossPermille = frames == 0 ? 0 : static_cast<uint64_t>(WideUnsigned { seq.lost } * 1000 / frames);
        r.jitterTenthsMs = static_cast<int64_t>(seq.jitterUs / 1000.0 * 10.0);
        if (!report.empty())
            report += ';';
        report += r.ip + ':' + std::to_string(r.rttUs) + ':' + std::to_string(r.lossPermille) + ':'
            + std::to_string(r.jitterTenthsMs) + ':' + std::to_string(r.bufferMs) + ':' + std::to_string(r.offsetUs)
            + ':' + (r.stable ? '1' : '0') + ':' + std::to_string(r.skewPpm);
    }
    return report;
}

std::vector<MacReceiver::Info> MacReceiver::snapshot() const
{
    std::vector<Info> infos;
    const size_t count = copyPeers(
        infos, [](const RxPeer& peer) { return !peer.isLocal; },
        [](Info& info, size_t bytes) {
            info.ip.reserve(bytes);
            info.name.reserve(bytes);
            info.route.reserve(bytes);
        },
        [](const RxPeer& peer, Info& info) {
            info.ip.assign(peer.ip);
            info.name.assign(peer.name);
            info.route.assign(peer.route);
            info.level = peer.level;
            info.muted = peer.muted;
            info.gain = peer.gain;
            info.recording = peer.recorder != nullptr;
            info.since = peer.started;
            info.heard = peer.inbox->heard;
            info.packets = peer.inbox->packets;
            info.underruns = peer.jb.stats().underruns;
        });
    infos.resize(count);
    // Peers started at the same time stay in table order, which is address order.
    std::sort(infos.begin(), infos.end(),
              [](const Info& a, const Info& b) { return std::tie(a.since, a.ip) < std::tie(b.since, b.ip); });
    return infos;
}

std::vector<std::string> MacReceiver::routesInUse() const
{
    std::vector<std::string> routes;
    const size_t count = copyPeers(
        routes, [](const RxPeer&) { return true; }, [](std::string& route, size_t bytes) { route.reserve(bytes); },
        [](const RxPeer& peer, std::string& route) { route.assign(peer.route); });
    routes.resize(count);
    return routes;
}

bool MacReceiver::hasPeer(std::string_view ip) const
{
    MutexLock lock(m_lock);
    return find(ip) != nullptr;
}

void MacReceiver::setGateDb(float db)
{
    MutexLock lock(m_lock);
    m_gateDb = db;
}

void MacReceiver::setGlobalMuted(bool muted)
{
    MutexLock lock(m_lock);
    m_globalMuted = muted;
}

void MacReceiver::setEcoAudio(bool on)
{
    MutexLock lock(m_lock);
    for (auto& [_, peer] : m_peers)
        takeInbox(*peer);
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
    // A new output's entry is made before the lock.
    std::map<std::string, int64_t, std::less<>> made;
    for (;;) {
        MutexLock lock(m_lock);
        if (const auto it = m_outLatencyUs.find(uid); it != m_outLatencyUs.end()) {
            it->second = us;
            return;
        }
        if (!made.empty()) {
            m_outLatencyUs.insert(made.extract(made.begin()));
            return;
        }
        lock.unlock();
        made.emplace(std::string(uid), us);
    }
}

} // namespace quillon
