#include "app/xdg_workspace.h"

#include "app/termination_signals.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace quillon {

namespace {

struct SettingsProgram {
    SettingsPane pane;
    const char* program;
    const char* argument; // the panel to open; none for a program with one window
};

// The first one installed opens the pane. The sound server's own mixers come first: they work on
// every desktop and also list the recording streams and the microphones.
constexpr std::array kSettingsPrograms {
    SettingsProgram { SettingsPane::sound, "pavucontrol", nullptr },
    SettingsProgram { SettingsPane::sound, "pavucontrol-qt", nullptr },
    SettingsProgram { SettingsPane::sound, "gnome-control-center", "sound" },
    SettingsProgram { SettingsPane::sound, "systemsettings", "kcm_pulseaudio" },
    SettingsProgram { SettingsPane::firewall, "firewall-config", nullptr },
    SettingsProgram { SettingsPane::firewall, "gufw", nullptr },
};

std::optional<std::string> findOnPath(const std::string& name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromStdString(name));
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

bool spawnDetached(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // We block the termination signals for our signal watcher; the child gets them back.
    sigset_t none;
    sigemptyset(&none);
    const sigset_t ours = TerminationSignals::set();
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &ours);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return false;
    // xdg-open may run as long as the browser it started; reap it whenever it ends.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

} // namespace

XdgWorkspace::XdgWorkspace() : XdgWorkspace(findOnPath, QDBusConnection::sessionBus()) {}

XdgWorkspace::XdgWorkspace(FindProgram find, QDBusConnection bus)
    : m_find(std::move(find))
    , m_bus(std::move(bus))
    , m_replies(std::make_unique<QObject>())
{
}

XdgWorkspace::~XdgWorkspace() = default;

std::optional<std::vector<std::string>> XdgWorkspace::command(const std::string& address) const
{
    // xdg-open would read a leading "-" as an option; no address we open starts with one.
    if (address.empty() || address.front() == '-')
        return std::nullopt;
    if (auto program = m_find("xdg-open"))
        return std::vector<std::string> { *program, address };
    return std::nullopt;
}

std::optional<std::vector<std::string>> XdgWorkspace::settingsCommand(SettingsPane pane) const
{
    for (const auto& candidate : kSettingsPrograms) {
        if (candidate.pane != pane)
            continue;
        if (auto program = m_find(candidate.program)) {
            std::vector<std::string> commandLine { *program };
            if (candidate.argument != nullptr)
                commandLine.emplace_back(candidate.argument);
            return commandLine;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> XdgWorkspace::mailCommand(const std::filesystem::path& file) const
{
    // Only absolute paths go out: a relative one would be read against the helper's folder, and
    // one starting with "-" as an option.
    if (!file.is_absolute())
        return std::nullopt;
    if (auto program = m_find("xdg-email"))
        return std::vector<std::string> { *program, "--attach", file.string() };
    return std::nullopt;
}

bool XdgWorkspace::open(const std::string& address)
{
    const auto commandLine = command(address);
    return commandLine && spawnDetached(*commandLine);
}

bool XdgWorkspace::hasSettings(SettingsPane pane) const
{
    return settingsCommand(pane).has_value();
}

bool XdgWorkspace::openSettings(SettingsPane pane)
{
    const auto commandLine = settingsCommand(pane);
    return commandLine && spawnDetached(*commandLine);
}

bool XdgWorkspace::reveal(const std::filesystem::path& file)
{
    if (!file.is_absolute())
        return false;
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("/org/freedesktop/FileManager1"),
                                               QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList { uri } << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), m_replies.get());
    const std::string folder = file.parent_path().string();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_replies.get(), [this, watcher, folder] {
        watcher->deleteLater();
        // No file manager on the bus (or none that selects): the folder at least.
        if (watcher->isError())
            open(folder);
    });
    return true;
}

bool XdgWorkspace::mailAttachment(const std::filesystem::path& file)
{
    const auto commandLine = mailCommand(file);
    return commandLine && spawnDetached(*commandLine);
}

} // namespace quillon
