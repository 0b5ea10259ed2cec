#include "eco/mac_eco.h"

#include "platform/mutex_lock.h"
#include "wire/control_datagram.h"
#include "wire/eco_anchor.h"
#include "wire/eco_base36.h"
#include "wire/eco_flag.h"
#include "wire/eco_probe_text.h"
#include "wire/eco_settings_keys.h"
#include "wire/phone_port.h"

#include <algorithm>
#include <atomic>
#include <random>

namespace quillon {
namespace {

constexpr uint32_t kDeviceIdRange = 1u << 20;
constexpr uint32_t kRoomRandomMask = (1u << 30) - 1;

MacEco::RandomFn systemRandom()
{
    return [] {
        thread_local std::mt19937 generator { std::random_device {}() };
        return static_cast<uint32_t>(generator());
    };
}

bool isLoopbackOrLinkLocal(const std::string& address)
{
    return address.starts_with("127.") || address.starts_with("169.254.");
}

} // namespace

// Brings the tick back to its full pace from any thread once something turns up to time.
struct MacEco::Waker {
    std::atomic<bool> slow { false };
    Mutex l;
    MacEco* eco GUARDED_BY(l) = nullptr; // while the tick runs

    void wake() EXCLUDES(l)
    {
        if (!slow.exchange(false))
            return;
        MutexLock lock(l);
        if (eco != nullptr)
            eco->m_tickQueue->post([eco = eco] { eco->paceTicks(true); });
    }
};

MacEco::MacEco(Services services, char platform, std::optional<std::string> name)
    : m_services([&] {
        if (!services.random)
            services.random = systemRandom();
        return std::move(services);
    }())
    , m_switches(std::make_shared<const SettingsReading<Switches>>(
          m_services.settings,
          [](const SettingsStore& settings) {
              return Switches { EcoSync::flagsFrom(settings), ecoFlag(settings, EcoFeature::rooms) };
          }))
    , m_platform(platform)
    , m_name(std::move(name))
    , m_deviceId(loadDeviceId(m_services.settings, m_services.random))
    , m_sender(std::make_shared<const SendFn>(m_services.send))
    , m_waker(std::make_shared<Waker>())
{
    EcoSync::Hooks hooks;
    hooks.flags = [this] { return m_switches->get().flags; };
    hooks.roomsOn = [this] { return m_switches->get().rooms; };
    hooks.send = [this](ControlType type, const std::string& host, uint16_t port, const std::string& text) {
        sendControl(type, host, port, text);
    };
    hooks.probeTargets = [&receiver = m_services.receiver] {
        std::vector<EcoAddress> targets;
        for (std::string& host : receiver.remoteKeys())
            targets.push_back({ std::move(host), kPhonePort });
        return targets;
    };
    hooks.peerArrived = [waker = m_waker] { waker->wake(); };
    m_eco = std::make_unique<EcoSync>(m_deviceId, m_platform, m_services.clock, m_services.dispatch, std::move(hooks),
                                      this, makeRooms());
}

MacEco::~MacEco()
{
    if (!m_tickQueue)
        return;
    {
        MutexLock lock(m_waker->l);
        m_waker->eco = nullptr;
    }
    // On the queue: a tick already running ends before anything it uses goes, and none follows.
    m_tickQueue->sync([this] { m_timer.reset(); });
}

std::string MacEco::loadDeviceId(SettingsStore& settings, const RandomFn& random)
{
    if (std::string stored = SettingsKeys::ecoDeviceId.read(settings); Eco::isId(stored))
        return stored;
    std::string id = Eco::base36(random() % kDeviceIdRange);
    id.insert(0, 4 - id.size(), '0');
    SettingsKeys::ecoDeviceId.write(settings, id);
    return id;
}

std::shared_ptr<EcoRoomManager> MacEco::makeRooms()
{
    // Nothing here reaches into this participant: the room model shares the engine and may
    // keep it a little longer.
    EcoRoomManager::Hooks hooks;
    hooks.selfName = [name = m_name, &host = m_services.host] { return name ? *name : macName(host); };
    hooks.selfIp = [&host = m_services.host] { return localIPv4(host); };
    hooks.enabled = [switches = m_switches] { return switches->get().rooms; };
    hooks.send = [sender = std::weak_ptr(m_sender)](ControlType type, const std::string& host, uint16_t port,
                                                    const std::string& text) {
        if (const auto send = sender.lock())
            (*send)(ControlDatagram::encode(toByte(type), text), host, port);
    };
    hooks.later = [&utility = m_services.dispatch.utility()](std::chrono::microseconds delay, Task action) {
        utility.postAfter(delay, std::move(action));
    };
    hooks.randomBits = [random = m_services.random] { return random() & kRoomRandomMask; };
    hooks.began = [waker = m_waker] { waker->wake(); };
    hooks.announceTargets = [snapshot = m_hostSnapshot] {
        std::vector<EcoAddress> targets;
        MutexLock lock(snapshot->l);
        for (const std::string& host : snapshot->v)
            targets.push_back({ host, kPhonePort });
        return targets;
    };
    return EcoRoomManager::make(m_deviceId, std::move(hooks), m_services.clock);
}

bool MacEco::anyFeature(const SettingsStore& settings)
{
    return EcoSync::flagsFrom(settings).any() || ecoFlag(settings, EcoFeature::rooms);
}

void MacEco::startTicking()
{
    if (m_tickQueue || !anyFeature(m_services.settings))
        return;
    m_tickQueue = m_services.dispatch.makeSerialQueue("quillon.eco.tick", QueuePriority::utility);
    m_firstTickUs = m_services.clock.uptimeUs() + kTickInterval.count();
    // The destructor cancels the timer on its queue and waits, so the handler never outlives
    // this object and never keeps it alive.
    m_tickQueue->sync([this] {
        m_timer = m_tickQueue->startTimer(kTickInterval, kTickInterval, std::chrono::microseconds::zero(),
                                          [this] { onTick(); });
    });
    MutexLock lock(m_waker->l);
    m_waker->eco = this;
}

void MacEco::setKnownHosts(std::function<std::vector<std::string>()> knownHosts)
{
    m_knownHosts = std::move(knownHosts);
}

void MacEco::onTick()
{
    const int64_t dueUs = dueTickUs();
    m_lastDueUs = dueUs;
    const int64_t count = (dueUs - m_firstTickUs) / kTickInterval.count() + 1; // of the schedule
    if (m_switches->get().any()) {
        if (count % kTicksPerHostRefresh == 0) {
            m_services.dispatch.main().post([weak = weak_from_this()] {
                if (const auto self = weak.lock())
                    self->refreshHosts();
            });
        }
        if (count % kTicksPerForcedApply == 0)
            m_eco->applyFlags(true);
    }
    // Also with every feature off: the room engine must see rooms go off to end its room.
    m_eco->tick(dueUs);

    // Slow from here on only when nothing turned up: said first, so that whatever turns up
    // while we look wakes the tick again.
    if (m_fast)
        m_waker->slow = true;
    const bool idleNow = idle();
    if (!idleNow)
        m_waker->slow = false;
    paceTicks(!idleNow);
}

bool MacEco::idle() const
{
    const std::shared_ptr<EcoRoomManager>& rooms = m_eco->rooms();
    return !m_eco->anyPeer() && (!rooms || rooms->idle()) && m_services.receiver.remoteKeys().empty();
}

void MacEco::paceTicks(bool fast)
{
    // Before startTicking there is no timer to pace (a tick driven by hand); it then starts at
    // the full pace.
    if (fast == m_fast || !m_tickQueue)
        return;
    m_fast = fast;
    // Both paces keep to the points of one schedule, so every period keeps its phase: the slow
    // one ticks only on the points that refresh the hosts, the tick's due work on the rest waits
    // for a peer or a room.
    const int64_t intervalUs = kTickInterval.count();
    const int64_t stepUs = fast ? intervalUs : intervalUs * kTicksPerHostRefresh;
    const int64_t firstUs = fast ? m_firstTickUs : m_firstTickUs + intervalUs * (kTicksPerHostRefresh - 1);
    // The next point after both now and the last tick (a timer may fire a little early).
    const int64_t nowUs = m_services.clock.uptimeUs();
    const int64_t afterUs = std::max(nowUs, m_lastDueUs);
    const int64_t steps = afterUs < firstUs ? 0 : (afterUs - firstUs) / stepUs + 1;
    const int64_t nextUs = firstUs + steps * stepUs;
    m_timer = m_tickQueue->startTimer(std::chrono::microseconds(nextUs - nowUs), std::chrono::microseconds(stepUs),
                                      std::chrono::microseconds::zero(), [this] { onTick(); });
}

int64_t MacEco::dueTickUs() const
{
    // A fire runs a little late on a busy machine, or early on a timer that fires ahead of its
    // time: the point of the timer's schedule nearest to now is the one it was due at.
    const int64_t intervalUs = kTickInterval.count();
    const int64_t sinceFirstUs = m_services.clock.uptimeUs() - m_firstTickUs;
    const int64_t ticks = std::max<int64_t>(0, (sinceFirstUs + intervalUs / 2) / intervalUs);
    return m_firstTickUs + ticks * intervalUs;
}

void MacEco::refreshHosts()
{
    if (!m_knownHosts)
        return;
    std::vector<std::string> hosts = m_knownHosts();
    {
        MutexLock lock(m_hostSnapshot->l);
        m_hostSnapshot->v = hosts;
    }
    for (const std::string& host : hosts)
        m_eco->noteTraffic(host, kPhonePort);
}

void MacEco::sendControl(ControlType type, const std::string& host, uint16_t port, const std::string& text) const
{
    (*m_sender)(ControlDatagram::encode(toByte(type), text), host, port);
}

bool MacEco::handleTimingMessage(ControlType type, const std::string& text, const std::string& host, uint16_t port,
                                 int64_t arrivalUs)
{
    if (type != ControlType::probe && type != ControlType::probeReply && type != ControlType::anchor)
        return false;
    if (!m_switches->get().flags.any())
        return true;
    bool clockOn = false;
    {
        MutexLock lock(m_lock);
        clockOn = m_clockOn;
    }
    if (type == ControlType::anchor) {
        if (std::optional<Eco::Anchor> anchor = Eco::Anchor::parse(text))
            m_services.receiver.setAnchor(host, std::move(anchor));
    } else if (type == ControlType::probe && clockOn) {
        if (const auto probe = Eco::parseIntPair(text)) {
            const auto reply = Eco::encodeIntQuad({ (*probe)[0], (*probe)[1], arrivalUs, m_services.clock.uptimeUs() });
            if (reply)
                sendControl(ControlType::probeReply, host, port, *reply);
        }
    } else if (type == ControlType::probeReply && clockOn) {
        probeReplied(host, text, arrivalUs);
    }
    return true;
}

void MacEco::probeReplied(const std::string& host, const std::string& text, int64_t arrivalUs)
{
    const auto reply = Eco::parseIntQuad(text);
    if (!reply)
        return;
    // Plain names, not a structured binding: Clang 14 cannot capture those in lambdas.
    const int64_t n = (*reply)[0], t1 = (*reply)[1], t2 = (*reply)[2], t3 = (*reply)[3];
    {
        MutexLock lock(m_lock);
        const auto it = m_probeSent.find(host);
        if (it == m_probeSent.end())
            return;
        std::vector<SentProbe>& sent = it->second;
        const bool outstanding =
            std::any_of(sent.begin(), sent.end(), [&](const SentProbe& p) { return p.n == n && p.t1 == t1; });
        if (!outstanding)
            return; // late, repeated or forged
        std::erase_if(sent, [&](const SentProbe& p) { return p.n == n; });
    }
    m_services.receiver.withPeer(host, [&](RxPeer& peer) { peer.clock.add(t1, t2, t3, arrivalUs); });
}

void MacEco::sendProbe(const std::string& host, uint16_t port)
{
    uint32_t n = 0;
    const int64_t t1 = m_services.clock.uptimeUs();
    {
        MutexLock lock(m_lock);
        n = ++m_probeN[host];
        std::vector<SentProbe>& sent = m_probeSent[host];
        sent.push_back({ n, t1 });
        if (sent.size() > kProbesKept)
            sent.erase(sent.begin());
    }
    sendControl(ControlType::probe, host, port, Eco::base36(n) + '|' + Eco::base36(t1));
}

void MacEco::applyConfig(bool clock, bool audioV2, int targetMs)
{
    {
        MutexLock lock(m_lock);
        m_clockOn = clock;
    }
    m_services.receiver.setEcoAudio(audioV2);
    m_services.streamer.setTimedMode(audioV2, std::clamp(targetMs, kMinTargetMs, kMaxTargetMs));
}

std::string MacEco::healthReport() const
{
    return m_services.receiver.healthReport();
}

void MacEco::markTimedPeer(const std::string& host, bool timed)
{
    if (timed)
        m_services.streamer.markTimedPeer(host, m_services.clock.now());
    else
        m_services.streamer.forgetTimedPeer(host);
}

std::optional<std::string> MacEco::localIPv4(const HostInfo& host)
{
    const std::optional<std::string> preferred = host.defaultRouteInterface();
    std::optional<std::string> fallback;
    std::optional<std::string> choice;
    for (const HostInfo::InterfaceAddress& entry : host.ipv4Addresses()) {
        if (isLoopbackOrLinkLocal(entry.address))
            continue;
        if (!fallback)
            fallback = entry.address;
        if (preferred && entry.interface == *preferred)
            choice = entry.address;
    }
    return choice ? choice : fallback;
}

std::string MacEco::macName(const HostInfo& host)
{
    std::string name = host.computerName();
    return name.empty() ? "Mac" : name;
}

} // namespace quillon
