#pragma once

#include <string>

namespace quillon {

// Opens addresses the way the desktop does (web pages, mail links, folders).
class Workspace {
public:
    virtual ~Workspace() = default;

    // Opens the address with the desktop's default handler. The desktop-settings addresses of
    // the texts ("x-apple.systempreferences:…") open this desktop's nearest settings pane, or
    // nothing when it has none. False when nothing was started.
    virtual bool open(const std::string& address) = 0;
};

} // namespace quillon
