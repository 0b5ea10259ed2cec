#pragma once

#include "platform/media_key_service.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <functional>

namespace quillon {

// org.mpris.MediaPlayer2.Player: what is playing, and the commands other programs (media keys,
// the shell's player widget) may send. The owner sets the status, the metadata and which
// commands are offered, and announces their changes; each command goes to the owner's sink.
// Seeking, stopping and opening addresses are not offered.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ cannot)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    using Command = MediaKeyService::Command;

    // The commands on offer, as the Can… properties name them.
    struct Offer {
        bool play = false;
        bool pause = false;
        bool next = false;
        bool previous = false;
        bool operator==(const Offer&) const = default;
    };

    MprisPlayerAdaptor(QObject* object, std::function<void(Command)> sink)
        : QDBusAbstractAdaptor(object)
        , m_sink(std::move(sink))
    {
    }

    QString playbackStatus() const { return m_playbackStatus; }
    QVariantMap metadata() const { return m_metadata; }
    double rate() const { return 1.0; }
    double volume() const { return 1.0; }
    qlonglong position() const { return 0; }
    bool cannot() const { return false; }
    bool canPlay() const { return m_offer.play; }
    bool canPause() const { return m_offer.pause; }
    bool canGoNext() const { return m_offer.next; }
    bool canGoPrevious() const { return m_offer.previous; }
    bool canControl() const { return m_offer.play || m_offer.pause || m_offer.next || m_offer.previous; }
    const Offer& offer() const { return m_offer; }

    void setPlaybackStatus(const QString& status) { m_playbackStatus = status; }
    void setMetadata(const QVariantMap& metadata) { m_metadata = metadata; }
    void setOffer(const Offer& offer) { m_offer = offer; }

public slots:
    void Next() { m_sink(Command::nextTrack); }
    void Previous() { m_sink(Command::previousTrack); }
    void Pause() { m_sink(Command::pause); }
    void PlayPause() { m_sink(Command::togglePlayPause); }
    void Stop() {}
    void Play() { m_sink(Command::play); }
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

signals:
    void Seeked(qlonglong position);

private:
    const std::function<void(Command)> m_sink;
    QString m_playbackStatus = QStringLiteral("Stopped");
    QVariantMap m_metadata;
    Offer m_offer;
};

} // namespace quillon
