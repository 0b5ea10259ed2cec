#pragma once

#include "platform/login_item.h"

#include <filesystem>

namespace quillon {

// The XDG autostart entry $XDG_CONFIG_HOME/autostart/quillon.desktop (desktops start every
// entry of that folder at login).
class XdgAutostartLoginItem final : public LoginItem {
public:
    // `autostartFolder` defaults to the user's XDG autostart folder; `executable` is what the
    // entry starts.
    explicit XdgAutostartLoginItem(std::filesystem::path autostartFolder = defaultFolder(),
                                   std::string executable = "quillon");

    static std::filesystem::path defaultFolder();

    bool isEnabled() const override;
    std::optional<std::string> setEnabled(bool on) override;

private:
    std::filesystem::path entry() const { return m_folder / "quillon.desktop"; }

    const std::filesystem::path m_folder;
    const std::string m_executable;
};

} // namespace quillon
