#pragma once

#include "ui/theme.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <optional>

class QDBusVariant;

namespace quillon {

// Follows the desktop's light or dark preference: the settings portal's
// "org.freedesktop.appearance" "color-scheme" (1 dark, 2 light), read at start and followed
// through SettingChanged; with no portal or no preference (0), the Qt palette decides. Main
// thread; the portal is asked asynchronously, so the palette's answer comes first.
class DesktopAppearance final : public QObject {
    Q_OBJECT
public:
    using Apply = std::function<void(Appearance)>;

    // Calls `apply` at once and whenever the appearance may have changed.
    DesktopAppearance(Apply apply, QDBusConnection bus = QDBusConnection::sessionBus());

    // The appearance for a "color-scheme" value; none when it states no preference.
    static std::optional<Appearance> fromColorScheme(const QVariant& value);
    // The appearance the Qt palette (or style hints) suggests.
    static Appearance fromPalette();

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& method);
    void applyScheme(const QVariant& value);

    Apply m_apply;
    QDBusConnection m_bus;
};

} // namespace quillon
