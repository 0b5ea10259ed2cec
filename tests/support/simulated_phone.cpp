/*
 * Keeps a log of the datagrams that reach one UDP endpoint and lets a test send, query and wait on
 * it. The endpoint's packet handler stamps and appends each datagram under the mutex, then wakes
 * the waiters. Queries work on a copy of the log, while waits test their predicate on the log
 * itself with the mutex held. Entries hold raw bytes, which are decoded anew at each query.
 */
#include "support/simulated_phone.h"

#include "platform/linux/system_clock.h"
#include "wire/control_datagram.h"

#include <algorithm>
#include <stdexcept>

namespace quillon::test {

bool SimulatedPhone::Received::isControl() const
{
    return ControlDatagram::isControl(bytes);
}

bool SimulatedPhone::Received::isControl(ControlType type) const
{
    const auto control = ControlDatagram::parse(bytes);
    return control && controlTypeOf(control->type) == type;
}

std::string SimulatedPhone::Received::text() const
{
    const auto control = ControlDatagram::parse(bytes);
    return control ? control->text : std::string();
}

SimulatedPhone::SimulatedPhone(std::string address, uint16_t port)
    : m_address(std::move(address))
    , m_endpoint(std::make_shared<UDPEndpoint>(m_address))
{
    if (!m_endpoint->start(port) || m_endpoint->port() != port)
        throw std::runtime_error("simulated phone cannot bind " + m_address + ":" + std::to_string(port));
    m_endpoint->setOnPacket([this](std::span<const uint8_t> bytes, const std::string& host, uint16_t from) {
        static const SystemClock clock;
        Received datagram { { bytes.begin(), bytes.end() }, host, from, clock.uptimeUs() };
        {
            std::lock_guard lock(m_mutex);
            m_received.push_back(std::move(datagram));
        }
        m_arrived.notify_all();
    });
}

SimulatedPhone::~SimulatedPhone()
{
    // The packet handler captures this, and the log, condition variable and mutex are destroyed
    // before m_endpoint, so the endpoint has to stop first.
    m_endpoint->stop();
}

void SimulatedPhone::sendControl(ControlType type, std::string_view text, const std::string& host, uint16_t port)
{
    m_endpoint->send(ControlDatagram::encode(toByte(type), text), host, port);
}

void SimulatedPhone::sendRaw(const std::vector<uint8_t>& bytes, const std::string& host, uint16_t port)
{
    m_endpoint->send(bytes, host, port);
}

std::vector<SimulatedPhone::Received> SimulatedPhone::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<SimulatedPhone::Received> SimulatedPhone::receivedControl(ControlType type) const
{
    std::vector<Received> matching;
    // received() returns a copy, so moving datagrams out of it leaves the log intact.
    for (auto& datagram : received())
        if (datagram.isControl(type))
            matching.push_back(std::move(datagram));
    return matching;
}

size_t SimulatedPhone::audioCount(const std::vector<Received>& datagrams)
{
    return static_cast<size_t>(
        std::count_if(datagrams.begin(), datagrams.end(), [](const Received& d) { return !d.isControl(); }));
}

void SimulatedPhone::clear()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

bool SimulatedPhone::waitFor(const std::function<bool(const std::vector<Received>&)>& predicate,
                             std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // The predicate runs under m_mutex, so it must not call received() or clear(), which lock it
    // again. It is tested before the first sleep too, so datagrams already logged count.
    return m_arrived.wait_for(lock, limit, [&] { return predicate(m_received); });
}

bool SimulatedPhone::waitForControl(ControlType type, size_t count, std::chrono::milliseconds limit) const
{
    // Counts from the last clear(), not from this call.
    return waitFor([&](const std::vector<Received>& all) {
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const Received& d) { return d.isControl(type); }))
            >= count;
    }, limit);
}

} // namespace quillon::test
