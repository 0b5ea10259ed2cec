#pragma once

#include <filesystem>
#include <string>

namespace quillon {

// The desktop's own settings that the texts send a person to.
enum class SettingsPane {
    sound,    // the sound server's devices and streams: the desktop's sound and the microphone
    firewall, // what the firewall lets through (the phones' UDP port, mDNS)
};

// Opens addresses and files the way the desktop does (web pages, mail links, folders), and the
// desktop's settings.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Opens the address with the desktop's default handler. False when nothing was started.
    virtual bool open(const std::string& address) = 0;

    // Shows the file selected in a file-manager window, or opens its folder where no file
    // manager takes the request. False when nothing was started.
    virtual bool reveal(const std::filesystem::path& file) = 0;

    // Starts a new mail with the file attached. False when nothing was started.
    virtual bool mailAttachment(const std::filesystem::path& file) = 0;

    // Whether a program for the pane is installed; views offer no button where none is.
    virtual bool hasSettings(SettingsPane pane) const = 0;
    // Opens the pane's program. False when none is installed or it could not start.
    virtual bool openSettings(SettingsPane pane) = 0;
};

} // namespace quillon
