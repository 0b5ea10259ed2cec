/*
 * Publishes the desktop's service and sends phones a text about its battery and name. The publish
 * and watch callbacks update the state behind the accessors and then call m_changed, so a listener
 * reads the new values. Sending is separate from publishing: the timer and direct callers both go
 * through sendHostInfo, which builds the text once and hands it to the control sender for each
 * host.
 */
#include "models/host_advertiser.h"

#include "eco/mac_discovery.h"
#include "platform/repeating_timer.h"
#include "platform/weakly.h"
#include "wire/battery_report.h"
#include "wire/phone_port.h"

#include <chrono>
#include <cstdio>
#include <set>

namespace quillon {

using namespace std::chrono_literals;

HostAdvertiser::HostAdvertiser(Services services, ControlSender& sender, PhoneBrowser& phones,
                               std::function<std::vector<std::string>()> playing, std::function<void()> changed)
    : m_services(services)
    , m_sender(sender)
    , m_phones(phones)
    , m_playing(std::move(playing))
    , m_changed(std::move(changed))
{
}

HostAdvertiser::~HostAdvertiser() = default;

std::string HostAdvertiser::serviceName(WallTime now)
{
    const auto milliseconds = static_cast<int64_t>(now * 1000);
    char suffix[8];
    // The remainder is at most 65534, four hexadecimal digits, so it fits the buffer with its
    // terminator. A time of 1000.5 s is 1000500 ms, which leaves 17475 and gives "4443".
    std::snprintf(suffix, sizeof suffix, "%llX", static_cast<unsigned long long>(milliseconds % 65535));
    return std::string("Tessaline-Mac-") + suffix;
}

void HostAdvertiser::advertise(uint16_t port)
{
    // The old advertisement is released before the new one is published, so the two are not held
    // together.
    m_service.reset();
    m_ownServiceName = serviceName(m_services.clock.now());
    // The browser learns the name before publishing starts, so it can already skip the service
    // when it first appears.
    m_phones.setOwnServiceName(m_ownServiceName);

    const std::string name = m_services.hostInfo.computerName();
    DnsSdService service { m_ownServiceName, MacDiscovery::kServiceType, MacDiscovery::kDomain, port,
                           { { "version", "1.0" }, { "device", name }, { "name", name },
                             { "role", "UnifiedRouter" }, { "platform", "mac" } } };
    DnsSd::PublishHandlers handlers;
    handlers.published = weakly(weak_from_this(), [](HostAdvertiser& self, const std::string& finalName) {
        self.m_advertising = true;
        // The daemon renames the service on a collision; the browser must skip the new name.
        if (finalName != self.m_ownServiceName) {
            self.m_ownServiceName = finalName;
            self.m_phones.setOwnServiceName(finalName);
        }
        self.m_changed();
    });
    handlers.failed = weakly(weak_from_this(), [](HostAdvertiser& self) {
        self.m_advertising = false;
        self.m_changed();
    });
    m_service = m_services.dnsSd.publish(service, std::move(handlers));
    m_serviceWatch = m_services.dnsSd.watch(weakly(weak_from_this(), [](HostAdvertiser& self, bool reachable) {
        self.m_serviceReachable = reachable;
        self.m_changed();
    }));
}

void HostAdvertiser::startTelling()
{
    m_timer = m_services.main.startTimer(12s, 12s, 100ms,
                                         weakly(weak_from_this(), [](HostAdvertiser& self) { self.sendHostInfo(); }));
}

// Uses the first source that reports a current capacity and a maximum of at least 1. With no such
// source, the result is the default of 100 percent and charging.
HostAdvertiser::BatteryStatus HostAdvertiser::batteryStatus() const
{
    const auto sources = m_services.powerSource.sources();
    if (!sources)
        return {};
    for (const auto& source : *sources) {
        if (!source.currentCapacity || !source.maxCapacity || *source.maxCapacity < 1)
            continue;
        // An explicit charging flag wins, even when it is false on mains power; the power state
        // decides only when the flag is absent.
        const bool charging = source.isCharging ? *source.isCharging : source.powerSourceState == "AC Power";
        // Multiplying first keeps the integer division from dropping to 0: 4321 of 5000 gives 86.
        return { *source.currentCapacity * 100 / *source.maxCapacity, charging };
    }
    return {};
}

void HostAdvertiser::sendHostInfo(const std::optional<std::vector<std::string>>& targets)
{
    const BatteryStatus battery = batteryStatus();
    const std::string text = BatteryReport::hostInformation(battery.percent, battery.charging, m_services.hostInfo.computerName());
    std::set<std::string> hosts;
    // An empty list given here sends to nobody; only an absent one selects the discovered and
    // playing phones. The set removes duplicates in both cases.
    if (targets) {
        hosts.insert(targets->begin(), targets->end());
    } else {
        for (const auto& device : m_phones.discoveredPhones())
            hosts.insert(device.host);
        for (const auto& ip : m_playing())
            hosts.insert(ip);
    }
    for (const auto& host : hosts)
        m_sender.sendToPhone(ControlType::hostInfo, text, host, kPhonePort, 1);
}

} // namespace quillon
