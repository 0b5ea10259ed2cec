#include "app/mpris_media_keys.h"

#include "app/mpris_player_adaptor.h"
#include "app/mpris_root_adaptor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>

#include <unistd.h>

namespace quillon {

MprisMediaKeys::MprisMediaKeys(QDBusConnection bus) : m_bus(std::move(bus)), m_object(std::make_unique<QObject>())
{
    new MprisRootAdaptor(m_object.get());
    m_player = new MprisPlayerAdaptor(m_object.get());
    if (!m_bus.isConnected() || !m_bus.registerObject(QString::fromLatin1(kObjectPath), m_object.get(), QDBusConnection::ExportAdaptors))
        return;
    // The object is there before the name, so a shell that sees the name finds a player.
    const QString name = QString::fromLatin1(kServiceName);
    for (const QString& candidate : { name, name + QStringLiteral(".instance%1").arg(getpid()) }) {
        if (m_bus.registerService(candidate)) {
            m_serviceName = candidate;
            return;
        }
    }
}

MprisMediaKeys::~MprisMediaKeys()
{
    if (!m_serviceName.isEmpty())
        m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

void MprisMediaKeys::setNowPlaying(const std::optional<std::string>& title, bool playing)
{
    const QString status = playing ? QStringLiteral("Playing") : title ? QStringLiteral("Paused") : QStringLiteral("Stopped");
    QVariantMap metadata;
    if (title) {
        const QString text = QString::fromStdString(*title);
        // Shells tell tracks apart by id: a new title is a new track.
        if (m_player->metadata().value(QStringLiteral("xesam:title")) != QVariant(text))
            ++m_track;
        metadata.insert(QStringLiteral("mpris:trackid"),
                        QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/quillon/track/%1").arg(m_track))));
        metadata.insert(QStringLiteral("xesam:title"), text);
        metadata.insert(QStringLiteral("xesam:artist"), QStringList { QStringLiteral("Quillon") });
    }

    QVariantMap changes;
    if (status != m_player->playbackStatus()) {
        m_player->setPlaybackStatus(status);
        changes.insert(QStringLiteral("PlaybackStatus"), status);
    }
    if (metadata != m_player->metadata()) {
        m_player->setMetadata(metadata);
        changes.insert(QStringLiteral("Metadata"), metadata);
    }
    if (changes.isEmpty() || m_serviceName.isEmpty())
        return;
    auto signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changes << QStringList();
    m_bus.send(signal);
}

} // namespace quillon
