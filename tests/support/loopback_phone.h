#pragma once

#include "wire/control_type.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

// A phone's plain UDP socket on a loopback address, talking to the desktop at `desktop`:`port`.
// Waits call `idle` every few milliseconds, so that a test whose desktop runs on the test's own
// thread can keep its event loop going meanwhile.
class LoopbackPhone {
public:
    LoopbackPhone(const char* address, const char* desktop = "127.0.0.1", std::function<void()> idle = [] {},
                  uint16_t port = 8765)
        : m_idle(std::move(idle))
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, address, &local.sin_addr);
        bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        m_desktop.sin_family = AF_INET;
        m_desktop.sin_port = htons(port);
        inet_pton(AF_INET, desktop, &m_desktop.sin_addr);
    }
    ~LoopbackPhone() { close(m_fd); }
    LoopbackPhone(const LoopbackPhone&) = delete;
    LoopbackPhone& operator=(const LoopbackPhone&) = delete;

    // A control datagram: FF FF FF FF, the type, the text.
    void send(ControlType type, const std::string& text)
    {
        std::string datagram = "\xFF\xFF\xFF\xFF";
        datagram += static_cast<char>(toByte(type));
        datagram += text;
        sendRaw({ datagram.begin(), datagram.end() });
    }

    void sendRaw(const std::vector<uint8_t>& datagram)
    {
        sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&m_desktop), sizeof m_desktop);
    }

    // The text of the first control datagram of `type` within `limit`; none when none came.
    std::optional<std::string> receive(ControlType type, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            m_idle();
            pollfd ready { m_fd, POLLIN, 0 };
            if (poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 10))) <= 0)
                continue;
            char buffer[2048];
            const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
            if (got >= 5 && std::string(buffer, 4) == "\xFF\xFF\xFF\xFF" && static_cast<uint8_t>(buffer[4]) == toByte(type))
                return std::string(buffer + 5, static_cast<size_t>(got) - 5);
        }
    }

    // Sends until the answer of type `answer` comes (the desktop may still be starting).
    std::optional<std::string> ask(ControlType type, const std::string& text, ControlType answer, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            send(type, text);
            if (auto reply = receive(answer, std::chrono::milliseconds(250)))
                return reply;
        }
        return std::nullopt;
    }

private:
    std::function<void()> m_idle;
    int m_fd = -1;
    sockaddr_in m_desktop {};
};

} // namespace quillon::test
