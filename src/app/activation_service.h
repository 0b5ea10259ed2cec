#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <functional>

namespace quillon {

// The running instance's door on the session bus: org.freedesktop.Application's Activate under
// a well-known name. A second start of the same user calls it instead of running beside the
// first, and the first brings its main window forward. Main thread.
class ActivationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static constexpr const char* kServiceName = "org.quillon.Quillon";
    static constexpr const char* kObjectPath = "/org/quillon/Quillon";

    // `activate` runs on each call (from the event loop). Without a bus nothing is offered.
    explicit ActivationService(std::function<void()> activate, QDBusConnection bus = QDBusConnection::sessionBus());
    ~ActivationService() override;

    // Asks the running instance to come forward. It may be starting: waits up to `wait` for
    // its name to appear. False when nobody answered.
    static bool activateRunning(std::chrono::milliseconds wait, QDBusConnection bus = QDBusConnection::sessionBus());

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);

private:
    std::function<void()> m_activate;
    QDBusConnection m_bus;
    bool m_registered = false;
};

} // namespace quillon
