#pragma once

#include "platform/user_folders.h"

#include <functional>
#include <string>

namespace quillon {

// The XDG user folders: Documents is XDG_DOCUMENTS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs
// (default $XDG_CONFIG_HOME = $HOME/.config), else $HOME/Documents; none without a home folder.
class XdgUserFolders final : public UserFolders {
public:
    // Reads a variable of the environment; none when it is unset.
    using Environment = std::function<std::optional<std::string>(const char* name)>;

    XdgUserFolders(); // the process environment
    explicit XdgUserFolders(Environment environment);

    std::optional<std::filesystem::path> documents() const override;
    std::filesystem::path temporary() const override;

private:
    Environment m_environment;
};

} // namespace quillon
