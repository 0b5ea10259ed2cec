/*
 * Checks how the default network interface is picked from a routing table, and that the machine's
 * own addresses include loopback. The table tests write rows in the kernel's route format to a
 * temporary file and pass its path to LinuxHostInfo, so the result does not depend on the network
 * of the machine. The loopback test alone reads the real system.
 */
#include "platform/linux/linux_host_info.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace quillon {
namespace {

constexpr const char* kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

class RouteTable : public ::testing::Test {
protected:
    // Every call rewrites the file and then builds a new LinuxHostInfo. The machine-info file is
    // never created, and the route lookup has to work without it.
    std::optional<std::string> defaultInterface(const std::string& rows)
    {
        const auto path = folder.path() / "route";
        std::ofstream(path) << kHeader << rows;
        return LinuxHostInfo(folder.path() / "machine-info", path).defaultRouteInterface();
    }

    test::TempFolder folder;
};

TEST_F(RouteTable, DefaultRouteWithTheLowestMetricWins)
{
    // The first row has metric 100 too, but its destination is a subnet. Of the default routes,
    // 600 loses to 100, and between wlan0 and usb0, both at 100, the earlier row wins.
    EXPECT_EQ(defaultInterface("eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                               "eth0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                               "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                               "usb0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"),
              "wlan0");
}

TEST_F(RouteTable, NoDefaultRouteGivesNone)
{
    // Subnet routes only, a default route that is down, a broken row, and no table at all.
    EXPECT_EQ(defaultInterface("eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                               "wlan0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"
                               "eth1\t00000000\n"),
              std::nullopt);
    EXPECT_EQ(LinuxHostInfo(folder.path() / "none", folder.path() / "none").defaultRouteInterface(), std::nullopt);
}

TEST(LinuxHostInfo, ListsTheLoopbackAddress)
{
    const auto addresses = LinuxHostInfo().ipv4Addresses();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), HostInfo::InterfaceAddress { "lo", "127.0.0.1" }),
              addresses.end());
}

} // namespace
} // namespace quillon
