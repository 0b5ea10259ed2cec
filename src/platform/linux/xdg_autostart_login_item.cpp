#include "platform/linux/xdg_autostart_login_item.h"

#include "platform/linux/xdg_config_home.h"

#include <fstream>
#include <system_error>

namespace quillon {

namespace fs = std::filesystem;

namespace {

// The Exec key quotes a program path that holds anything but plain path characters.
std::string execValue(const std::string& program)
{
    if (program.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") == std::string::npos)
        return program;
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += "\\\\"; // escaped once for the quoting and once for the key's own escapes
        else if (c == '%')
            quoted += '%'; // "%%" is a literal percent sign, not a field code
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

fs::path XdgAutostartLoginItem::defaultFolder()
{
    const fs::path config = xdgConfigHome();
    return config.empty() ? fs::path() : config / "autostart";
}

XdgAutostartLoginItem::XdgAutostartLoginItem(fs::path autostartFolder, std::string executable)
    : m_folder(std::move(autostartFolder))
    , m_executable(std::move(executable))
{
}

bool XdgAutostartLoginItem::isEnabled() const
{
    std::error_code error;
    return !m_folder.empty() && fs::is_regular_file(entry(), error);
}

std::optional<std::string> XdgAutostartLoginItem::setEnabled(bool on)
{
    if (m_folder.empty())
        return std::string("no configuration folder (HOME is not set)");
    std::error_code error;
    if (!on) {
        fs::remove(entry(), error);
        return error ? std::optional<std::string>(error.message()) : std::nullopt;
    }
    fs::create_directories(m_folder, error);
    if (error)
        return error.message();
    // Written next to the entry and renamed, so a desktop starting up never reads half a file.
    const fs::path temporary = entry().string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Quillon\n"
               "Exec=" << execValue(m_executable) << "\n"
               "Icon=quillon\n"
               "X-GNOME-Autostart-enabled=true\n";
        if (!out.flush())
            return std::string("cannot write ") + temporary.string();
    }
    fs::rename(temporary, entry(), error);
    if (error) {
        fs::remove(temporary, error);
        return std::string("cannot write ") + entry().string();
    }
    return std::nullopt;
}

} // namespace quillon
