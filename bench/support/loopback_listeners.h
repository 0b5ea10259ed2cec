#pragma once

// Sockets that really listen on 127.0.0.2, 127.0.0.3, ...: a datagram to a closed port makes
// the kernel answer with an error that the sender pays for, which no real phone causes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillon::bench {

class LoopbackListeners {
public:
    explicit LoopbackListeners(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string host = "127.0." + std::to_string(i / 250) + "." + std::to_string(2 + i % 250);
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            inet_pton(AF_INET, host.c_str(), &address.sin_addr);
            socklen_t length = sizeof address;
            if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
                || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
                if (fd >= 0)
                    close(fd);
                return; // ok() tells
            }
            m_fds.push_back(fd);
            m_targets[host] = ntohs(address.sin_port);
        }
    }
    ~LoopbackListeners()
    {
        for (int fd : m_fds)
            close(fd);
    }
    LoopbackListeners(const LoopbackListeners&) = delete;
    LoopbackListeners& operator=(const LoopbackListeners&) = delete;

    bool ok(int count) const { return static_cast<int>(m_fds.size()) == count; }
    // Host text -> bound port of every listener.
    const std::map<std::string, uint16_t>& targets() const { return m_targets; }

    // Reads every datagram waiting, so that no queue fills and starts dropping; returns how many.
    int64_t drain()
    {
        int64_t received = 0;
        std::array<uint8_t, 2048> buffer {};
        for (int fd : m_fds) {
            while (recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT) >= 0)
                ++received;
        }
        return received;
    }

private:
    std::vector<int> m_fds;
    std::map<std::string, uint16_t> m_targets;
};

} // namespace quillon::bench
