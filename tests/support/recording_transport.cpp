/*
 * Appends every datagram given to send() to a list behind one mutex, and answers questions about
 * it from copies, so parsing and filtering run without the lock. Whether an entry counts as
 * control or audio is worked out on request, by trying to parse its bytes. The port and the open
 * flag are only stored and reported; sending looks at neither.
 */
#include "support/recording_transport.h"

#include "platform/mutex_lock.h"
#include "wire/control_datagram.h"

namespace quillon::test {

std::optional<ControlType> RecordingTransport::Sent::type() const
{
    const auto control = ControlDatagram::parse(bytes);
    return control ? std::optional(controlTypeOf(control->type)) : std::nullopt;
}

std::string RecordingTransport::Sent::text() const
{
    const auto control = ControlDatagram::parse(bytes);
    return control ? control->text : std::string();
}

bool RecordingTransport::start(uint16_t port)
{
    MutexLock lock(m_mutex);
    m_port = port;
    m_open = true;
    return true;
}

void RecordingTransport::stop()
{
    MutexLock lock(m_mutex);
    m_open = false;
}

void RecordingTransport::send(std::span<const uint8_t> bytes, const std::string& host, uint16_t port) const
{
    // Read before locking, so with two sending threads the list order may differ from the order of
    // the times.
    const int64_t now = m_clock.uptimeUs();
    MutexLock lock(m_mutex);
    m_sent.push_back(Sent { { bytes.begin(), bytes.end() }, host, port, now });
}

void RecordingTransport::sendBatch(std::span<const Outgoing> datagrams) const
{
    for (const Outgoing& datagram : datagrams)
        send(datagram.bytes, datagram.to.host(), datagram.to.port);
}

uint16_t RecordingTransport::port() const
{
    MutexLock lock(m_mutex);
    return m_port;
}

bool RecordingTransport::isOpen() const
{
    MutexLock lock(m_mutex);
    return m_open;
}

std::vector<RecordingTransport::Sent> RecordingTransport::sent() const
{
    MutexLock lock(m_mutex);
    return m_sent;
}

std::vector<RecordingTransport::Sent> RecordingTransport::sentControl(ControlType type) const
{
    std::vector<Sent> matching;
    // This walks the copy that sent() returns, so moving entries out leaves the record whole.
    for (Sent& datagram : sent())
        if (datagram.type() == type)
            matching.push_back(std::move(datagram));
    return matching;
}

std::vector<RecordingTransport::Sent> RecordingTransport::sentAudio() const
{
    std::vector<Sent> audio;
    // Whatever does not parse as control counts as audio.
    for (Sent& datagram : sent())
        if (!datagram.type())
            audio.push_back(std::move(datagram));
    return audio;
}

void RecordingTransport::clear()
{
    MutexLock lock(m_mutex);
    m_sent.clear();
}

} // namespace quillon::test
