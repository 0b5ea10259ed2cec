#pragma once

#include "models/control_sender.h"
#include "models/phone_browser.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/dns_sd.h"
#include "platform/host_info.h"
#include "platform/power_source.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class RepeatingTimer;

// The desktop as phones find and know it: advertises the desktop by DNS-SD, tells the phone
// browser to skip its own service, and sends the host information (battery, charging, name) to
// phones every 12 s and to each phone let in. Confined to the main queue. Owned through
// std::shared_ptr: callbacks hold it weakly.
class HostAdvertiser final : public std::enable_shared_from_this<HostAdvertiser> {
public:
    struct BatteryStatus {
        int64_t percent = 100;
        bool charging = true;
        bool operator==(const BatteryStatus&) const = default;
    };
    struct Services {
        DnsSd& dnsSd;
        HostInfo& hostInfo;
        const PowerSource& powerSource;
        const Clock& clock;
        Executor& main;
    };

    // The partners are not owned and outlive the advertiser. `playing` gives the addresses of the
    // phones playing here; `changed` is called whenever what the accessors show changes.
    HostAdvertiser(Services services, ControlSender& sender, PhoneBrowser& phones,
                   std::function<std::vector<std::string>()> playing, std::function<void()> changed);
    ~HostAdvertiser();
    HostAdvertiser(const HostAdvertiser&) = delete;
    HostAdvertiser& operator=(const HostAdvertiser&) = delete;

    // Publishes the service at `port` (withdrawing one published before) and watches whether it
    // can go out.
    void advertise(uint16_t port);
    // The host information every 12 s from now on.
    void startTelling();
    // To the given addresses, or to every discovered and every playing phone once each.
    void sendHostInfo(const std::optional<std::vector<std::string>>& targets = std::nullopt);

    bool advertising() const { return m_advertising; }
    // Whether the DNS-SD service can be reached; the advertisement goes out by itself once it
    // can again.
    bool serviceReachable() const { return m_serviceReachable; }
    // The name of the desktop's own service; "" until advertised.
    const std::string& ownServiceName() const { return m_ownServiceName; }
    BatteryStatus batteryStatus() const;
    // "Tessaline-Mac-" and the milliseconds since 1970 modulo 65535 in upper-case hexadecimal.
    static std::string serviceName(WallTime now);

private:
    const Services m_services;
    ControlSender& m_sender; // not owned
    PhoneBrowser& m_phones;  // not owned
    const std::function<std::vector<std::string>()> m_playing;
    const std::function<void()> m_changed;
    std::unique_ptr<DnsSdHandle> m_service;      // the advertisement
    std::unique_ptr<DnsSdHandle> m_serviceWatch; // whether the advertisement can go out
    std::unique_ptr<RepeatingTimer> m_timer;
    std::string m_ownServiceName;
    bool m_advertising = false;
    bool m_serviceReachable = true;
};

} // namespace quillon
