#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quillon::test {

// A datagram flood on loopback, as from a crowd of phones: `rate` datagrams a second to
// `desktop`:8765 from `sources` addresses 127.1.x.y, every other one a control datagram (the
// phone-to-desktop types in turn, the delay query among them) and the others random audio.
// One socket sends them all, in batches, each with its own source address (IP_PKTINFO); all of
// 127/8 is local, so no address has to be set up. Sends from its own thread until destroyed.
class DatagramFlood {
public:
    static constexpr int kSources = 1000;

    DatagramFlood(const char* desktop, int rate, int sources = kSources)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        m_desktop.sin_family = AF_INET;
        m_desktop.sin_port = htons(8765);
        inet_pton(AF_INET, desktop, &m_desktop.sin_addr);
        for (int i = 0; i < sources; ++i)
            m_sources.push_back(htonl((127u << 24) | (1u << 16) | static_cast<uint32_t>(i / 250) << 8
                                      | static_cast<uint32_t>(i % 250 + 1)));
        m_thread = std::thread([this, rate] { run(rate); });
    }
    ~DatagramFlood()
    {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    DatagramFlood(const DatagramFlood&) = delete;
    DatagramFlood& operator=(const DatagramFlood&) = delete;

    // Datagrams the kernel took so far.
    int64_t sent() const { return m_sent; }

private:
    static constexpr size_t kBatch = 64; // datagrams per system call

    struct Slot {
        std::vector<uint8_t> bytes;
        iovec data {};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] {};
    };

    void run(int rate)
    {
        static constexpr char kTypes[] = " !\"#$%'*-.345679=N@";
        // Random audio made once: the flood's cost should be the sending, not the dice.
        std::mt19937 random(8765);
        std::vector<std::vector<uint8_t>> audio(97);
        for (auto& payload : audio) {
            payload.resize(60 + random() % 140);
            for (auto& byte : payload)
                byte = static_cast<uint8_t>(random());
            payload[0] = 0x7F; // never the control or timed-audio marker
        }
        std::vector<Slot> slots(kBatch);
        std::vector<mmsghdr> messages(kBatch);
        const auto start = std::chrono::steady_clock::now();
        int64_t count = 0;
        while (!m_stop) {
            // Paced by the millisecond: whatever is due by now goes out in batches.
            const auto elapsed = std::chrono::steady_clock::now() - start;
            const int64_t due = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * rate / 1'000'000;
            while (count < due && !m_stop) {
                const size_t batch = static_cast<size_t>(std::min<int64_t>(due - count, kBatch));
                for (size_t i = 0; i < batch; ++i, ++count) {
                    Slot& slot = slots[i];
                    if (count % 2 == 0) {
                        const std::string text = std::to_string(count) + "|flood";
                        slot.bytes = { 0xFF, 0xFF, 0xFF, 0xFF, static_cast<uint8_t>(kTypes[count / 2 % (sizeof kTypes - 1)]) };
                        slot.bytes.insert(slot.bytes.end(), text.begin(), text.end());
                    } else {
                        slot.bytes = audio[static_cast<size_t>(count / 2) % audio.size()];
                    }
                    address(messages[i].msg_hdr, slot, m_sources[static_cast<size_t>(count / 2) % m_sources.size()]);
                }
                const int taken = sendmmsg(m_fd, messages.data(), static_cast<unsigned>(batch), 0);
                if (taken > 0)
                    m_sent += taken;
            }
            // Answers to the crowd land here: read them, so that only the desktop's drops count.
            char answer[2048];
            while (recv(m_fd, answer, sizeof answer, MSG_DONTWAIT) > 0) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The message of `slot` to the desktop, from `source`.
    void address(msghdr& message, Slot& slot, uint32_t source)
    {
        slot.data = { slot.bytes.data(), slot.bytes.size() };
        message = {};
        message.msg_name = &m_desktop;
        message.msg_namelen = sizeof m_desktop;
        message.msg_iov = &slot.data;
        message.msg_iovlen = 1;
        message.msg_control = slot.control;
        message.msg_controllen = sizeof slot.control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info {};
        info.ipi_spec_dst.s_addr = source;
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }

    int m_fd = -1;
    sockaddr_in m_desktop {};
    std::vector<uint32_t> m_sources; // network byte order
    std::atomic<bool> m_stop { false };
    std::atomic<int64_t> m_sent { 0 };
    std::thread m_thread;
};

} // namespace quillon::test
