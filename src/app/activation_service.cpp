/*
 * Lets a second start hand over to the instance already running, through one method on the session
 * bus. The first instance exports its object and takes the well-known name; the second calls
 * Activate there and learns from the reply whether anyone answered. Both sides use the same name,
 * path and interface, so these have to change together.
 */
#include "app/activation_service.h"

#include "platform/diagnostics.h"

#include <QDBusError>
#include <QDBusMessage>

#include <algorithm>
#include <thread>

namespace quillon {

namespace {

// Has to equal the interface named by Q_CLASSINFO in the class, or the call finds no method.
const QString kInterface = QStringLiteral("org.freedesktop.Application");

} // namespace

ActivationService::ActivationService(std::function<void()> activate, QDBusConnection bus)
    : m_activate(std::move(activate)), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // The object is there before the name, so a caller that sees the name finds the method.
    if (!m_bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
        diag("activation: cannot export %s", kObjectPath);
        return;
    }
    m_registered = m_bus.registerService(QString::fromLatin1(kServiceName));
    if (!m_registered)
        diag("activation: cannot own %s: %s", kServiceName, qPrintable(m_bus.lastError().message()));
}

ActivationService::~ActivationService()
{
    // The name goes before the object, the reverse of the constructor, so the name never points at
    // a missing object.
    if (m_registered)
        m_bus.unregisterService(QString::fromLatin1(kServiceName));
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

void ActivationService::Activate(const QVariantMap&)
{
    // The platform data is ignored. The caller's blocking call gets its reply after this returns,
    // so slow work here holds up the second start.
    m_activate();
}

bool ActivationService::activateRunning(std::chrono::milliseconds wait, QDBusConnection bus)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
                                                       kInterface, QStringLiteral("Activate"));
    call << QVariantMap();
    // Only a program already running should answer; the bus must not launch one for this call.
    call.setAutoStartService(false);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The time left can reach zero or below, and a negative timeout means the library's
        // default. With 400 ms left the call still gets 1000 ms, so the answer may come after the
        // deadline.
        const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(std::max<long long>(left.count(), 1000)));
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        // The first start takes its lock a moment before it owns its name.
        const bool notYet = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown");
        // Any error other than a missing name ends the wait at once, since trying again only helps
        // while the first instance is starting.
        if (!notYet || std::chrono::steady_clock::now() >= deadline) {
            diag("activation: no answer from %s: %s", kServiceName, qPrintable(reply.errorMessage()));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace quillon
