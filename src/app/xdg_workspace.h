#pragma once

#include "platform/workspace.h"

#include <QDBusConnection>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace quillon {

// Opens addresses with xdg-open, and the settings panes with the first of the known settings
// programs (sound mixers, firewall tools) found on PATH. Programs run directly with the address as one
// argument, never through a shell, in a process group of their own (so the terminal's Ctrl-C
// for us does not reach a browser we started) and without our blocked signals. Files are
// revealed by the file manager's D-Bus service (org.freedesktop.FileManager1) and mailed with
// xdg-email. Main thread; nothing blocks on the bus.
class XdgWorkspace final : public Workspace {
public:
    // The full path of a program on PATH; none when it is not installed.
    using FindProgram = std::function<std::optional<std::string>(const std::string& name)>;

    XdgWorkspace(); // searches PATH, reveals over the session bus
    explicit XdgWorkspace(FindProgram find, QDBusConnection bus = QDBusConnection::sessionBus());
    ~XdgWorkspace() override;

    bool open(const std::string& address) override;
    // Asks the file manager to select the file; when no file manager answers, opens its folder.
    bool reveal(const std::filesystem::path& file) override;
    bool mailAttachment(const std::filesystem::path& file) override;
    bool hasSettings(SettingsPane pane) const override;
    bool openSettings(SettingsPane pane) override;

    // The program (full path) and arguments that open the address; none when nothing would.
    std::optional<std::vector<std::string>> command(const std::string& address) const;
    // The same for the pane's settings program.
    std::optional<std::vector<std::string>> settingsCommand(SettingsPane pane) const;
    // The same for a new mail with the file attached.
    std::optional<std::vector<std::string>> mailCommand(const std::filesystem::path& file) const;

private:
    FindProgram m_find;
    QDBusConnection m_bus;
    std::unique_ptr<QObject> m_replies; // parent of pending replies; they go with us
};

} // namespace quillon
