#pragma once

#include "platform/workspace.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// Opens addresses with xdg-open; the desktop-settings addresses open GNOME's settings panes
// when GNOME's settings program is there. Programs run directly with the address as one
// argument, never through a shell, in a process group of their own (so the terminal's Ctrl-C
// for us does not reach a browser we started) and without our blocked signals.
class XdgWorkspace final : public Workspace {
public:
    // The full path of a program on PATH; none when it is not installed.
    using FindProgram = std::function<std::optional<std::string>(const std::string& name)>;

    XdgWorkspace(); // searches PATH
    explicit XdgWorkspace(FindProgram find);

    bool open(const std::string& address) override;

    // The program (full path) and arguments that open the address; none when nothing would.
    std::optional<std::vector<std::string>> command(const std::string& address) const;

private:
    FindProgram m_find;
};

} // namespace quillon
