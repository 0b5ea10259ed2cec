#include "support/room_network.h"

#include "eco/eco_room_values.h"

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
    m_ticks.clear();
}

RoomNetwork::Device& RoomNetwork::add(const std::string& id, const std::string& ip)
{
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
    m_byIp[ip] = &added;
    m_devices.push_back(std::move(device));
    return added;
}

void RoomNetwork::startTicking(std::chrono::microseconds first)
{
    for (const auto& device : m_devices) {
        m_ticks.push_back(m_time.main().startTimer(first, std::chrono::milliseconds(100), {},
                                                   [engine = device->engine, &time = m_time] {
                                                       engine->tick(time.uptimeUs());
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
    ++(kind == ControlType::capabilities ? m_offers : m_sent);
    std::uniform_real_distribution<double> uniform(0, 1);
    if (uniform(m_random) < m_options.lossRate) {
        ++m_lost;
        return;
    }
    const double delay = m_options.latency + uniform(m_random) * m_options.jitter;
    m_time.main().postAfter(std::chrono::microseconds(std::llround(delay * 1e6)),
                            [this, from, kind, ip, text] { arrive(from, kind, ip, text); });
}

void RoomNetwork::arrive(const std::string& from, ControlType kind, const std::string& to, const std::string& text)
{
    const auto receiver = m_byIp.find(to);
    if (receiver == m_byIp.end())
        return;
    EcoRoomManager& engine = *receiver->second->engine;
    engine.touch(from);
    const double t = seconds();
    const auto offered = m_lastOffer.find({ to, from });
    if (offered == m_lastOffer.end() || t - offered->second >= kOfferInterval) {
        m_lastOffer[{ to, from }] = t;
        transmit(to, ControlType::capabilities, from, EcoRoomManager::kPort, "");
    }
    if (m_options.rateGate) {
        Window& window = m_windows[{ to, from }];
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
    engine.handle(kind, from, EcoRoomManager::kPort, text);
}

} // namespace quillon::test
