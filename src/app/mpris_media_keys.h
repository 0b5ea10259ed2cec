#pragma once

#include "platform/media_key_service.h"

#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <memory>

class QObject;

namespace quillon {

class MprisPlayerAdaptor;

// The now-playing information as an MPRIS player on the session bus: the object
// /org/mpris/MediaPlayer2 under "org.mpris.MediaPlayer2.quillon" (with ".instance<pid>" when a
// second copy of the program runs), which desktop shells show beside their media controls.
// A title gives "xesam:title" with "Quillon" as the artist; the status is "Playing" while
// playing, "Paused" with a title and "Stopped" without one. Changes are announced with
// PropertiesChanged. Main thread.
class MprisMediaKeys final : public MediaKeyService {
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.quillon";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    explicit MprisMediaKeys(QDBusConnection bus = QDBusConnection::sessionBus());
    ~MprisMediaKeys() override;

    void setNowPlaying(const std::optional<std::string>& title, bool playing) override;

    // The bus name we own; empty when there is no session bus.
    const QString& serviceName() const { return m_serviceName; }

private:
    QDBusConnection m_bus;
    std::unique_ptr<QObject> m_object;      // the exported object, parent of both adaptors
    MprisPlayerAdaptor* m_player = nullptr; // owned by m_object
    QString m_serviceName;
    uint64_t m_track = 0; // numbers the track ids
};

} // namespace quillon
