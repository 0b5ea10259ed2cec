/*
 * Takes one service through a full round trip with the Avahi client library itself: connect,
 * publish, browse for the name, then resolve it to port, TXT value and address. The test's own
 * thread iterates a simple poll loop, and the callbacks do no more than record what they saw in
 * one shared Seen. Each step waits on that record before the next starts, because the entry group
 * needs a running client and the resolver needs the interface, protocol and domain that browsing
 * found.
 */
#include "support/loop_wait.h"
#include "support/test_services.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using quillon::test::runLoopUntil;
using quillon::test::serviceEnv;

constexpr const char* kType = "_quillontest._udp";
constexpr uint16_t kPort = 8765;

// Frees an Avahi object with its own free function (some of which return an int).
template <auto Free>
struct Freer {
    template <typename T>
    void operator()(T* object) const
    {
        Free(object);
    }
};
template <typename T, auto Free>
using Owned = std::unique_ptr<T, Freer<Free>>;

struct Found {
    AvahiIfIndex interface = AVAHI_IF_UNSPEC;
    AvahiProtocol protocol = AVAHI_PROTO_UNSPEC;
    std::string domain;
};

struct Resolved {
    bool failed = false;
    std::string name;
    std::string address;
    uint16_t port = 0;
    std::string txtValue;
};

// What the callbacks saw; they run on the test's thread inside the poll loop.
struct Seen {
    // Set before the browser exists, because onBrowse compares each new name with it.
    std::string serviceName;
    AvahiClientState client = AVAHI_CLIENT_CONNECTING;
    AvahiEntryGroupState group = AVAHI_ENTRY_GROUP_UNCOMMITED;
    std::optional<Found> found;
    std::optional<Resolved> resolved;
};

// Avahi can call this from within avahi_client_new(), before the caller has the client pointer, so
// it only records the state.
void onClient(AvahiClient*, AvahiClientState state, void* data) { static_cast<Seen*>(data)->client = state; }

void onGroup(AvahiEntryGroup*, AvahiEntryGroupState state, void* data) { static_cast<Seen*>(data)->group = state; }

void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
    const char* name, const char*, const char* domain, AvahiLookupResultFlags, void* data)
{
    auto* seen = static_cast<Seen*>(data);
    // The event is tested first because name is null for events that concern no single service,
    // such as "all for now", and must not be compared then. A further match, say on another
    // interface, overwrites the earlier one.
    if (event == AVAHI_BROWSER_NEW && seen->serviceName == name)
        seen->found = Found { interface, protocol, domain };
}

void onResolve(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
    const char*, const char*, const char*, const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
    AvahiLookupResultFlags, void* data)
{
    Resolved resolved;
    resolved.failed = event != AVAHI_RESOLVER_FOUND;
    // On a failure there is no address or TXT list to read, so only the flag is recorded; the wait
    // still ends because an answer is stored either way.
    if (!resolved.failed) {
        resolved.name = name;
        resolved.port = port;
        char text[AVAHI_ADDRESS_STR_MAX];
        resolved.address = avahi_address_snprint(text, sizeof text, address);
        // The pair call allocates the value, which has to go back through avahi_free().
        // "quillon=smoke" yields "smoke"; an item without "=" leaves the pointer null and txtValue
        // empty.
        char* value = nullptr;
        if (AvahiStringList* item = avahi_string_list_find(txt, "quillon");
            item != nullptr && avahi_string_list_get_pair(item, nullptr, &value, nullptr) == 0 && value != nullptr) {
            resolved.txtValue = value;
            avahi_free(value);
        }
    }
    static_cast<Seen*>(data)->resolved = resolved;
}

} // namespace

TEST(AvahiService, PublishedServiceIsBrowsedAndResolvedToTheNamespaceAddress)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_AVAHI", "Avahi");
    const std::string expectedAddress = serviceEnv("QUILLON_TEST_AVAHI_ADDRESS");
    ASSERT_FALSE(expectedAddress.empty());

    // Locals are destroyed in reverse order, so the resolver, browser and group go before the
    // client, and the client before the poll. That order matters: avahi_client_free() also frees
    // whatever still hangs on the client, and a later free of the same object would be a double
    // free.
    Owned<AvahiSimplePoll, avahi_simple_poll_free> poll(avahi_simple_poll_new());
    const auto runUntil = [&poll](auto done) {
        // An iteration returns 0 after a normal pass, and something else once the loop was told to
        // quit or failed; the step then reports false.
        return runLoopUntil([&poll](int maxWaitMs) { return avahi_simple_poll_iterate(poll.get(), maxWaitMs) == 0; },
            done);
    };

    Seen seen;
    // Unique per process, so that runs sharing a daemon never collide.
    seen.serviceName = "Quillon smoke " + std::to_string(getpid());
    int error = 0;
    Owned<AvahiClient, avahi_client_free> client(
        avahi_client_new(avahi_simple_poll_get(poll.get()), AvahiClientFlags(0), onClient, &seen, &error));
    ASSERT_NE(client, nullptr) << avahi_strerror(error);
    ASSERT_TRUE(runUntil([&] { return seen.client == AVAHI_CLIENT_S_RUNNING; }));

    Owned<AvahiEntryGroup, avahi_entry_group_free> group(avahi_entry_group_new(client.get(), onGroup, &seen));
    ASSERT_NE(group, nullptr);
    // The null domain and host select the daemon's defaults, and the last nullptr ends the
    // variadic list of TXT strings.
    ASSERT_EQ(avahi_entry_group_add_service(group.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                  seen.serviceName.c_str(), kType, nullptr, nullptr, kPort, "quillon=smoke", nullptr),
        0);
    ASSERT_EQ(avahi_entry_group_commit(group.get()), 0);
    // Waits for any final state, so that a collision or failure ends the wait at once and the
    // assertion below shows which it was.
    ASSERT_TRUE(runUntil([&] {
        return seen.group == AVAHI_ENTRY_GROUP_ESTABLISHED || seen.group == AVAHI_ENTRY_GROUP_COLLISION
            || seen.group == AVAHI_ENTRY_GROUP_FAILURE;
    }));
    ASSERT_EQ(seen.group, AVAHI_ENTRY_GROUP_ESTABLISHED);

    Owned<AvahiServiceBrowser, avahi_service_browser_free> browser(avahi_service_browser_new(client.get(), AVAHI_IF_UNSPEC,
        AVAHI_PROTO_INET, kType, nullptr, AvahiLookupFlags(0), onBrowse, &seen));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(runUntil([&] { return seen.found.has_value(); })) << "never browsed " << seen.serviceName;

    Owned<AvahiServiceResolver, avahi_service_resolver_free> resolver(avahi_service_resolver_new(client.get(),
        seen.found->interface, seen.found->protocol, seen.serviceName.c_str(), kType, seen.found->domain.c_str(),
        AVAHI_PROTO_INET, AvahiLookupFlags(0), onResolve, &seen));
    ASSERT_NE(resolver, nullptr);
    ASSERT_TRUE(runUntil([&] { return seen.resolved.has_value(); }));
    ASSERT_FALSE(seen.resolved->failed);
    EXPECT_EQ(seen.resolved->name, seen.serviceName);
    EXPECT_EQ(seen.resolved->port, kPort);
    EXPECT_EQ(seen.resolved->txtValue, "smoke");
    EXPECT_EQ(seen.resolved->address, expectedAddress);
}
