#pragma once

#include "platform/media_key_service.h"

#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

class QObject;

namespace quillon {

class MprisPlayerAdaptor;

// The media keys and the now-playing information as an MPRIS player on the session bus: the
// object /org/mpris/MediaPlayer2 under "org.mpris.MediaPlayer2.quillon" (with ".instance<pid>"
// when a second copy of the program runs), which desktop shells show beside their media
// controls and to which they send the media keys.
// PlayPause, Play, Pause, Next and Previous run the handlers of their command; a command is
// offered (CanPlay, CanPause, CanGoNext, CanGoPrevious, and CanControl for any) while it has a
// handler, PlayPause counting for both play and pause. A title gives "xesam:title" with
// "Quillon" as the artist; the status is "Playing" while playing, "Paused" with a title and
// "Stopped" without one. Changes are announced with PropertiesChanged. Main thread: the bus
// delivers the commands in the event loop.
class MprisMediaKeys final : public MediaKeyService {
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.quillon";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    explicit MprisMediaKeys(QDBusConnection bus = QDBusConnection::sessionBus());
    ~MprisMediaKeys() override;

    Token addHandler(Command command, std::function<void()> handler) override;
    void removeHandler(Token token) override;
    void setNowPlaying(const std::optional<std::string>& title, bool playing) override;

    // The bus name we own; empty when there is no session bus.
    const QString& serviceName() const { return m_serviceName; }

private:
    void dispatch(Command command);
    // Offers the commands that have handlers, announcing what changed.
    void refreshOffer();
    void announce(const QVariantMap& changes);

    QDBusConnection m_bus;
    std::unique_ptr<QObject> m_object;      // the exported object, parent of both adaptors
    MprisPlayerAdaptor* m_player = nullptr; // owned by m_object
    QString m_serviceName;
    uint64_t m_track = 0; // numbers the track ids
    std::map<Token, std::pair<Command, std::function<void()>>> m_handlers;
    Token m_lastToken = 0;
};

} // namespace quillon
