/*
 * Checks how MacDiscovery turns DNS-SD events into a list of devices, using a fake service that
 * lets a test decide when a name appears, resolves, fails or vanishes. An appearing name starts a
 * resolution, and its result puts the device on the list and tells the subscribers. Resolutions
 * still running matter as much as listed devices, so many tests check both. The label rule and the
 * choice of an IPv4 address are static functions and are tested without any browsing.
 */
#include "eco/mac_discovery.h"

#include "support/fake_dns_sd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <string>

using namespace std::string_literals;
using quillon::DiscoveredDevice;
using quillon::MacDiscovery;
using quillon::TxtItems;
using quillon::test::FakeDnsSd;
using quillon::test::resolvedAt;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class MacDiscoveryTest : public ::testing::Test {
protected:
    // Browsing already runs when a test body begins, so a test that calls start() is testing a
    // restart.
    void SetUp() override { discovery.start(); }

    // A phone appears on the network and resolves.
    void phone(const std::string& name, const std::string& host, int port, TxtItems txt = {})
    {
        // The name has to appear first, because that starts the resolution which the next line
        // completes.
        dnsSd.appear(name);
        ASSERT_TRUE(dnsSd.resolveSucceeds(name, resolvedAt(host, port, std::move(txt))));
    }

    // Keeps the order of the list, so the tests on sorting can use it as well.
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const DiscoveredDevice& device : discovery.devices())
            all.push_back(device.name);
        return all;
    }

    // Declared before the discovery, which is built on it and so must be destroyed first.
    FakeDnsSd dnsSd;
    MacDiscovery discovery { dnsSd };
};

TEST_F(MacDiscoveryTest, BrowsesThePhonesAndListsAResolvedOne)
{
    ASSERT_EQ(dnsSd.browses().size(), 1u);
    EXPECT_EQ(dnsSd.browses()[0].type, "_tessaline._udp.");
    EXPECT_EQ(dnsSd.browses()[0].domain, "local.");

    int notices = 0;
    const auto token = discovery.subscribe([&] { ++notices; });
    dnsSd.appear("Client_Pixel7");
    dnsSd.appear("Client_Pixel7"); // reported again while resolving: one resolution
    // One entry although the name was reported twice, with a limit of 5 s for the resolution.
    EXPECT_EQ(dnsSd.resolving(), (std::map<std::string, std::chrono::milliseconds> {
                                     { "Client_Pixel7", std::chrono::seconds(5) } }));
    // A name alone is not worth a notice, since nothing can be listed before its address is known.
    EXPECT_EQ(notices, 0);

    ASSERT_TRUE(dnsSd.resolveSucceeds(
        "Client_Pixel7", resolvedAt("192.168.1.20", 8765, { { "role", "Client" } })));
    // The label comes from the service name: "Client_" is cut off and "Pixel7" has the form that
    // is wrapped as "Phone (...)".
    EXPECT_THAT(discovery.devices(),
                ElementsAre(DiscoveredDevice { "Client_Pixel7", "192.168.1.20", 8765, "Client",
                                               "Phone (Pixel7)" }));
    EXPECT_THAT(dnsSd.resolving(), IsEmpty());
    EXPECT_EQ(notices, 1);

    // Found again once resolved: resolved again and replaced.
    dnsSd.appear("Client_Pixel7");
    // The new record replaces the old one whole. It has no role item, so the role becomes empty
    // instead of staying "Client".
    ASSERT_TRUE(dnsSd.resolveSucceeds("Client_Pixel7", resolvedAt("192.168.1.21", 9000)));
    EXPECT_THAT(discovery.devices(),
                ElementsAre(DiscoveredDevice { "Client_Pixel7", "192.168.1.21", 9000, "",
                                               "Phone (Pixel7)" }));
}

