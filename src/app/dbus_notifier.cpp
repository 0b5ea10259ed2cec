/*
 * Sends notifications to the desktop's server over the session bus without waiting for an answer.
 * The capability reply sets one flag, and each later post reads it to decide whether the body is
 * escaped.
 */
#include "app/dbus_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace quillon {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DBusNotifier::DBusNotifier(QDBusConnection bus) : m_bus(std::move(bus)), m_replies(std::make_unique<QObject>()) {}

// Defined here because QObject is only declared in the header, and deleting m_replies needs the
// full type.
DBusNotifier::~DBusNotifier() = default;

std::string DBusNotifier::escapedMarkup(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the characters, so an added entity is not escaped again: "a<b" becomes
    // "a&lt;b", while a given "&lt;" becomes "&amp;lt;".
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

void DBusNotifier::requestPermission()
{
    const auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), m_replies.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_replies.get(), [this, watcher] {
        // Deletion waits for the event loop, so the watcher can still be read below.
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        // No server yet: keep escaping, which is the safe side.
        if (reply.isValid())
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    });
}

void DBusNotifier::post(const std::string& title, const std::string& body)
{
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints { { QStringLiteral("desktop-entry"), QStringLiteral("quillon") } };
    // Order and types form the call's signature: 0u has to stay unsigned and means a new
    // notification, the empty list means no actions, and -1 leaves the expiry to the server.
    call << QStringLiteral("Quillon") << 0u << QStringLiteral("quillon") << QString::fromStdString(title)
         << QString::fromStdString(m_bodyMarkup ? escapedMarkup(body) : body) << QStringList() << hints << -1;
    // The id in the answer is of no use to us: we never replace or close a notification.
    m_bus.send(call);
}

} // namespace quillon
