/*
 * Builds each address once, on the first call, and returns that same object afterwards.
 */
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

} // namespace quillon
