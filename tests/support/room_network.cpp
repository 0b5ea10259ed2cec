/*
 * Simulates the network between room engines and phones. Both send through transmit(), which
 * counts a datagram, decides its loss and posts arrive() for after a random delay; arrive()
 * touches the engine, offers capabilities back when due, applies the rate gate and hands the text
 * on. All randomness comes from one seeded generator, so a run depends on the seed and on the
 * order of the draws. Add devices and phones before startTicking(), which gives timers only to
 * those present.
 */
#include "support/room_network.h"

#include "eco/eco_room_values.h"
#include "wire/phone_port.h"

#include <cmath>

namespace quillon::test {

RoomNetwork::RoomNetwork(VirtualTime& time, Options options)
    : m_time(time)
    , m_options(options)
    , m_random(options.seed)
{
}

RoomNetwork::~RoomNetwork()
{
    // The tick callbacks use this network and raw phone pointers, so the timers go before the
    // members they reach.
    m_ticks.clear();
}

RoomNetwork::Device& RoomNetwork::add(const std::string& id, const std::string& ip)
{
    // Allocated on its own so that its address holds while m_devices grows: the observers below
    // and m_byIp keep pointers to it.
    auto device = std::make_unique<Device>();
    Device& added = *device;
    added.id = id;
    added.ip = ip;
    EcoRoomManager::Hooks hooks;
    hooks.selfName = [id] { return "Device " + id; };
    hooks.selfIp = [ip] { return std::optional<std::string>(ip); };
    hooks.enabled = [] { return true; };
    hooks.send = [this, ip](ControlType kind, const std::string& to, uint16_t port, const std::string& text) {
        transmit(ip, kind, to, port, text);
    };
    hooks.later = [this](std::chrono::microseconds delay, Task task) { m_time.utility().postAfter(delay, std::move(task)); };
    hooks.randomBits = [this] { return static_cast<uint32_t>(m_random() & 0x3FFFFFFF); };
    hooks.announceTargets = [] { return std::vector<EcoRoomManager::Address> {}; };
    added.engine = EcoRoomManager::make(id, std::move(hooks), m_time);
    added.engine->observe(
        [&added](const std::optional<EcoRoomState>& room) {
            added.room = room;
            ++added.reports;
        },
        [&added](const EcoRoomEvent& event) { added.events.push_back(event); });
    // Addresses must be unique: a second device would replace this entry, and a phone at the same
    // address would get nothing, as arrive() prefers the device.
    m_byIp[ip].device = &added;
    m_devices.push_back(std::move(device));
    return added;
}

RoomPhone& RoomNetwork::addPhone(const std::string& id, const std::string& ip)
{
    m_phones.push_back(std::make_unique<RoomPhone>(
        id, ip,
        [this, ip](ControlType kind, const std::string& to, uint16_t port, const std::string& text) {
            transmit(ip, kind, to, port, text);
        },
        m_time, m_time.utility(), [this] { return static_cast<uint32_t>(m_random() & 0x3FFFFFFF); }));
    m_byIp[ip].phone = m_phones.back().get();
    return *m_phones.back();
}

void RoomNetwork::startTicking(std::chrono::microseconds first)
{
    for (const auto& device : m_devices) {
        m_ticks.push_back(m_time.main().startTimer(first, std::chrono::milliseconds(100), {},
                                                   [engine = device->engine, &time = m_time] {
                                                       engine->tick(time.uptimeUs());
                                                   }));
    }
    for (const auto& phone : m_phones) {
        m_ticks.push_back(m_time.main().startTimer(first, std::chrono::milliseconds(100), {},
                                                   [this, phone = phone.get()] {
                                                       // The tick may give up a join, so the room state is
                                                       // read after it. The offer is tried on each tick and
                                                       // held to its interval by offer().
                                                       phone->tick();
                                                       if (phone->inRoom())
                                                           offer(phone->ip(), phone->leaderIp());
                                                   }));
    }
}

int64_t RoomNetwork::digestOf(const EcoRoomState& room)
{
    std::vector<std::string_view> ids;
    for (const EcoRoomMember& member : room.members)
        ids.push_back(member.id);
    return EcoRoom::rosterDigest(std::move(ids));
}

void RoomNetwork::transmit(const std::string& from, ControlType kind, const std::string& ip, uint16_t, const std::string& text)
{
    // Counted before the loss is decided, so both counts include lost datagrams. m_lost covers
    // offers and room datagrams together.
    ++(kind == ControlType::capabilities ? m_offers : m_sent);
    const auto receiver = m_byIp.find(ip);
    if (receiver != m_byIp.end() && lose(receiver->second)) {
        ++m_lost;
        return;
    }
    // With the default options a draw of 0.5 gives 0.002 + 0.5 * 0.003 = 0.0035 s, posted as 3500
    // microseconds.
    std::uniform_real_distribution<double> uniform(0, 1);
    const double delay = m_options.latency + uniform(m_random) * m_options.jitter;
    m_time.main().postAfter(std::chrono::microseconds(std::llround(delay * 1e6)),
                            [this, from, kind, ip, text] { arrive(from, kind, ip, text); });
}

bool RoomNetwork::lose(Receiver& receiver)
{
    // Returns without a draw, so switching loss on also changes the later delays of the same seed.
    if (m_options.lossRate <= 0 || (receiver.device && !m_options.lossToEngines))
        return false;
    std::uniform_real_distribution<double> uniform(0, 1);
    if (m_options.burstLength <= 1)
        return uniform(m_random) < m_options.lossRate;
    // Leaving the bad state after each datagram with 1 / burstLength gives bursts of that mean
    // length; entering it at the rate that keeps lossRate of the datagrams in it.
    const double leave = 1 / m_options.burstLength;
    // For lossRate 0.2 and burstLength 4, leave is 0.25 and enter 0.2 * 0.25 / 0.8 = 0.0625, a bad
    // share of 0.0625 / 0.3125 = 0.2. lossRate must stay below 1, and the share holds only while
    // enter is at most 1.
    const double enter = m_options.lossRate * leave / (1 - m_options.lossRate);
    // The link steps once per datagram, not with time, and the datagram meets the new state.
    receiver.lossBad = uniform(m_random) < (receiver.lossBad ? 1 - leave : enter);
    return receiver.lossBad;
}

void RoomNetwork::offer(const std::string& from, const std::string& to)
{
    const double t = seconds();
    const auto offered = m_lastOffer.find({ from, to });
    if (offered != m_lastOffer.end() && t - offered->second < kOfferInterval)
        return;
    // Noted before the loss is decided, so a lost offer also uses up the interval.
    m_lastOffer[{ from, to }] = t;
    transmit(from, ControlType::capabilities, to, kPhonePort, "");
}

void RoomNetwork::arrive(const std::string& from, ControlType kind, const std::string& to, const std::string& text)
{
    const auto receiver = m_byIp.find(to);
    if (receiver == m_byIp.end())
        return;
    // Before the rate gate, so a gated datagram still keeps its sender's member alive.
    if (receiver->second.device)
        receiver->second.device->engine->touch(from);
    // Offers are answered too; the interval in offer() keeps two nodes from answering each other
    // without end.
    offer(to, from);
    const double t = seconds();
    if (m_options.rateGate) {
        Window& window = m_windows[{ to, from }];
        // The window is fixed, not sliding: 50 datagrams late in one window and 50 early in the
        // next all pass. Offers use up the count as well.
        if (t - window.start >= 1) {
            window.start = t;
            window.count = 0;
        }
        if (++window.count > kRateLimit) {
            ++m_gated;
            return;
        }
    }
    if (kind == ControlType::capabilities)
        return;
    if (receiver->second.device)
        receiver->second.device->engine->handle(kind, from, kPhonePort, text);
    else
        receiver->second.phone->handle(kind, from, text);
}

} // namespace quillon::test
