/*
 * Keeps a device in step with its peers: it exchanges capabilities, replicates registers, sends
 * clock probes and quality reports, and passes room messages on. Traffic enters through
 * noteTraffic and handle, while tick drives the periodic work. What a peer announced in its
 * capabilities gates the rest: register traffic, probes and reports go only to live peers with the
 * matching bit. Replication works by pulling: a digest is gossiped, and a receiver whose own
 * digest differs asks for the registers. One lock guards the per-host tables and is released
 * before hooks, engine, store or rooms are called.
 */
#include "eco/eco_sync.h"

#include "eco/parse_health_report.h"
#include "platform/mutex_lock.h"
#include "wire/eco_base36.h"
#include "wire/eco_caps.h"
#include "wire/eco_crc32.h"
#include "wire/eco_flag.h"
#include "wire/eco_register.h"
#include "wire/eco_state_message.h"
#include "wire/utf8_text.h"

#include <cmath>
#include <type_traits>
#include <variant>

namespace quillon {
namespace {

constexpr size_t kMaxDigestDigits = 8;

std::string boolText(bool value)
{
    return value ? "true" : "false";
}

// The writer id of a register that a legacy phone message sets: 20 bits of the sender's address.
std::string legacyWriter(const std::string& host)
{
    // The mask leaves at most 1048575, below 36^4 = 1679616, so there are at most four digits and
    // the padding length below cannot wrap around. A masked value of 5 becomes "0005".
    std::string id = Eco::base36(Eco::crc32(host) & 0xFFFFF);
    return std::string(4 - id.size(), '0') + id;
}

} // namespace

EcoSync::Flags EcoSync::flagsFrom(const SettingsStore& settings)
{
    return { ecoFlag(settings, EcoFeature::clock), ecoFlag(settings, EcoFeature::state),
             ecoFlag(settings, EcoFeature::audioV2) };
}

// Nothing means that the type sets no register, and applyLegacy then ignores the message.
std::optional<std::string> EcoSync::legacyKey(ControlType type)
{
    switch (type) {
    case ControlType::fxValue:
        return "fx";
    case ControlType::autoDj:
        return "dj";
    case ControlType::eqValue:
        return "eq";
    default:
        return std::nullopt;
    }
}

// The dump callback captures this object and sends through m_hooks, so the queue must not deliver
// once the hooks are destroyed.
EcoSync::EcoSync(std::string selfId, char platform, const Clock& clock, Dispatch& dispatch, Hooks hooks,
                 EcoAudioEngine* engine, std::shared_ptr<EcoRoomManager> rooms)
    : m_selfId(std::move(selfId))
    , m_platform(platform)
    , m_clock(clock)
    , m_hooks(std::move(hooks))
    , m_engine(engine)
    , m_store(clock)
    , m_rate(clock)
    , m_dumps(dispatch.makeSerialQueue("quillon.eco", QueuePriority::unspecified), kDumpPace,
              EcoStateStore::kMaxKeys,
              [this](const EcoAddress& to, const std::string& text) {
                  m_hooks.send(ControlType::stateRegister, to.host, to.port, text);
              })
    , m_rooms(std::move(rooms))
{
}

EcoSync::~EcoSync() = default;

// Lets one action per host through in each window; call it with m_lock held, as the tables are
// shared. A refused try leaves the old stamp in place, so steady traffic cannot postpone the next
// pass: with a window of 10 and a stamp at 0, tries at 4 and 9 fail, and one at 10 succeeds and
// becomes the new stamp.
bool EcoSync::claim(std::map<std::string, int64_t>& stamps, const std::string& host, int64_t window, int64_t nowUs)
{
    const auto it = stamps.find(host);
    if (it != stamps.end() && nowUs - it->second < window)
        return false;
    stamps.insert_or_assign(it, host, nowUs);
    return true;
}

std::optional<EcoSync::PeerCaps> EcoSync::livePeer(const std::string& host, int64_t nowUs) const
{
    // A peer that is no longer live can stay in the table until the next prune, so being present
    // is not enough.
    MutexLock lock(m_lock);
    const auto it = m_peers.find(host);
    if (it == m_peers.end() || !isLive(it->second, nowUs))
        return std::nullopt;
    return it->second;
}

std::optional<EcoSync::PeerCaps> EcoSync::peer(const std::string& host) const
{
    return livePeer(host, m_clock.uptimeUs());
}

std::vector<EcoSync::PeerCaps> EcoSync::livePeers() const
{
    const int64_t nowUs = m_clock.uptimeUs();
    std::vector<PeerCaps> live;
    MutexLock lock(m_lock);
    for (const auto& [_, peer] : m_peers) {
        if (isLive(peer, nowUs))
            live.push_back(peer);
    }
    return live;
}

// Sums table entries, not distinct hosts: a host with a peer record and an offer stamp counts
// twice.
size_t EcoSync::addressEntries() const
{
    MutexLock lock(m_lock);
    return m_peers.size() + m_lastCapsSent.size() + m_lastCapsReply.size() + m_lastDump.size() + m_lastPull.size()
        + m_probes.size() + m_rate.size();
}

void EcoSync::noteTraffic(const std::string& host, uint16_t port)
{
    const bool roomsOn = m_hooks.roomsOn();
    if (!m_hooks.flags().any() && !roomsOn)
        return;
    // The rooms hear of the traffic before the offer window is tested, or they would miss what
    // arrives inside it.
    if (roomsOn && m_rooms)
        m_rooms->touch(host);
    const int64_t nowUs = m_clock.uptimeUs();
    {
        MutexLock lock(m_lock);
        if (!claim(m_lastCapsSent, host, kOfferUs, nowUs))
            return;
    }
    sendCaps(host, port, false);
}

void EcoSync::sendCaps(const std::string& host, uint16_t port, bool reply)
{
    const Flags flags = m_hooks.flags();
    int64_t bits = 0;
    if (flags.audioV2)
        bits |= kTimedAudioBit;
    if (flags.clock)
        bits |= kClockBit;
    if (flags.state)
        bits |= kStateBit;
    if (m_hooks.roomsOn())
        bits |= kRoomsBit;
    // Quality has no switch of its own: the bit follows the same condition under which tick sends
    // reports.
    if (flags.clock || flags.audioV2)
        bits |= kQualityBit;
    if (const auto text = Eco::Caps { kProtocol, m_platform, bits, m_selfId, reply }.encode())
        m_hooks.send(ControlType::capabilities, host, port, *text);
}

bool EcoSync::handle(ControlType type, const std::string& host, uint16_t port, const std::string& text)
{
    // True means the message was consumed, even if it was dropped; false hands the type back to
    // the caller.
    switch (type) {
    case ControlType::capabilities:
    case ControlType::stateRegister:
    case ControlType::stateDigest:
    case ControlType::quality:
        if (!m_hooks.flags().any() && !m_hooks.roomsOn())
            return true;
        if (!m_rate.allow(host))
            return true;
        if (type == ControlType::capabilities)
            capsReceived(host, port, text);
        else if (type == ControlType::stateRegister)
            registerReceived(host, text);
        else if (type == ControlType::stateDigest)
            stateReceived(host, port, text);
        // A peer's quality report is taken and dropped: nothing here uses it.
        return true;
    default:
        if (!EcoRoomManager::isRoomType(type))
            return false;
        if (m_hooks.roomsOn() && m_rate.allow(host) && m_rooms && m_rooms->enabled())
            m_rooms->handle(type, host, port, text);
        return true;
    }
}

void EcoSync::capsReceived(const std::string& host, uint16_t port, const std::string& text)
{
    const std::optional<Eco::Caps> caps = Eco::Caps::parse(text);
    // Without the id test, a device that hears its own message would become its own peer.
    if (!caps || caps->id == m_selfId)
        return;
    const int64_t nowUs = m_clock.uptimeUs();
    const PeerCaps heard { host, port, caps->caps, caps->id, caps->plat, nowUs };
    bool wasLive = false;
    bool replyDue = false;
    {
        MutexLock lock(m_lock);
        // Liveness has to be read before the new record replaces the old one; afterwards an
        // arrival could not be told from a peer that never left.
        const auto it = m_peers.find(host);
        wasLive = it != m_peers.end() && isLive(it->second, nowUs);
        m_peers.insert_or_assign(it, host, heard);
        // A reply is never answered, which keeps two devices from replying to each other without
        // end. Offers are answered at most once per window and host.
        replyDue = !caps->reply && claim(m_lastCapsReply, host, kReplyUs, nowUs);
    }
    if (m_engine)
        m_engine->markTimedPeer(host, heard.has(kTimedAudioBit));
    if (!wasLive)
        m_hooks.peerArrived();
    // The reply goes out before the pull below, because a receiver running this code ignores pulls
    // from a host whose capabilities it does not know yet.
    if (replyDue)
        sendCaps(host, port, true);
    if (!wasLive && heard.has(kStateBit) && m_hooks.flags().state)
        pullAll(host, port);
}

// Both sides must take part: the local switch is on, and the host is a live peer that announced
// the state bit.
bool EcoSync::syncsState(const std::string& host) const
{
    if (!m_hooks.flags().state)
        return false;
    const std::optional<PeerCaps> caps = peer(host);
    return caps && caps->has(kStateBit);
}

void EcoSync::registerReceived(const std::string& host, const std::string& text)
{
    if (!syncsState(host))
        return;
    const std::optional<Eco::Register> reg = Eco::Register::parse(text);
    // merge settles order by version and writer, so registers may arrive repeatedly or out of
    // sequence.
    if (reg && reg->writer != m_selfId)
        m_store.merge(*reg);
}

// Each side repairs only its own store. A differing digest makes this device pull; what the sender
// lacks, it finds out from the digest that gossip sends to it.
void EcoSync::stateReceived(const std::string& host, uint16_t port, const std::string& text)
{
    if (!syncsState(host))
        return;
    const std::optional<Eco::StateMessage> message = Eco::parseStateMessage(text);
    if (!message)
        return;
    std::visit(
        [&](const auto& form) {
            using Form = std::decay_t<decltype(form)>;
            if constexpr (std::is_same_v<Form, Eco::StateMessage::Digest>) {
                // Only the digest decides; a differing count alone means nothing.
                if (m_store.summary().digest != form.digest)
                    pullAll(host, port);
            } else if constexpr (std::is_same_v<Form, Eco::StateMessage::PullAll>) {
                // An empty list stands for every register, both in dump and in the store.
                dump(host, port, {});
            } else {
                dump(host, port, form.keys);
            }
        },
        message->message);
}

void EcoSync::pullAll(const std::string& host, uint16_t port)
{
    // Several differing digests in quick succession lead to one pull per host and window.
    const int64_t nowUs = m_clock.uptimeUs();
    {
        MutexLock lock(m_lock);
        if (!claim(m_lastPull, host, kPullUs, nowUs))
            return;
    }
    if (const auto text = Eco::StateMessage { Eco::StateMessage::PullAll {} }.encode())
        m_hooks.send(ControlType::stateDigest, host, port, *text);
}

void EcoSync::dump(const std::string& host, uint16_t port, const std::vector<std::string>& keys)
{
    if (keys.empty()) {
        // Pulls of everything are paced per peer; pulls of named keys are not.
        const int64_t nowUs = m_clock.uptimeUs();
        MutexLock lock(m_lock);
        if (!claim(m_lastDump, host, kDumpUs, nowUs))
            return;
    }
    std::vector<std::optional<std::string>> texts;
    for (const Eco::Register& reg : m_store.registers(keys))
        texts.push_back(reg.encode()); // one that does not encode still takes its slot
    // The texts are fixed now but sent later by the queue. If a register changes meanwhile, its
    // old version still goes out, and a store that already holds the newer one refuses it in
    // merge.
    m_dumps.enqueue({ host, port }, std::move(texts));
}

void EcoSync::applyLegacy(ControlType type, const std::string& host, const std::string& text)
{
    const std::optional<std::string> key = legacyKey(type);
    if (!key || !m_hooks.flags().state)
        return;
    if (const std::optional<PeerCaps> caps = peer(host); caps && caps->has(kStateBit))
        return; // that peer sends its registers itself
    const std::optional<size_t> characters = graphemeCount(text);
    if (!characters || *characters == 0 || *characters > kMaxLegacyCharacters || text.find('|') != std::string::npos)
        return;
    // Without this test, a repeated message would raise the version each time although nothing had
    // changed.
    if (m_store.value(*key) == text)
        return;
    // Unlike value, get also returns tombstones, so a new value outranks a deletion: a tombstone
    // at version 4 leads to version 5. An absent key starts at 1.
    const std::optional<Eco::Register> stored = m_store.get(*key);
    m_store.merge({ *key, stored ? stored->ver + 1 : 1, legacyWriter(host), text });
}

void EcoSync::applyFlags(bool force)
{
    const Flags flags = m_hooks.flags();
    // The joined text lets one comparison cover all the settings the engine is given. The state
    // switch is left out because the engine does not receive it.
    const std::string key =
        boolText(flags.clock) + '|' + boolText(flags.audioV2) + '|' + std::to_string(m_hooks.targetMs());
    const int64_t nowUs = m_clock.uptimeUs();
    bool changed = false;
    std::vector<PeerCaps> peers;
    {
        MutexLock lock(m_lock);
        changed = force || key != m_appliedKey;
        if (changed)
            m_appliedKey = key;
        if (force) {
            for (const auto& [_, peer] : m_peers) {
                if (isLive(peer, nowUs))
                    peers.push_back(peer);
            }
        }
    }
    if (!m_engine)
        return;
    if (changed)
        m_engine->applyConfig(flags.clock, flags.audioV2, m_hooks.targetMs());
    // Renewed every 2 s, the marks of peers that stay in touch never run out in the sender.
    for (const PeerCaps& peer : peers)
        m_engine->markTimedPeer(peer.ip, peer.has(kTimedAudioBit));
}

// Only a cheap first test: the table may still hold peers that fell silent since the last prune,
// so the senders check each target's liveness again.
bool EcoSync::anyPeer() const
{
    MutexLock lock(m_lock);
    return !m_peers.empty();
}

void EcoSync::tick(int64_t tickUs)
{
    // The room engine reads the rooms switch itself: ticking it while rooms are off is what
    // ends a room that was running when they went off.
    if (m_rooms)
        m_rooms->tick(tickUs);
    const Flags flags = m_hooks.flags();
    if (!flags.any() && !m_hooks.roomsOn())
        return;
    applyFlags(false);
    // Probes and reports go to live peers only: without one, neither the receiver's phones nor
    // the engine's health are worth asking for on every tick.
    const bool peers = anyPeer();
    if (flags.clock && peers)
        sendDueProbes(tickUs);
    // This timer and the two below restart from the current tick, not from the moment they were
    // due, so a late tick is not followed by a burst of catch-up runs.
    if (flags.state && tickUs - m_lastGossipUs >= kGossipUs) {
        m_lastGossipUs = tickUs;
        gossip();
    }
    if ((flags.clock || flags.audioV2) && tickUs - m_lastStatsUs >= kStatsUs) {
        m_lastStatsUs = tickUs;
        if (peers)
            sendQualityReports();
    }
    if (tickUs - m_lastPruneUs >= kPruneUs) {
        m_lastPruneUs = tickUs;
        prune(tickUs);
    }
}

void EcoSync::sendDueProbes(int64_t tickUs)
{
    const int64_t slowUs = std::chrono::microseconds(m_hooks.probeInterval()).count();
    for (const EcoAddress& target : m_hooks.probeTargets()) {
        const std::optional<PeerCaps> caps = peer(target.host);
        if (!caps || !caps->has(kClockBit))
            continue;
        bool due = false;
        {
            MutexLock lock(m_lock);
            // Reached only for live peers with the clock bit, so other hosts get no entry here.
            ProbeState& state = m_probes[target.host];
            const int64_t elapsed = tickUs - state.lastAtUs;
            // The first kFastProbes probes to a host use the short interval, later ones the
            // interval from the hook.
            due = state.sent < kFastProbes ? elapsed >= kFastProbeUs : elapsed >= slowUs;
            if (due) {
                ++state.sent;
                state.lastAtUs = tickUs;
            }
        }
        if (due && m_engine)
            m_engine->sendProbe(target.host, target.port);
    }
}

void EcoSync::gossip()
{
    // Pruning first keeps deletions whose time has run out from entering the digest.
    m_store.prune();
    const EcoStateStore::Summary summary = m_store.summary();
    if (!Eco::isBase36(summary.digest, kMaxDigestDigits) || summary.count > EcoStateStore::kMaxKeys)
        return;
    const Eco::StateMessage::Digest digest { summary.digest, static_cast<int>(summary.count) };
    const std::optional<std::string> text = Eco::StateMessage { digest }.encode();
    if (!text)
        return;
    for (const PeerCaps& peer : livePeers()) {
        if (peer.has(kStateBit))
            m_hooks.send(ControlType::stateDigest, peer.ip, peer.port, *text);
    }
}

void EcoSync::sendQualityReports()
{
    const auto records = parseHealthReport(m_engine ? m_engine->healthReport() : std::string());
    // A report needs a probe target with a record from the engine that is also a live peer with
    // the quality bit; other targets are skipped.
    for (const EcoAddress& target : m_hooks.probeTargets()) {
        const auto record = records.find(target.host);
        if (record == records.end())
            continue;
        const std::optional<PeerCaps> caps = peer(target.host);
        if (!caps || !caps->has(kQualityBit))
            continue;
        const EcoPeerHealth& health = record->second;
        // The fraction of the jitter is cut off, so 3.9 goes out as 3. The last two fields are
        // constant zeros.
        const std::string text = std::to_string(health.rttMs) + '|' + std::to_string(health.lossPermille) + '|'
            + std::to_string(static_cast<int64_t>(std::trunc(health.jitterMs))) + '|' + std::to_string(health.bufMs)
            + "|0|0";
        m_hooks.send(ControlType::quality, target.host, target.port, text);
    }
}

void EcoSync::prune(int64_t nowUs)
{
    std::vector<std::string> gone;
    {
        MutexLock lock(m_lock);
        // This is the exact opposite of the test in claim: a stamp is dropped only once it would
        // no longer hold anything back, so pruning opens no window early.
        const auto passed = [nowUs](int64_t window) {
            return [nowUs, window](const auto& entry) { return nowUs - entry.second >= window; };
        };
        // The timed-audio hosts are noted here because their bit is lost with the record, while
        // the engine is told only after the lock is released. Peers must go before the probe
        // states, which are checked against this table.
        std::erase_if(m_peers, [&](const auto& entry) {
            if (isLive(entry.second, nowUs))
                return false;
            if (entry.second.has(kTimedAudioBit))
                gone.push_back(entry.first);
            return true;
        });
        std::erase_if(m_lastCapsSent, passed(kOfferUs));
        std::erase_if(m_lastCapsReply, passed(kReplyUs));
        std::erase_if(m_lastDump, passed(kDumpUs));
        std::erase_if(m_lastPull, passed(kPullUs));
        // Probes go only to live peers; one that comes back starts with a fast burst again.
        std::erase_if(m_probes, [&](const auto& entry) REQUIRES(m_lock) { return !m_peers.contains(entry.first); });
    }
    m_rate.prune();
    // A peer that fell silent is no timed-audio receiver any more.
    if (m_engine) {
        for (const std::string& host : gone)
            m_engine->markTimedPeer(host, false);
    }
}

} // namespace quillon
