#pragma once

#include "support/test_services.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quillon::test {

// A fake D-Bus service on the private session bus, on a connection of its own: it owns `name`,
// answers every call to `path` through `answer` (which returns the reply's arguments, or sends
// nothing for an UnknownMethod error) and keeps every call it got. Runs in the test's event loop.
class FakeBusService final : public QDBusVirtualObject {
public:
    using Answer = std::function<std::optional<QList<QVariant>>(const QDBusMessage& call)>;

    FakeBusService(const QString& name, const QString& path, Answer answer)
        : m_bus(QDBusConnection::connectToBus(QString::fromStdString(serviceEnv("QUILLON_TEST_SESSION_BUS")),
                                              QStringLiteral("fake ") + name))
        , m_name(name)
        , m_path(path)
        , m_answer(std::move(answer))
    {
        ok = m_bus.isConnected() && m_bus.registerVirtualObject(path, this) && m_bus.registerService(name);
    }

    ~FakeBusService() override
    {
        m_bus.unregisterService(m_name);
        m_bus.unregisterObject(m_path);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        calls.push_back(message);
        if (const auto arguments = m_answer(message))
            connection.send(message.createReply(*arguments));
        else
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }

    QString introspect(const QString&) const override { return {}; }

    // Sends a signal from the service's object.
    void emitSignal(const QString& interface, const QString& member, const QList<QVariant>& arguments)
    {
        auto signal = QDBusMessage::createSignal(m_path, interface, member);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }

    std::vector<QDBusMessage> callsOf(const QString& member) const
    {
        std::vector<QDBusMessage> found;
        for (const auto& call : calls)
            if (call.member() == member)
                found.push_back(call);
        return found;
    }

    bool ok = false;
    std::vector<QDBusMessage> calls;

private:
    QDBusConnection m_bus;
    QString m_name;
    QString m_path;
    Answer m_answer;
};

} // namespace quillon::test
