#pragma once

#include "platform/dns_sd.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

// A resolved service at one IPv4 address (dotted text) for scripting the fake.
DnsSdResolved resolvedAt(const std::string& ipv4, int port, TxtItems txt = {});

// Scripted DNS-SD. The test plays the network and the daemon: services appear, resolve, fail
// and disappear when it says so; publications are recorded and confirmed or failed by the test;
// the daemon is reachable until the test says otherwise.
// Everything runs on the test's thread, which stands for the main queue; callbacks run inside
// the scripting call.
class FakeDnsSd final : public DnsSd {
public:
    FakeDnsSd();
    ~FakeDnsSd() override;

    std::unique_ptr<DnsSdHandle> browse(const std::string& type, const std::string& domain,
                                        BrowseHandlers handlers) override;
    std::unique_ptr<DnsSdHandle> resolve(const std::string& name, const std::string& type,
                                         const std::string& domain,
                                         std::chrono::milliseconds timeout,
                                         ResolveHandler handler) override;
    std::unique_ptr<DnsSdHandle> publish(const DnsSdService& service,
                                         PublishHandlers handlers) override;
    std::unique_ptr<DnsSdHandle> watch(ReachableHandler handler) override;

    // The network: every running browse hears of it.
    void appear(const std::string& name);
    void disappear(const std::string& name);

    // The daemon goes away or comes back; every watch hears of it. Going away, as the real one
    // does, it takes every name that appeared along and fails every live publication; the
    // browses and publications stay, so once it is back the test plays the network again.
    void setReachable(bool reachable);

    // Finish the running resolution of `name`; false when none runs.
    bool resolveSucceeds(const std::string& name, DnsSdResolved service);
    bool resolveFails(const std::string& name);

    struct Browse {
        std::string type;
        std::string domain;
    };
    std::vector<Browse> browses() const;
    // Names under resolution, with the time-out each asked for.
    std::map<std::string, std::chrono::milliseconds> resolving() const;
    // Services currently published (not withdrawn), in the order they were published.
    std::vector<DnsSdService> publications() const;

    // The daemon's verdict on the live publication that asked for `requestedName`; false when
    // there is none.
    bool confirmPublication(const std::string& requestedName, const std::string& finalName);
    bool failPublication(const std::string& requestedName);

private:
    struct State;
    std::unique_ptr<DnsSdHandle> handle(int id) const;

    std::shared_ptr<State> m_state; // handles hold it weakly
};

} // namespace quillon::test
