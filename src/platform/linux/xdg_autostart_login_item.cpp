#include "platform/linux/xdg_autostart_login_item.h"

#include "platform/ascii_text.h"
#include "platform/linux/xdg_config_home.h"

#include <fstream>
#include <string_view>
#include <system_error>

namespace quillon {

namespace fs = std::filesystem;

namespace {

// The Exec key quotes a program path that holds anything but plain path characters. Inside the
// quotes a double quote, backquote, dollar sign or backslash takes a backslash; then the whole
// value is escaped as a string (a backslash doubles; tab, line feed and carriage return become
// backslash and t, n or r), so a literal backslash ends up as four and a line break in the path
// cannot start a key of its own.
std::string execValue(const std::string& program)
{
    if (program.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") == std::string::npos)
        return program;
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        else if (c == '\\')
            quoted += "\\\\\\";
        else if (c == '%')
            quoted += '%'; // "%%" is a literal percent sign, not a field code
        else if (c == '\n' || c == '\t' || c == '\r') {
            quoted += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
            continue;
        }
        quoted += c;
    }
    return quoted + "\"";
}

// Whether the desktop's own session settings switched the entry off: they keep the file and
// set Hidden (the XDG rule, "as if it did not exist") or GNOME's X-GNOME-Autostart-enabled.
bool switchedOff(const fs::path& entry)
{
    std::ifstream in(entry);
    std::string line;
    bool mainGroup = false;
    while (std::getline(in, line)) {
        if (line.starts_with('[')) {
            mainGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!mainGroup || equals == std::string::npos)
            continue;
        // Spaces around a key's "=" do not count.
        const std::string_view key = trimmedOf(std::string_view(line).substr(0, equals), " ");
        const std::string_view value = trimmedOf(std::string_view(line).substr(equals + 1), " ");
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return true;
    }
    return false;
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
    return !m_folder.empty() && fs::is_regular_file(entry(), error) && !switchedOff(entry());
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
        if (!out.flush()) {
            out.close();
            fs::remove(temporary, error);
            return std::string("cannot write ") + temporary.string();
        }
    }
    fs::rename(temporary, entry(), error);
    if (error) {
        fs::remove(temporary, error);
        return std::string("cannot write ") + entry().string();
    }
    return std::nullopt;
}

} // namespace quillon
