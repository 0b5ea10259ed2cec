#include "platform/raised_reader_transport.h"

namespace quillon {

RaisedReaderTransport::RaisedReaderTransport(std::shared_ptr<DatagramTransport> inner, ThreadPriority& raise)
    : m_inner(std::move(inner))
    , m_raise(raise)
{
}

void RaisedReaderTransport::setOnPacket(PacketHandler handler)
{
    m_inner->setOnPacket([handler = std::move(handler), &raise = m_raise](std::span<const uint8_t> bytes,
                                                                          const std::string& host, uint16_t port) {
        // Per thread, not per thread id: a new reader may get the id of one that ended.
        static thread_local bool raised = false;
        if (!raised) {
            raised = true;
            raise.raiseCurrentThread(ThreadPriority::Level::raised);
        }
        handler(bytes, host, port);
    });
}

} // namespace quillon
