// Headless for now: opens the network port and waits for SIGINT or SIGTERM.
#include "platform/diagnostics.h"
#include "platform/linux/system_clock.h"
#include "wire/udp_endpoint.h"

#include <csignal>
#include <cstdio>
#include <memory>

int main()
{
    // Block the signals before any thread starts, so every thread inherits the mask and sigwait
    // below is the one place they arrive.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    quillon::SystemClock clock;
    auto endpoint = std::make_shared<quillon::UDPEndpoint>();
    if (endpoint->start(8765))
        quillon::diag("UDP port %u open at uptime %lld us", static_cast<unsigned>(endpoint->port()),
                      static_cast<long long>(clock.uptimeUs()));
    else
        std::fputs("Could not open the network port. Check that no other app uses it.\n", stderr);

    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
