#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace quillon {

// org.mpris.MediaPlayer2.Player: what is playing. Control from other programs is not offered
// (every Can… is false and the commands do nothing); the owner sets the status and metadata
// and announces their changes.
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
    Q_PROPERTY(bool CanGoNext READ cannot)
    Q_PROPERTY(bool CanGoPrevious READ cannot)
    Q_PROPERTY(bool CanPlay READ cannot)
    Q_PROPERTY(bool CanPause READ cannot)
    Q_PROPERTY(bool CanSeek READ cannot)
    Q_PROPERTY(bool CanControl READ cannot)

public:
    explicit MprisPlayerAdaptor(QObject* object) : QDBusAbstractAdaptor(object) {}

    QString playbackStatus() const { return m_playbackStatus; }
    QVariantMap metadata() const { return m_metadata; }
    double rate() const { return 1.0; }
    double volume() const { return 1.0; }
    qlonglong position() const { return 0; }
    bool cannot() const { return false; }

    void setPlaybackStatus(const QString& status) { m_playbackStatus = status; }
    void setMetadata(const QVariantMap& metadata) { m_metadata = metadata; }

public slots:
    void Next() {}
    void Previous() {}
    void Pause() {}
    void PlayPause() {}
    void Stop() {}
    void Play() {}
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

signals:
    void Seeked(qlonglong position);

private:
    QString m_playbackStatus = QStringLiteral("Stopped");
    QVariantMap m_metadata;
};

} // namespace quillon
