#pragma once

namespace quillon {

// Whether there is no display to show windows on: neither DISPLAY nor WAYLAND_DISPLAY is set
// (an empty value counts as unset) and QT_QPA_PLATFORM does not name a platform.
bool lacksDisplay();

// The one line on stderr that says the program runs without windows.
void announceHeadless();

// Qt's own messages go to stderr only with QUILLON_DEBUG set, like our diagnostics; fatal ones
// always do.
void routeQtMessagesToDiagnostics();

} // namespace quillon
