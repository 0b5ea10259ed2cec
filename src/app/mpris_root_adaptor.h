/*
 * Answers the bus's questions about the application with constants, so it holds no state and has
 * no changes to announce. MprisMediaKeys attaches it to the same exported object as the player
 * adaptor, which carries everything that varies.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>

namespace quillon {

// org.mpris.MediaPlayer2: who we are. Raising and quitting are not offered to other programs.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit MprisRootAdaptor(QObject* object) : QDBusAbstractAdaptor(object) {}

    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Quillon"); }
    // The same name that main gives Qt as the desktop file name; shells use it to find the
    // application's entry.
    QString desktopEntry() const { return QStringLiteral("quillon"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    // Empty slots to match CanRaise and CanQuit: a caller that ignores those gets a reply and no
    // effect.
    void Raise() {}
    void Quit() {}
};

} // namespace quillon
