#pragma once

#include <optional>
#include <string>

namespace quillon {

// Whether there is no display to show windows on: neither DISPLAY nor WAYLAND_DISPLAY is set
// (an empty value counts as unset) and QT_QPA_PLATFORM does not name a platform.
bool lacksDisplay();

// When Qt would show its windows on X11 and that display cannot be opened: the line that says so
// and how to run `program` headless instead. None when it opens or another window system would be used.
std::optional<std::string> displayFailure(const std::string& program);

// The one line on stderr that says the program runs without windows.
void announceHeadless();

// Qt's own messages go to stderr only with QUILLON_DEBUG set, like our diagnostics; fatal ones
// always do.
void routeQtMessagesToDiagnostics();

} // namespace quillon
