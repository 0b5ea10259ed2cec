#include "eco/mac_discovery.h"
#include "platform/linux/avahi_dns_sd.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/eventually.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <map>
#include <set>
#include <vector>

namespace quillon {
namespace {

// Everything DNS-SD runs on `main`, a real queue standing for the application's main queue;
// the test inspects state through sync().
class MacDiscoveryAvahi : public ::testing::Test {
protected:
    void TearDown() override
    {
        main.sync([&] {
            phone.reset();
            mac.reset();
            browse.reset();
            discovery.reset();
            macSide.reset();
            phoneSide.reset();
        });
    }

    bool eventually(const std::function<bool()>& condition)
    {
        return test::eventually(main, condition);
    }

    ThreadSerialQueue main { "quillon.test.main", QueuePriority::userInteractive };
    // The Mac and the phone are two clients of the one daemon, like two programs on a host.
    std::unique_ptr<AvahiDnsSd> macSide;
    std::unique_ptr<AvahiDnsSd> phoneSide;
    std::unique_ptr<MacDiscovery> discovery;
    std::unique_ptr<DnsSdHandle> mac;
    std::unique_ptr<DnsSdHandle> phone;
    std::unique_ptr<DnsSdHandle> browse;
    std::set<std::string> seen; // every name the daemon reported, main queue
    Observable::Token token;
};

TEST_F(MacDiscoveryAvahi, ListsAPhoneUntilItIsWithdrawnAndNeverTheMac)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_AVAHI", "Avahi");
    const std::string address = test::serviceEnv("QUILLON_TEST_AVAHI_ADDRESS");
    const std::string suffix = std::to_string(getpid());
    const std::string macName = "Tessaline-Mac-" + suffix;
    const std::string phoneName = "Host_AB-1x-" + suffix;
    std::atomic<bool> macListed = false;
    std::atomic<bool> macPublished = false;

    main.sync([&] {
        macSide = std::make_unique<AvahiDnsSd>(main);
        phoneSide = std::make_unique<AvahiDnsSd>(main);
        discovery = std::make_unique<MacDiscovery>(*macSide);
        token = discovery->subscribe([&] {
            for (const DiscoveredDevice& device : discovery->devices())
                macListed = macListed || device.name.starts_with(macName);
        });
        // As the receiver model does: name the service, then publish, then browse.
        discovery->setOwnServiceName(macName);
        mac = macSide->publish(
            { macName, "_tessaline._udp.", "local.", 8765,
              { { "version", "1.0" }, { "device", "Linux" }, { "name", "Linux" },
                { "role", "UnifiedRouter" }, { "platform", "mac" } } },
            { [&](const std::string& name) {
                 discovery->setOwnServiceName(name);
                 macPublished = true;
             },
              [] { ADD_FAILURE() << "the Mac's service was not published"; } });
        discovery->start();
        browse = macSide->browse("_tessaline._udp.", "local.",
                                 { [&](const std::string& name) { seen.insert(name); },
                                   [](const std::string&) {} });
        phone = phoneSide->publish({ phoneName, "_tessaline._udp", "local", 9876,
                                     { { "name", "  " }, { "device", "Host_AB-1x" },
                                       { "role", "Host" }, { "platform", "TV" },
                                       { "role", "Other" } } }, // the first of a key counts
                                   { [](const std::string&) {}, [] {
                                        ADD_FAILURE() << "the phone's service was not published";
                                    } });
    });

    // A program that ended just before this test leaves its record on the daemon for about a
    // second after its goodbye, so the phone is waited for as the only device, not as the first.
    const std::vector<DiscoveredDevice> onlyThePhone { { phoneName, address, 9876, "Host", "Phone (AB-1x)" } };
    const std::map<std::string, std::string> itsPlatform { { address, "tv" } };
    EXPECT_TRUE(eventually([&] { return discovery->devices() == onlyThePhone && discovery->platforms() == itsPlatform; }));
    main.sync([&] {
        EXPECT_EQ(discovery->devices(), onlyThePhone);
        EXPECT_EQ(discovery->platforms(), itsPlatform);
    });
    // The daemon does report the Mac's own service: the browser skipped it.
    EXPECT_TRUE(eventually([&] { return macPublished && seen.contains(discovery->ownServiceName()); }));

    main.sync([&] { phone.reset(); });
    EXPECT_TRUE(eventually([&] { return discovery->devices().empty(); }));
    EXPECT_FALSE(macListed);
}

} // namespace
} // namespace quillon
