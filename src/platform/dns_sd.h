#pragma once

#include "platform/txt_record.h"

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

// A running browse, resolution or publication. Destroying the handle stops it (a publication is
// withdrawn) and no callback of it runs afterwards. Handles are created and destroyed on the
// main queue, where their callbacks run.
class DnsSdHandle {
public:
    virtual ~DnsSdHandle() = default;
};

// A resolved service.
struct DnsSdResolved {
    std::vector<sockaddr_storage> addresses; // in the order the daemon gives them; may be empty
    int port = 0;
    TxtItems txt; // empty when the service has no TXT data
};

// A service to publish. Types and domains may be written with or without the final dot
// ("_tessaline._udp." or "_tessaline._udp").
struct DnsSdService {
    std::string name;
    std::string type;
    std::string domain;
    int port = 0;
    std::vector<std::pair<std::string, std::string>> txt; // key, value bytes; in this order
};

// DNS-SD browse, resolve and publish. Every callback is delivered on the main queue.
class DnsSd {
public:
    struct BrowseHandlers {
        // A service name appeared (once, however many interfaces and protocols carry it).
        std::function<void(const std::string& name)> found;
        // The last instance of a name went away, or the daemon was lost.
        std::function<void(const std::string& name)> removed;
    };

    // Called once: the service, or nothing when resolution failed or timed out.
    using ResolveHandler = std::function<void(std::optional<DnsSdResolved>)>;

    struct PublishHandlers {
        // The service is on the network under `name`: the requested one, or the one the daemon
        // chose after a name collision. Called again after the daemon comes back.
        std::function<void(const std::string& name)> published;
        // The service could not be published, or the daemon was lost.
        std::function<void()> failed;
    };

    virtual ~DnsSd() = default;

    virtual std::unique_ptr<DnsSdHandle> browse(const std::string& type, const std::string& domain,
                                                BrowseHandlers handlers) = 0;

    // Resolves one service to its IPv4 addresses, port and TXT items; fails after `timeout`.
    virtual std::unique_ptr<DnsSdHandle> resolve(const std::string& name, const std::string& type,
                                                 const std::string& domain,
                                                 std::chrono::milliseconds timeout,
                                                 ResolveHandler handler) = 0;

    virtual std::unique_ptr<DnsSdHandle> publish(const DnsSdService& service,
                                                 PublishHandlers handlers) = 0;

    // Whether the DNS-SD service (the daemon) can be reached. While it cannot, nothing is found
    // or published; running browses and publications go on by themselves once it can again.
    using ReachableHandler = std::function<void(bool reachable)>;

    // Reports each change. A watch starts out taking the service as reachable: one that cannot
    // be reached when the watch starts is reported soon after, never inside this call.
    virtual std::unique_ptr<DnsSdHandle> watch(ReachableHandler handler) = 0;
};

} // namespace quillon
