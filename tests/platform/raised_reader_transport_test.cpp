#include "platform/raised_reader_transport.h"

#include "support/fake_thread_priority.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quillon {
namespace {

using Level = ThreadPriority::Level;

// Keeps the handler so that the test can play the reader threads.
class HandlerCatcher final : public DatagramTransport {
public:
    bool start(uint16_t) override { return true; }
    void stop() override {}
    void send(std::span<const uint8_t>, const std::string&, uint16_t) const override {}
    void sendBatch(std::span<const Outgoing>) const override {}
    void setOnPacket(PacketHandler handler) override { onPacket = std::move(handler); }
    uint16_t port() const override { return 8765; }
    bool isOpen() const override { return true; }

    PacketHandler onPacket;
};

// Each reader thread asks once, for a raised priority, before its first datagram is handled;
// the datagrams reach the handler as they came.
TEST(RaisedReaderTransport, EachReaderThreadAsksOnceBeforeItsFirstDatagram)
{
    auto inner = std::make_shared<HandlerCatcher>();
    test::FakeThreadPriority priority;
    RaisedReaderTransport transport(inner, priority);
    std::vector<std::pair<std::string, size_t>> handled;
    size_t requestsAtFirst = 0;
    transport.setOnPacket([&](std::span<const uint8_t> bytes, const std::string& host, uint16_t port) {
        if (handled.empty())
            requestsAtFirst = priority.requests().size();
        handled.push_back({ host + ":" + std::to_string(port), bytes.size() });
    });
    ASSERT_TRUE(inner->onPacket);

    const uint8_t bytes[3] = { 1, 2, 3 };
    // A restart brings a new reader thread, which may get the id of the one that ended.
    std::vector<std::thread::id> readers;
    for (int reader = 0; reader < 2; ++reader) {
        std::thread thread([&] {
            readers.push_back(std::this_thread::get_id());
            for (int i = 0; i < 3; ++i)
                inner->onPacket(std::span(bytes).first(size_t(i + 1)), "127.0.0.2", 9000);
        });
        thread.join();
    }

    EXPECT_EQ(requestsAtFirst, 1u);
    const std::vector<test::FakeThreadPriority::Request> expected { { readers[0], Level::raised },
                                                                    { readers[1], Level::raised } };
    EXPECT_EQ(priority.requests(), expected);
    ASSERT_EQ(handled.size(), 6u);
    EXPECT_EQ(handled[0], std::make_pair(std::string("127.0.0.2:9000"), size_t(1)));
    EXPECT_EQ(handled[5], std::make_pair(std::string("127.0.0.2:9000"), size_t(3)));
}

} // namespace
} // namespace quillon
