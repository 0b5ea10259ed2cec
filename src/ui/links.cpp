#include "ui/links.h"

namespace quillon {

const QUrl& Links::privacyPolicy()
{
    static const QUrl url(QStringLiteral(QUILLON_PRIVACY_URL));
    return url;
}

const QUrl& Links::support()
{
    static const QUrl url(QStringLiteral("mailto:" QUILLON_SUPPORT_MAIL));
    return url;
}

const QUrl& Links::screenRecordingSettings()
{
    static const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"));
    return url;
}

const QUrl& Links::microphoneSettings()
{
    static const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"));
    return url;
}

} // namespace quillon
