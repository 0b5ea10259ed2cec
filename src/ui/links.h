#pragma once

#include <QUrl>

namespace quillon {

// The fixed addresses the views open. The maker's privacy page and support mail are build
// settings (QUILLON_PRIVACY_URL, QUILLON_SUPPORT_MAIL); opening an address is the workspace's
// job.
class Links {
public:
    static const QUrl& privacyPolicy();
    static const QUrl& support();
};

} // namespace quillon
