/*
 * Follows the desktop's choice of dark or light and passes each result to the callback. The
 * palette gives a first answer at once; the settings portal's reply and its later change signals
 * then replace it. Both portal paths meet in applyScheme(), which returns to the palette when the
 * portal states no preference.
 */
#include "app/desktop_appearance.h"

#include "platform/diagnostics.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

namespace quillon {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read wraps the value in one more variant than ReadOne does.
QVariant unwrapped(QVariant value)
{
    // A loop, so either depth works: a doubly wrapped 1 takes two rounds, a plain value none.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopAppearance::DesktopAppearance(Apply apply, QDBusConnection bus) : m_apply(std::move(apply)), m_bus(std::move(bus))
{
    // Runs before the constructor returns, so the callback must already be usable and the first
    // windows need not wait for the bus.
    m_apply(fromPalette());
    // The slot's argument type must be known by name before QtDBus can match the signal to it.
    qRegisterMetaType<QDBusVariant>();
    if (!m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                       SLOT(settingChanged(QString, QString, QDBusVariant))))
        diag("appearance: cannot follow the desktop's colour scheme: %s", qPrintable(m_bus.lastError().message()));
    // Asked after the signal is connected, so a change made in between is not lost.
    read(QStringLiteral("ReadOne"));
}

std::optional<Appearance> DesktopAppearance::fromColorScheme(const QVariant& value)
{
    bool isNumber = false;
    const uint scheme = unwrapped(value).toUInt(&isNumber);
    if (!isNumber)
        return std::nullopt;
    // 1 is dark and 2 is light. 0, other numbers and values that are not numbers give no
    // preference.
    if (scheme == 1)
        return Appearance::dark;
    if (scheme == 2)
        return Appearance::light;
    return std::nullopt;
}

Appearance DesktopAppearance::fromPalette()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (const auto scheme = QGuiApplication::styleHints()->colorScheme(); scheme != Qt::ColorScheme::Unknown)
        return scheme == Qt::ColorScheme::Dark ? Appearance::dark : Appearance::light;
#endif
    // Judged by the window background when Qt cannot tell: #303030 has lightness 48 and counts as
    // dark, #efefef has 239 and counts as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

void DesktopAppearance::read(const QString& method)
{
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << kGroup << kKey;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The watcher is a child of this object, which is also the connection's context, so no reply
    // arrives after destruction. Only ReadOne can lead to a second call, so a failing Read ends
    // there and the appearance stays as it was.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, method] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ReplyMessage)
            applyScheme(reply.arguments().value(0));
        else if (method == QStringLiteral("ReadOne") && reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"))
            read(QStringLiteral("Read")); // a portal older than ReadOne
    });
}

void DesktopAppearance::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The signal reports other settings too, so both group and key have to match.
    if (group == kGroup && key == kKey)
        applyScheme(value.variant());
}

void DesktopAppearance::applyScheme(const QVariant& value)
{
    // An empty reply arrives as an invalid value and also ends at the palette, read afresh each
    // time.
    m_apply(fromColorScheme(value).value_or(fromPalette()));
}

} // namespace quillon
