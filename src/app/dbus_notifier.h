#pragma once

#include "platform/notifier.h"

#include <QDBusConnection>

#include <memory>
#include <string>
#include <string_view>

class QObject;

namespace quillon {

// Notifications through the desktop's notification server (org.freedesktop.Notifications).
// Linux asks no permission for notifications: requestPermission reads the server's capabilities
// (the model asks before its first notification) and shows nothing. The summary is plain text in that protocol; the body is markup on
// servers that say "body-markup", so there it is escaped, and also until the server has
// answered (the common servers read markup). Main thread; nothing blocks on the bus.
class DBusNotifier final : public Notifier {
public:
    explicit DBusNotifier(QDBusConnection bus = QDBusConnection::sessionBus());
    ~DBusNotifier() override;

    void requestPermission() override;
    void post(const std::string& title, const std::string& body) override;

    // "&", "<" and ">" as entities.
    static std::string escapedMarkup(std::string_view text);

private:
    QDBusConnection m_bus;
    std::unique_ptr<QObject> m_replies; // parent of pending replies; they go with us
    bool m_bodyMarkup = true;
};

} // namespace quillon
