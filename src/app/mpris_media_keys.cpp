/*
 * Publishes an MPRIS player on the bus and keeps its state in step with the registered handlers
 * and the current title. Commands arrive through the player adaptor's sink and reach the handlers
 * by way of dispatch. In the other direction, refreshOffer and setNowPlaying compare new values
 * with those the adaptor holds, store what differs, and pass it to announce as one signal.
 */
#include "app/mpris_media_keys.h"

#include "app/mpris_player_adaptor.h"
#include "app/mpris_root_adaptor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>

#include <unistd.h>

#include <vector>

namespace quillon {

MprisMediaKeys::MprisMediaKeys(QDBusConnection bus) : m_bus(std::move(bus)), m_object(std::make_unique<QObject>())
{
    // The adaptors are made before the bus is checked, because refreshOffer and setNowPlaying use
    // m_player even when nothing could be registered.
    new MprisRootAdaptor(m_object.get());
    m_player = new MprisPlayerAdaptor(m_object.get(), [this](Command command) { dispatch(command); });
    if (!m_bus.isConnected() || !m_bus.registerObject(QString::fromLatin1(kObjectPath), m_object.get(), QDBusConnection::ExportAdaptors))
        return;
    // The object is there before the name, so a shell that sees the name finds a player.
    const QString name = QString::fromLatin1(kServiceName);
    // With the plain name taken, process 4242 tries the name ending in ".instance4242". If both
    // fail, m_serviceName stays empty.
    for (const QString& candidate : { name, name + QStringLiteral(".instance%1").arg(getpid()) }) {
        if (m_bus.registerService(candidate)) {
            m_serviceName = candidate;
            return;
        }
    }
}

MprisMediaKeys::~MprisMediaKeys()
{
    // The name goes before the object, the reverse of the constructor, so the name never stands
    // without its player.
    if (!m_serviceName.isEmpty())
        m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

MediaKeyService::Token MprisMediaKeys::addHandler(Command command, std::function<void()> handler)
{
    // Tokens count up from 1 and are not reused, so an old token cannot remove a later handler.
    m_handlers.emplace(++m_lastToken, std::make_pair(command, std::move(handler)));
    refreshOffer();
    return m_lastToken;
}

void MprisMediaKeys::removeHandler(Token token)
{
    if (m_handlers.erase(token) > 0)
        refreshOffer();
}

void MprisMediaKeys::dispatch(Command command)
{
    // A handler may add or remove handlers.
    std::vector<std::function<void()>> handlers;
    // Works on copies: a handler removed during this round still runs in it, and one added waits
    // for the next command.
    for (const auto& [token, entry] : m_handlers)
        if (entry.first == command)
            handlers.push_back(entry.second);
    for (const auto& handler : handlers)
        handler();
}

void MprisMediaKeys::refreshOffer()
{
    const auto has = [this](Command command) {
        for (const auto& [token, entry] : m_handlers)
            if (entry.first == command)
                return true;
        return false;
    };
    const bool toggles = has(Command::togglePlayPause);
    const MprisPlayerAdaptor::Offer offer { toggles || has(Command::play), toggles || has(Command::pause),
                                            has(Command::nextTrack), has(Command::previousTrack) };
    // A copy, since offer() returns a reference to the member that setOffer overwrites.
    const MprisPlayerAdaptor::Offer before = m_player->offer();
    if (offer == before)
        return;
    // Must be read before setOffer, as canControl is computed from the stored offer. A first
    // handler for togglePlayPause thus announces CanPlay, CanPause and CanControl together.
    const bool controlledBefore = m_player->canControl();
    m_player->setOffer(offer);
    QVariantMap changes;
    const auto note = [&](const char* property, bool was, bool is) {
        if (was != is)
            changes.insert(QString::fromLatin1(property), is);
    };
    note("CanPlay", before.play, offer.play);
    note("CanPause", before.pause, offer.pause);
    note("CanGoNext", before.next, offer.next);
    note("CanGoPrevious", before.previous, offer.previous);
    note("CanControl", controlledBefore, m_player->canControl());
    announce(changes);
}

void MprisMediaKeys::setNowPlaying(const std::optional<std::string>& title, bool playing)
{
    // Playing without a title still counts as "Playing", with empty metadata.
    const QString status = playing ? QStringLiteral("Playing") : title ? QStringLiteral("Paused") : QStringLiteral("Stopped");
    QVariantMap metadata;
    if (title) {
        const QString text = QString::fromStdString(*title);
        // Shells tell tracks apart by id: a new title is a new track.
        if (m_player->metadata().value(QStringLiteral("xesam:title")) != QVariant(text))
            ++m_track;
        // The titles A, A, B get the ids 1, 1, 2. Clearing the title empties the stored metadata,
        // so A, none, A gets 1 and then 2.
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
    announce(changes);
}

void MprisMediaKeys::announce(const QVariantMap& changes)
{
    // Without a name nothing is sent, but the adaptor already holds the new state.
    if (changes.isEmpty() || m_serviceName.isEmpty())
        return;
    auto signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("PropertiesChanged"));
    // The last argument lists properties changed without a value; it is empty because the values
    // travel in the map.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changes << QStringList();
    m_bus.send(signal);
}

} // namespace quillon
