#pragma once

#include <filesystem>
#include <string>

namespace quillon {

// Opens addresses and files the way the desktop does (web pages, mail links, folders).
class Workspace {
public:
    virtual ~Workspace() = default;

    // Opens the address with the desktop's default handler. The desktop-settings addresses of
    // the texts ("x-apple.systempreferences:…") open this desktop's nearest settings pane, or
    // nothing when it has none. False when nothing was started.
    virtual bool open(const std::string& address) = 0;

    // Shows the file selected in a file-manager window, or opens its folder where no file
    // manager takes the request. False when nothing was started.
    virtual bool reveal(const std::filesystem::path& file) = 0;

    // Starts a new mail with the file attached. False when nothing was started.
    virtual bool mailAttachment(const std::filesystem::path& file) = 0;
};

} // namespace quillon
