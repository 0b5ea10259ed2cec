#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
// One socket sends them all, each with its own source address (IP_PKTINFO); all of 127/8 is
// local, so no address has to be set up. Sends from its own thread until destroyed.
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
    void run(int rate)
    {
        static constexpr char kTypes[] = " !\"#$%'*-.345679=N@";
        std::mt19937 random(8765);
        std::vector<uint8_t> datagram;
        const auto start = std::chrono::steady_clock::now();
        int64_t count = 0;
        while (!m_stop) {
            // Paced by the millisecond: whatever is due by now goes out in one go.
            const auto elapsed = std::chrono::steady_clock::now() - start;
            const int64_t due = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * rate / 1'000'000;
            for (; count < due && !m_stop; ++count) {
                datagram.clear();
                if (count % 2 == 0) {
                    const std::string text = std::to_string(count) + "|flood";
                    datagram = { 0xFF, 0xFF, 0xFF, 0xFF, static_cast<uint8_t>(kTypes[count / 2 % (sizeof kTypes - 1)]) };
                    datagram.insert(datagram.end(), text.begin(), text.end());
                } else {
                    datagram.resize(60 + random() % 140);
                    for (auto& byte : datagram)
                        byte = static_cast<uint8_t>(random());
                    datagram[0] = 0x7F; // never the control or timed-audio marker
                }
                if (sendFrom(m_sources[static_cast<size_t>(count / 2) % m_sources.size()], datagram))
                    ++m_sent;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    bool sendFrom(uint32_t source, const std::vector<uint8_t>& datagram)
    {
        iovec data { const_cast<uint8_t*>(datagram.data()), datagram.size() };
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] {};
        msghdr message {};
        message.msg_name = &m_desktop;
        message.msg_namelen = sizeof m_desktop;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info {};
        info.ipi_spec_dst.s_addr = source;
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
        return sendmsg(m_fd, &message, 0) > 0;
    }

    int m_fd = -1;
    sockaddr_in m_desktop {};
    std::vector<uint32_t> m_sources; // network byte order
    std::atomic<bool> m_stop { false };
    std::atomic<int64_t> m_sent { 0 };
    std::thread m_thread;
};

} // namespace quillon::test
