#pragma once

#include "eco/discovered_device.h"
#include "platform/dns_sd.h"
#include "platform/observable.h"

#include <unicode/uversion.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace quillon {

// Finds the companion app's phones by DNS-SD and publishes them as a sorted list, one device
// per host, plus the platform each listed host announced. Confined to the main queue: the
// DnsSd backend delivers every callback there. Announces changed() after each publication.
class MacDiscovery final : public Observable {
public:
    // The service that the phones and the desktop advertise.
    static constexpr const char* kServiceType = "_tessaline._udp.";
    static constexpr const char* kDomain = "local.";

    explicit MacDiscovery(DnsSd& dnsSd); // not owned
    ~MacDiscovery() override;

    // (Re)starts browsing; everything found before is forgotten first.
    void start();
    // Stops browsing and forgets everything.
    void stop();

    const std::vector<DiscoveredDevice>& devices() const { return m_devices; }
    // Whether the DNS-SD service can be reached while browsing; while it cannot, nothing is
    // found, and browsing resumes by itself once it can. Announced like the devices.
    bool serviceReachable() const { return m_reachable; }
    const std::map<std::string, std::string>& platforms() const { return m_platforms; }

    // The name of the Mac's own advertised service, which is never resolved or listed. Naming it
    // also drops a service of that name found before (the daemon may rename ours on a collision
    // and report it only once browsing has already seen it).
    const std::string& ownServiceName() const { return m_ownServiceName; }
    void setOwnServiceName(std::string name);

    // The dotted text of the first IPv4 address that converts numerically.
    static std::optional<std::string> firstIPv4(const std::vector<sockaddr_storage>& addresses);
    // The display label of a service from its TXT items (untrusted bytes) and its name.
    static std::string label(const TxtItems& items, const std::string& serviceName);

private:
    // A service was found: resolves it, unless it is our own or being resolved already.
    void resolve(const std::string& name);
    // A service went away: drops it, resolved or not, and publishes the list without it.
    void forget(const std::string& name);
    // A resolution finished: lists the device at its first IPv4 address, if any, and publishes.
    void addResolved(const std::string& name, const DnsSdResolved& service);
    // A resolution failed or timed out: ends it; a device listed before stays listed.
    void endResolution(const std::string& name);
    void publish();

    DnsSd& m_dnsSd; // not owned
    std::unique_ptr<icu::Collator> m_collator; // localized, case-insensitive label order
    std::vector<DiscoveredDevice> m_devices;
    std::map<std::string, std::string> m_platforms;
    std::map<std::string, std::string> m_platformOf; // every platform seen since the last start
    std::string m_ownServiceName;
    std::map<std::string, DiscoveredDevice> m_found; // by service name, before the per-host cut
    bool m_reachable = true;
    // Destroying a handle stops its work, so these go first when the object is destroyed.
    std::unique_ptr<DnsSdHandle> m_browser;
    std::unique_ptr<DnsSdHandle> m_watch;
    std::map<std::string, std::unique_ptr<DnsSdHandle>> m_resolving;
};

} // namespace quillon
