/*
 * Checks that the private session bus is up, answers a method call and is the one the environment
 * names as default. The connection is opened by address, registered, and then asked for the bus
 * id; both libdbus handles are released by the deleters.
 */
#include "support/test_services.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using quillon::test::serviceEnv;

namespace {

struct CloseConnection {
    void operator()(DBusConnection* connection) const
    {
        // A private connection must be closed before its last reference goes.
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};

struct UnrefMessage {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};

} // namespace

TEST(SessionBusService, PrivateBusAnswersAndIsTheDefaultSessionBus)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_SESSION_BUS", "The private session bus");
    const std::string address = serviceEnv("QUILLON_TEST_SESSION_BUS");
    // Code that opens "the session bus" must land on the private one, never the user's.
    EXPECT_EQ(serviceEnv("DBUS_SESSION_BUS_ADDRESS"), address);

    DBusError error;
    dbus_error_init(&error);
    std::unique_ptr<DBusConnection, CloseConnection> connection(dbus_connection_open_private(address.c_str(), &error));
    ASSERT_NE(connection, nullptr) << error.message;
    // Registering sends the Hello that the bus demands before any other call.
    ASSERT_TRUE(dbus_bus_register(connection.get(), &error)) << error.message;

    // The daemon answers GetId itself, so no other service is needed.
    std::unique_ptr<DBusMessage, UnrefMessage> call(dbus_message_new_method_call(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
    ASSERT_NE(call, nullptr);
    std::unique_ptr<DBusMessage, UnrefMessage> reply(
        dbus_connection_send_with_reply_and_block(connection.get(), call.get(), 5000, &error));
    ASSERT_NE(reply, nullptr) << error.message;
    // Points into the reply, which must outlive it.
    const char* id = nullptr;
    ASSERT_TRUE(dbus_message_get_args(reply.get(), &error, DBUS_TYPE_STRING, &id, DBUS_TYPE_INVALID)) << error.message;
    // A bus id is 128 bits written as 32 hex digits.
    EXPECT_EQ(std::string(id).size(), 32u) << id;
    dbus_error_free(&error);
}
