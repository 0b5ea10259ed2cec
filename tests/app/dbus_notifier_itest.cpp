#include "app/dbus_notifier.h"
#include "app/fake_bus_service.h"
#include "app/qt_test_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>

namespace quillon {
namespace {

using test::FakeBusService;
using test::spinUntil;

// Waits until the notifier has taken the server's capabilities in: the server answered, and a
// round trip on the notifier's own connection brings that answer to the event loop first.
void settle(const FakeBusService& server)
{
    ASSERT_TRUE(spinUntil([&] { return !server.callsOf(QStringLiteral("GetCapabilities")).empty(); }));
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    QCoreApplication::processEvents();
}

TEST(DBusNotifier, TitleAndBodyArriveWithTheBodyEscapedWhereTheServerReadsMarkup)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_SESSION_BUS", "The private session bus");
    test::testApp();
    struct Case {
        QStringList capabilities;
        QString expectedBody;
    };
    const QString title = QStringLiteral("Tom & <Jerry> is playing on this desktop");
    const Case cases[] = {
        { { "body", "body-markup" }, QStringLiteral("&lt;b&gt;R&amp;B&lt;/b&gt; &gt; 2 &amp;amp;") },
        // A server without markup shows text as it is: escaping would show the entities.
        { { "body" }, QStringLiteral("<b>R&B</b> > 2 &amp;") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capabilities.join(',').toStdString());
        uint nextId = 0;
        FakeBusService server(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                              [&](const QDBusMessage& call) -> std::optional<QList<QVariant>> {
                                  if (call.member() == QStringLiteral("GetCapabilities"))
                                      return QList<QVariant> { c.capabilities };
                                  return QList<QVariant> { ++nextId };
                              });
        ASSERT_TRUE(server.ok);
        DBusNotifier notifier;
        notifier.requestPermission(); // as the model does before it notifies
        settle(server);

        notifier.post(title.toStdString(), "<b>R&B</b> > 2 &amp;");
        ASSERT_TRUE(spinUntil([&] { return !server.callsOf(QStringLiteral("Notify")).empty(); }));
        const auto notify = server.callsOf(QStringLiteral("Notify")).front();
        ASSERT_EQ(notify.signature(), QStringLiteral("susssasa{sv}i"));
        const auto arguments = notify.arguments();
        EXPECT_EQ(arguments[0].toString(), QStringLiteral("Quillon"));
        EXPECT_EQ(arguments[1].toUInt(), 0u); // a new notification each time
        EXPECT_EQ(arguments[3].toString(), title);
        EXPECT_EQ(arguments[4].toString(), c.expectedBody);
        QVariantMap hints;
        arguments[6].value<QDBusArgument>() >> hints;
        EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quillon"));
        EXPECT_EQ(arguments[7].toInt(), -1);
    }
}

} // namespace
} // namespace quillon
