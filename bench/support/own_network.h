#pragma once

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace quillon::bench {

// Whether loopback is this network namespace's only interface.
inline bool onlyLoopback()
{
    struct if_nameindex* names = if_nameindex();
    if (names == nullptr)
        return false;
    bool only = true;
    for (const struct if_nameindex* name = names; name->if_index != 0; ++name)
        only = only && std::strcmp(name->if_name, "lo") == 0;
    if_freenameindex(names);
    return only;
}

inline bool loopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up && (request.ifr_flags & IFF_UP) == 0) {
        request.ifr_flags |= IFF_UP;
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return up;
}

// A network namespace whose only interface is loopback, up: the one we are in, or a new one
// (as root). The program under test binds port 8765 there without meeting another Quillon.
inline bool ownNetwork()
{
    static const bool own = (onlyLoopback() || unshare(CLONE_NEWNET) == 0) && loopbackUp();
    return own;
}

} // namespace quillon::bench
