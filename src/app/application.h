#pragma once

#include <QStringList>

#include <filesystem>
#include <memory>
#include <string>

namespace quillon {

class AvahiDnsSd;
class DBusNotifier;
class DesktopAppearance;
class FfmpegAudioFileInfo;
class JsonFileSettingsStore;
class LinuxDispatch;
class LinuxHostInfo;
class MacModel;
class MprisMediaKeys;
class PulseAudioDevices;
class PulseContext;
class QtAppState;
class QtMainQueue;
class RealtimeKitThreadPriority;
class Scenes;
class SysfsPowerSource;
class SystemClock;
class X11HotKeys;
class XdgAutostartLoginItem;
class XdgUserFolders;
class XdgWorkspace;

// The composition root: the Linux backends, the main model over them and the scenes. Made on
// the main thread once the Qt application object exists; nothing starts until launch(). Headless
// it makes no scene at all, so a QCoreApplication is enough.
//
// Teardown, in this order: open recordings are finished; the scenes go; the endpoint stops (no
// more packets reach the model) and the model goes, with its streams and captures; the main
// queue drops what is still queued, while the backends those tasks may hold still exist; then
// the desktop services, the audio backends before their sound-server connection, DNS-SD, the
// queues and the rest.
class Application {
public:
    struct Options {
        QStringList arguments;
        bool headless = false;
        std::filesystem::path settingsFile;        // empty: $XDG_CONFIG_HOME/quillon/settings.json
        std::string bindAddress = "0.0.0.0";       // where the UDP endpoint binds
    };

    explicit Application(Options options);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Shows what appears at launch, which starts the model (headless: starts the model).
    void launch();

    // Brings the main window forward (a second start asked for it); headless, nothing.
    void raise();

    MacModel& model() { return *m_model; }
    Scenes* scenes() { return m_scenes.get(); } // null headless

private:
    const Options m_options;
    std::unique_ptr<RealtimeKitThreadPriority> m_threadPriority; // first made, last gone
    std::unique_ptr<QtMainQueue> m_mainQueue;
    std::unique_ptr<SystemClock> m_clock;
    std::unique_ptr<JsonFileSettingsStore> m_settings;
    std::unique_ptr<LinuxHostInfo> m_hostInfo;
    std::unique_ptr<LinuxDispatch> m_dispatch;
    std::unique_ptr<AvahiDnsSd> m_dnsSd;
    std::unique_ptr<PulseContext> m_pulse;
    std::unique_ptr<PulseAudioDevices> m_audioDevices;
    std::unique_ptr<XdgUserFolders> m_folders;
    std::unique_ptr<FfmpegAudioFileInfo> m_audioFileInfo;
    std::unique_ptr<SysfsPowerSource> m_powerSource;
    std::unique_ptr<DesktopAppearance> m_appearance; // none when the launch argument decides
    std::unique_ptr<DBusNotifier> m_notifier;
    std::unique_ptr<QtAppState> m_appState;
    std::unique_ptr<MprisMediaKeys> m_mediaKeys;
    std::unique_ptr<X11HotKeys> m_hotKeys;
    std::unique_ptr<XdgWorkspace> m_workspace;
    std::unique_ptr<XdgAutostartLoginItem> m_loginItem;
    std::shared_ptr<MacModel> m_model;
    std::unique_ptr<Scenes> m_scenes; // none headless
};

} // namespace quillon