TEST_F(MacDiscoveryTest, NeverResolvesOrListsTheMacsOwnService)
{
    discovery.setOwnServiceName("Tessaline-Mac-FF");
    dnsSd.appear("Tessaline-Mac-FF");
    EXPECT_THAT(dnsSd.resolving(), IsEmpty());

    // The daemon renamed ours after a collision and browsing saw the new name first.
    phone("Tessaline-Mac-FF #2", "10.0.0.2", 8765);
    // Left resolving on purpose, so that the two renames below meet one listed device and one
    // pending resolution.
    dnsSd.appear("Tessaline-Mac-FF #3");
    ASSERT_EQ(discovery.devices().size(), 1u);
    // Learning our own name works backwards too: a device already listed under it is taken off.
    discovery.setOwnServiceName("Tessaline-Mac-FF #2");
    EXPECT_THAT(discovery.devices(), IsEmpty());
    // The same for a resolution still running: it is dropped, so its result cannot list us later.
    discovery.setOwnServiceName("Tessaline-Mac-FF #3");
    EXPECT_THAT(dnsSd.resolving(), IsEmpty());
}

// "First" means first in sorting order and not first to arrive: in each case "b" is found before
// "a". Port 8765 is compared before the name, so "b" wins in the first case, and the name decides
// when both or neither use that port.
TEST_F(MacDiscoveryTest, KeepsOneDevicePerHostPreferringPort8765)
{
    struct Service {
        std::string name;
        std::string host;
        int port;
    };
    struct Case {
        const char* what;
        std::vector<Service> services;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        { "8765 wins over a name that sorts first",
          { { "b", "10.0.0.1", 8765 }, { "a", "10.0.0.1", 9000 } }, { "b" } },
        { "neither on 8765: the first name stays",
          { { "b", "10.0.0.1", 9001 }, { "a", "10.0.0.1", 9000 } }, { "a" } },
        { "both on 8765: the first name stays",
          { { "b", "10.0.0.1", 8765 }, { "a", "10.0.0.1", 8765 } }, { "a" } },
        { "other hosts are kept", { { "b", "10.0.0.1", 1 }, { "a", "10.0.0.2", 2 } },
          { "a", "b" } },
    };
    for (const Case& c : cases) {
        // A restart empties the list, so a case does not see the services of the one before.
        discovery.start();
        for (const Service& service : c.services)
            phone(service.name, service.host, service.port);
        EXPECT_EQ(names(), c.listed) << c.what;
    }
}

// Without regard to case the labels run alpha, beta, Beta 2, Gamma, which gives s3, s1, s4, s2. A
// plain byte comparison would put the capitals "Beta 2" and "Gamma" ahead of "alpha".
TEST_F(MacDiscoveryTest, SortsByLabelIgnoringCase)
{
    phone("s1", "10.0.0.1", 8765, { { "name", "beta" } });
    phone("s2", "10.0.0.2", 8765, { { "name", "Gamma" } });
    phone("s3", "10.0.0.3", 8765, { { "name", "alpha" } });
    phone("s4", "10.0.0.4", 8765, { { "name", "Beta 2" } });
    EXPECT_EQ(names(), (std::vector<std::string> { "s3", "s1", "s4", "s2" }));
}

TEST_F(MacDiscoveryTest, KeepsPlatformsOfListedHostsLowerCased)
{
    int notices = 0;
    // The check runs inside the callback, because a host with a platform but no device would be
    // visible only at that moment and not after the call returns.
    const auto token = discovery.subscribe([&] {
        ++notices;
        // Devices are published before platforms and both are in place when subscribers hear.
        for (const auto& platform : discovery.platforms())
            EXPECT_TRUE(std::any_of(discovery.devices().begin(), discovery.devices().end(),
                                    [&](const DiscoveredDevice& d) { return d.host == platform.first; }));
    });
    phone("tv", "10.0.0.1", 8765, { { "platform", "TV" } });
    EXPECT_EQ(discovery.platforms(), (std::map<std::string, std::string> { { "10.0.0.1", "tv" } }));

    // A later resolution without a platform, with an empty one or one that is not UTF-8 keeps it.
    for (const TxtItems& txt : { TxtItems {}, TxtItems { { "platform", "" } },
                                 TxtItems { { "platform", "\xff\xfe" } } }) {
        phone("tv", "10.0.0.1", 8765, txt);
        EXPECT_EQ(discovery.platforms().at("10.0.0.1"), "tv");
    }

    // Remembered while the host is off the list, shown again when it comes back.
    dnsSd.disappear("tv");
    // The map shows platforms of listed hosts only; what was learned is kept apart from it, by
    // host address.
    EXPECT_THAT(discovery.platforms(), IsEmpty());
    phone("tv", "10.0.0.1", 8765);
    EXPECT_EQ(discovery.platforms().at("10.0.0.1"), "tv");
    // Proves that the callback ran, since otherwise its checks would have passed without being
    // made.
    EXPECT_GT(notices, 0);
}

