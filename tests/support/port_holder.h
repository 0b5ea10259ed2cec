#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace quillon::test {

// The options a program sets on its socket when it means to share a port with whoever holds it.
struct SocketReuse {
    bool address = false; // SO_REUSEADDR
    bool port = false;    // SO_REUSEPORT
};

// Another program's UDP socket on host:port, bound with `reuse`. Closed when it goes.
class PortHolder {
public:
    using Reuse = SocketReuse;

    PortHolder(const std::string& host, uint16_t port, Reuse reuse = {}) : m_fd(socket(AF_INET, SOCK_DGRAM, 0))
    {
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        const int on = 1;
        if (reuse.address)
            setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (reuse.port)
            setsockopt(m_fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            m_error = errno;
    }
    ~PortHolder()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    bool bound() const { return m_fd >= 0 && m_error == 0; }
    // errno of the failed socket or bind call; 0 when bound.
    int error() const { return m_error; }
    int fd() const { return m_fd; }

private:
    int m_fd;
    int m_error = 0;
};

} // namespace quillon::test
