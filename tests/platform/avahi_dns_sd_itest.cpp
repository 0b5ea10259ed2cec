/*
 * Runs two Avahi backends against a real daemon to check renaming on a collision, resolving with
 * TXT items, timeouts and cancellation. The backends are created, called and destroyed inside
 * main.sync(), while their callbacks fill optionals in the test body. Each test waits for those
 * optionals with test::eventually before it checks them.
 */
#include "platform/linux/avahi_dns_sd.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/eventually.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>

namespace quillon {
namespace {

using namespace std::chrono_literals;

// Two clients of the test daemon on one real main queue; state is read through sync().
class AvahiDnsSdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main.sync([&] {
            first = std::make_unique<AvahiDnsSd>(main);
            second = std::make_unique<AvahiDnsSd>(main);
        });
    }
    void TearDown() override
    {
        // The backends go first: handles may outlive them and must then do nothing.
        main.sync([&] {
            first.reset();
            second.reset();
            handles.clear();
        });
    }

    // Publishes on `side`; the name it ends up with lands in `name`.
    void publish(AvahiDnsSd& side, const DnsSdService& service, std::optional<std::string>& name)
    {
        main.sync([&] {
            handles.push_back(side.publish(
                service, { [&name](const std::string& used) { name = used; },
                           [] { ADD_FAILURE() << "not published"; } }));
        });
    }

    // Declared before the backends built on it, so it is also destroyed after them.
    ThreadSerialQueue main { "quillon.test.main", QueuePriority::userInteractive };
    std::unique_ptr<AvahiDnsSd> first;
    std::unique_ptr<AvahiDnsSd> second;
    // Keeps operations going until TearDown; a resolve whose handle is dropped is cancelled, which
    // the resolve test relies on.
    std::vector<std::unique_ptr<DnsSdHandle>> handles;
    // The process id keeps the names of concurrent runs on one daemon apart.
    const std::string unique = "-" + std::to_string(getpid());
};

TEST_F(AvahiDnsSdTest, RenamesOnACollisionAndReportsTheNameUsed)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_AVAHI", "Avahi");
    const std::string name = "Collide" + unique;
    std::optional<std::string> firstName;
    std::optional<std::string> secondName;
    publish(*first, { name, "_quillontest._udp.", "local.", 1000, {} }, firstName);
    // The first name has to be settled before the second publish starts, otherwise either side
    // could be the one renamed.
    ASSERT_TRUE(test::eventually(main, [&] { return firstName.has_value(); }));
    publish(*second, { name, "_quillontest._udp.", "local.", 2000, {} }, secondName);
    ASSERT_TRUE(test::eventually(main, [&] { return secondName.has_value(); }));
    main.sync([&] {
        EXPECT_EQ(*firstName, name);
        EXPECT_NE(*secondName, name);
        // Only the prefix is checked, so the suffix added by the rename is left open.
        EXPECT_TRUE(secondName->starts_with(name));
    });
}

TEST_F(AvahiDnsSdTest, ResolvesTxtInWireOrderAndTimesOutOnAMissingService)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_AVAHI", "Avahi");
    const std::string name = "Txt" + unique;
    std::optional<std::string> published;
    // Type and domain have no trailing dot here but do in the resolves below, so both spellings
    // must name the same service. The key "k" comes twice and only its first value, "1", is
    // expected back; the explicit length 2 keeps the NUL in "bin".
    publish(*first,
            { name, "_quillontest._udp", "local", 4321,
              { { "k", "1" }, { "flag", "" }, { "k", "2" }, { "bin", std::string("\0\xff", 2) } } },
            published);
    ASSERT_TRUE(test::eventually(main, [&] { return published.has_value(); }));

    // The outer optional tells whether the callback came, the inner one whether the service was
    // found. A timeout assigns an empty result, which still fills the outer one, so it differs
    // from no answer yet.
    std::optional<std::optional<DnsSdResolved>> resolved;
    std::optional<std::optional<DnsSdResolved>> missing;
    bool cancelledCalled = false;
    main.sync([&] {
        handles.push_back(second->resolve(name, "_quillontest._udp.", "local.", 5s,
                                          [&](std::optional<DnsSdResolved> r) { resolved = r; }));
        handles.push_back(second->resolve("Missing" + unique, "_quillontest._udp.", "local.",
                                          300ms,
                                          [&](std::optional<DnsSdResolved> r) { missing = r; }));
        // Stopped at once: never heard of again.
        second->resolve(name, "_quillontest._udp.", "local.", 100ms,
                        [&](std::optional<DnsSdResolved>) { cancelledCalled = true; });
    });
    ASSERT_TRUE(test::eventually(main, [&] { return resolved && missing; }));
    // Longer than the 100 ms timeout of the dropped resolve, so a callback that was not cancelled
    // would have had time to show up.
    std::this_thread::sleep_for(300ms);
    main.sync([&] {
        ASSERT_TRUE(resolved->has_value());
        const DnsSdResolved& service = **resolved;
        EXPECT_EQ(service.port, 4321);
        ASSERT_EQ(service.addresses.size(), 1u);
        EXPECT_EQ(service.addresses[0].ss_family, AF_INET);
        EXPECT_EQ(service.txt, (TxtItems { { "k", "1" }, { "flag", "" },
                                           { "bin", std::string("\0\xff", 2) } }));
        EXPECT_FALSE(missing->has_value());
        EXPECT_FALSE(cancelledCalled);
    });
}

} // namespace
} // namespace quillon