// A resolution that brings nothing usable must not cost a phone its place, while a removal takes
// effect even if a resolution is running.
TEST_F(MacDiscoveryTest, FailuresKeepTheListAndRemovalsTakePhonesOff)
{
    phone("a", "10.0.0.1", 8765);
    dnsSd.appear("a");
    ASSERT_TRUE(dnsSd.resolveFails("a"));
    EXPECT_EQ(names(), std::vector<std::string> { "a" });

    // Resolved without an IPv4 address: not listed, the earlier record stays.
    dnsSd.appear("a");
    quillon::DnsSdResolved noIPv4;
    noIPv4.port = 8765;
    sockaddr_storage v6 {};
    v6.ss_family = AF_INET6;
    noIPv4.addresses = { v6 };
    ASSERT_TRUE(dnsSd.resolveSucceeds("a", noIPv4));
    EXPECT_EQ(names(), std::vector<std::string> { "a" });
    // The resolution counts as finished although its result was not used, so the name can be
    // resolved again when it next appears.
    EXPECT_THAT(dnsSd.resolving(), IsEmpty());

    // Removed while a resolution runs: off at once, and the resolution is dropped.
    dnsSd.appear("a");
    dnsSd.disappear("a");
    EXPECT_THAT(discovery.devices(), IsEmpty());
    EXPECT_THAT(dnsSd.resolving(), IsEmpty());
}

// Starts with one listed phone and one name still resolving, so the restart has both to clear.
// Subscribers get a single notice, and by then devices and platforms are already empty.
TEST_F(MacDiscoveryTest, RestartEmptiesTheListBeforeTheNewSearchReports)
{
    phone("tv", "10.0.0.1", 8765, { { "platform", "tv" } });
    dnsSd.appear("pending");
    int notices = 0;
    const auto token = discovery.subscribe([&] {
        ++notices;
        EXPECT_THAT(discovery.devices(), IsEmpty());
        EXPECT_THAT(discovery.platforms(), IsEmpty());
    });
    discovery.start();
    EXPECT_EQ(notices, 1);
    // Still one browse: the old one has ended and does not run beside the new one.
    EXPECT_EQ(dnsSd.browses().size(), 1u);
    EXPECT_THAT(dnsSd.resolving(), IsEmpty());
}

// Losing the service empties the list, because nobody would report a phone that leaves meanwhile.
// When it returns there is one notice for the changed state, and phones are listed again as they
// appear.
TEST_F(MacDiscoveryTest, WithoutTheServiceNothingIsListedAndBrowsingResumesOnItsOwn)
{
    phone("a", "10.0.0.1", 8765);
    EXPECT_TRUE(discovery.serviceReachable());
    int notices = 0;
    const auto token = discovery.subscribe([&] { ++notices; });

    dnsSd.setReachable(false);
    EXPECT_FALSE(discovery.serviceReachable());
    EXPECT_THAT(discovery.devices(), IsEmpty());
    EXPECT_GT(notices, 0);

    // The same browse goes on: nothing to start again once the daemon is back.
    notices = 0;
    dnsSd.setReachable(true);
    EXPECT_TRUE(discovery.serviceReachable());
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(dnsSd.browses().size(), 1u);
    phone("a", "10.0.0.1", 8765);
    EXPECT_EQ(names(), std::vector<std::string> { "a" });

    // Stopped, it watches nothing and forgets what it heard.
    dnsSd.setReachable(false);
    discovery.stop();
    // Stopped while the service was away, it goes back to its initial answer of reachable instead
    // of holding on to the last thing it heard.
    EXPECT_TRUE(discovery.serviceReachable());
    notices = 0;
    dnsSd.setReachable(true);
    EXPECT_EQ(notices, 0);
}

