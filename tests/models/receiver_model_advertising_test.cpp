/*
 * Checks how the desktop makes itself known: the DNS-SD service it publishes, and the battery
 * status it reports. The service name is derived from the current time, handed to the phone
 * browser so that it can skip the desktop's own entry, and corrected if the daemon picks another.
 * The fixture's fakes stand in for the daemon and the power sources, so a test confirms or fails a
 * publication itself.
 */
#include "models/receiver_test.h"

using namespace quillon;
using quillon::test::ReceiverTest;

namespace {

using Description = PowerSource::Description;
using Battery = HostAdvertiser::BatteryStatus;

class Advertising : public ReceiverTest {};

} // namespace

TEST_F(Advertising, ServiceNameIsTheMillisecondsModulo65535InHex)
{
    // A time in 2025 whose millisecond count leaves `remainder`, 0.4 ms into that millisecond so
    // that rounding cannot move it to the one before.
    const auto timeLeaving = [](int64_t remainder) {
        // The multiple of 65535 vanishes in the modulo and leaves the remainder. LL keeps the
        // product, about 1.7 trillion, from overflowing an int.
        return static_cast<double>(65535LL * 26'000'000 + remainder) / 1000 + 0.0004;
    };
    const struct {
        int64_t remainder;
        const char* name;
    } cases[] = { { 255, "Tessaline-Mac-FF" }, { 0, "Tessaline-Mac-0" }, { 65534, "Tessaline-Mac-FFFE" }, { 4096, "Tessaline-Mac-1000" } };
    for (const auto& c : cases)
        EXPECT_EQ(HostAdvertiser::serviceName(timeLeaving(c.remainder)), c.name);
    // Now 0.9 ms into the millisecond: rounding would give 256 and the name would end in 100, so
    // the fraction must be cut off.
    EXPECT_EQ(HostAdvertiser::serviceName(timeLeaving(255) + 0.0005), "Tessaline-Mac-FF"); // whole milliseconds
}

TEST_F(Advertising, PublishesTheServiceAndTellsTheBrowserItsName)
{
    fixture.hostInfo.setName("Studio \u00e9");
    rx().startAdvertising(50123);
    const auto published = fixture.dnsSd.publications();
    ASSERT_EQ(published.size(), 1u);
    const DnsSdService& service = published[0];
    EXPECT_EQ(service.name, HostAdvertiser::serviceName(fixture.time.now()));
    EXPECT_EQ(service.type, "_tessaline._udp.");
    EXPECT_EQ(service.domain, "local.");
    EXPECT_EQ(service.port, 50123);
    EXPECT_EQ(service.txt, (std::vector<std::pair<std::string, std::string>> {
                               { "version", "1.0" }, { "device", "Studio \u00e9" }, { "name", "Studio \u00e9" },
                               { "role", "UnifiedRouter" }, { "platform", "mac" } }));
    EXPECT_EQ(rx().ownServiceName(), service.name);
    EXPECT_EQ(phones.ownServiceName, service.name);
    // Publishing is only a request; the name is in use at once, but advertising() waits for the
    // daemon's confirmation.
    EXPECT_FALSE(rx().advertising());

    // The daemon renamed it after a collision: the browser must skip the new name.
    ASSERT_TRUE(fixture.dnsSd.confirmPublication(service.name, service.name + " #2"));
    EXPECT_TRUE(rx().advertising());
    EXPECT_EQ(rx().ownServiceName(), service.name + " #2");
    EXPECT_EQ(phones.ownServiceName, service.name + " #2");

    // The fake still finds the publication by the name first asked for, even after the renaming.
    ASSERT_TRUE(fixture.dnsSd.failPublication(service.name));
    EXPECT_FALSE(rx().advertising());
}

TEST_F(Advertising, AdvertisingAgainWithdrawsTheFirstService)
{
    rx().startAdvertising(8765);
    // Without this step both services would get the same name, and the check below could not tell
    // which one was left.
    fixture.time.advance(std::chrono::milliseconds(7));
    rx().startAdvertising(8765);
    const auto published = fixture.dnsSd.publications();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].name, HostAdvertiser::serviceName(fixture.time.now()));
}

TEST_F(Advertising, BatteryStatusFromThePowerSources)
{
    const auto battery = [](std::optional<int64_t> current, std::optional<int64_t> max, std::optional<bool> charging = {},
                            std::optional<std::string> state = {}) {
        return Description { current, max, charging, std::move(state) };
    };
    const struct {
        const char* what;
        // No value means the power sources could not be read, an empty list that there are none.
        // Both count as full and charging.
        std::optional<std::vector<Description>> sources;
        // The percentage is current * 100 / max, cut to a whole number and not capped: 2 of 3
        // gives 66, 5 of 4 gives 125. A source without a current value or with a max of zero or
        // none is passed over, so 9 of 10 gives 90 in the mixed list. The charging flag outranks
        // the state text.
        Battery expected;
    } cases[] = {
        { "no information", std::nullopt, { 100, true } },
        { "no battery", std::vector<Description> {}, { 100, true } },
        { "3 of 4", std::vector { battery(3, 4, false) }, { 75, false } },
        { "5 of 4", std::vector { battery(5, 4, true) }, { 125, true } },
        { "truncated", std::vector { battery(2, 3, false) }, { 66, false } },
        { "AC without the flag", std::vector { battery(50, 100, {}, "AC Power") }, { 50, true } },
        { "neither", std::vector { battery(50, 100, {}, "Battery Power") }, { 50, false } },
        { "flag wins", std::vector { battery(50, 100, false, "AC Power") }, { 50, false } },
        { "first usable source", std::vector { battery(1, 0, true), battery({}, 9), battery(9, 10, false), battery(1, 2, true) }, { 90, false } },
        { "none usable", std::vector { battery(1, 0, false), battery(7, {}, false) }, { 100, true } },
    };
    for (const auto& c : cases) {
        // The sources are read at the time of the call, so one model serves all the cases.
        fixture.power.list = c.sources;
        EXPECT_EQ(rx().advertiser().batteryStatus(), c.expected) << c.what;
    }
}

