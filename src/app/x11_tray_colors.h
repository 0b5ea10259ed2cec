#pragma once

#include <QColor>

#include <optional>

namespace quillon {

// The text colour that an XEmbed system tray asks its icons to draw in (the foreground of its
// _NET_SYSTEM_TRAY_COLORS), so that a drawn icon follows the panel. None without an X display
// (`display` as for xcb_connect: null means $DISPLAY), without a tray, or when the tray gives
// no colours.
std::optional<QColor> x11TrayTextColor(const char* display = nullptr);

} // namespace quillon