// `what` is printed when a case fails, since the texts alone do not tell which rule was meant.
struct LabelCase {
    const char* what;
    TxtItems txt;
    std::string serviceName;
    std::string label;
};

class MacDiscoveryLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(MacDiscoveryLabel, FollowsTheRule)
{
    EXPECT_EQ(MacDiscovery::label(GetParam().txt, GetParam().serviceName), GetParam().label)
        << GetParam().what;
}

// A name that is not blank is used unchanged; otherwise the device item counts if present, even
// when empty, and the service name comes last. Then "UnifiedRouter_", "Host_" and "Client_" are
// each tried once in that order: "UnifiedRouter_Host_Client_X1" shrinks to "X1", but
// "Client_Host_X1" keeps "Host_", whose turn has passed. What remains is wrapped as "Phone (...)"
// if it starts with a few letters, perhaps a dash, and a digit: "Pixel7" with five letters fits,
// "ABCDEF1" with six does not. Literals such as "\xff" "A1" are split because a hex escape would
// otherwise swallow the "A1".
INSTANTIATE_TEST_SUITE_P(
    Cases, MacDiscoveryLabel,
    ::testing::Values(
        LabelCase { "name used as received", { { "name", "  Kitchen  " } }, "Host_A1", "  Kitchen  " },
        LabelCase { "name skips every other rule", { { "name", "Client_Pixel7" } }, "s", "Client_Pixel7" },
        LabelCase { "blank name falls through", { { "name", "  " }, { "device", "Host_AB-1x" } }, "s",
                    "Phone (AB-1x)" },
        LabelCase { "tabs and no-break spaces are blank", { { "name", "\t\u00a0\u3000" } }, "Mac", "Mac" },
        LabelCase { "a line break is not blank", { { "name", "\n" } }, "Mac", "\n" },
        LabelCase { "name that is not UTF-8 is blank", { { "name", "\xff" } }, "Mac", "Mac" },
        LabelCase { "device prefix", { { "device", "Host_AB-1x" } }, "s", "Phone (AB-1x)" },
        LabelCase { "service name prefix", {}, "Client_Pixel7", "Phone (Pixel7)" },
        LabelCase { "no digit", {}, "Client_iPhone", "iPhone" },
        LabelCase { "letter after the dash", {}, "SM-G991B", "SM-G991B" },
        LabelCase { "six letters before the digit", {}, "ABCDEF1", "ABCDEF1" },
        LabelCase { "empty device wins over the service name", { { "device", "" } }, "Client_Pixel7", "" },
        LabelCase { "device that is not UTF-8 reads as empty", { { "device", "A1\xc3" } }, "B2", "" },
        LabelCase { "prefixes in order", {}, "UnifiedRouter_Host_Client_X1", "Phone (X1)" },
        LabelCase { "prefixes in this order only", {}, "Client_Host_X1", "Host_X1" },
        LabelCase { "Unicode digits and marks", {}, "AB-\u0661\u0662e\u0301_x", "Phone (AB-\u0661\u0662e\u0301_x)" },
        LabelCase { "the whole text must match: not before a final line break", { { "device", "AB1\n" } }, "s", "AB1\n" },
        LabelCase { "nor before a line break inside", { { "device", "AB1\nx" } }, "s", "AB1\nx" },
        LabelCase { "broken service name repaired", {}, "Client_\xff" "A1", "\xef\xbf\xbd" "A1" },
        LabelCase { "huge device", { { "device", "AB1" + std::string(100000, 'x') } }, "s",
                    "Phone (AB1" + std::string(100000, 'x') + ")" }));

TEST(MacDiscoveryFirstIPv4, TakesTheFirstIPv4Address)
{
    auto addresses = resolvedAt("10.0.0.7", 1).addresses;
    sockaddr_storage v6 {};
    v6.ss_family = AF_INET6;
    addresses.insert(addresses.begin(), v6);
    addresses.push_back(resolvedAt("10.0.0.8", 1).addresses[0]);
    EXPECT_EQ(MacDiscovery::firstIPv4(addresses), "10.0.0.7");
    EXPECT_EQ(MacDiscovery::firstIPv4({ v6 }), std::nullopt);
}

} // namespace
