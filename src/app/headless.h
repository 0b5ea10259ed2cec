#pragma once

namespace quillon {

// Whether there is no display to show windows on: neither DISPLAY nor WAYLAND_DISPLAY is set
// (an empty value counts as unset) and QT_QPA_PLATFORM does not name a platform.
bool needsOffscreen(const char* display, const char* waylandDisplay, const char* qtPlatform);

// Before the QApplication exists: without a display, chooses Qt's offscreen platform and says
// so in one line on stderr. Returns whether it did.
bool enterHeadlessModeIfNeeded();

// Qt's own messages go to stderr only with QUILLON_DEBUG set, like our diagnostics; fatal ones
// always do.
void routeQtMessagesToDiagnostics();

} // namespace quillon
