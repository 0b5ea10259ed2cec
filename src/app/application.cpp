/*
 * Builds the backends, the model over them and, unless headless, the scenes, and owns them until
 * the destructor takes them down by hand. The constructor only wires: the main queue and thread
 * priority go into the dispatcher, the sound-server connection into the audio parts, and these
 * into the services the model is made from. launch() then starts the model, through the scenes or
 * directly. Order matters both ways, because later objects are given references to earlier ones.
 */
#include "app/application.h"

#include "app/appearance_argument.h"
#include "app/dbus_notifier.h"
#include "app/desktop_appearance.h"
#include "app/mpris_media_keys.h"
#include "app/qt_app_state.h"
#include "app/qt_main_queue.h"
#include "app/scenes.h"
#include "app/xdg_workspace.h"
#include "audio/mac_recorder.h"
#include "models/mac_model.h"
#include "models/model_services.h"
#include "models/receiver_model.h"
#include "platform/diagnostics.h"
#include "platform/linux/avahi_dns_sd.h"
#include "platform/linux/ffmpeg_aac_writer.h"
#include "platform/linux/ffmpeg_audio_file_info.h"
#include "platform/linux/ffmpeg_audio_player.h"
#include "platform/linux/json_file_settings_store.h"
#include "platform/linux/linux_dispatch.h"
#include "platform/linux/linux_host_info.h"
#include "platform/linux/pulse_audio_devices.h"
#include "platform/linux/pulse_audio_output.h"
#include "platform/linux/pulse_context.h"
#include "platform/linux/pulse_mic_source.h"
#include "platform/linux/pulse_system_audio_source.h"
#include "platform/linux/realtime_kit_thread_priority.h"
#include "platform/linux/sysfs_power_source.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/x11_hot_keys.h"
#include "platform/linux/xdg_autostart_login_item.h"
#include "platform/linux/xdg_user_folders.h"
#include "ui/quillon_style.h"
#include "ui/theme.h"
#include "wire/udp_endpoint.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

#include <cstdio>
#include <optional>
#include <vector>

namespace quillon {

namespace {

std::vector<std::string> toStd(const QStringList& list)
{
    std::vector<std::string> result;
    result.reserve(list.size());
    for (const QString& item : list)
        result.push_back(item.toStdString());
    return result;
}

} // namespace

Application::Application(Options options)
    : m_options(std::move(options))
{
    // Converted once, as both the appearance lookup and the scenes take the words as std::string.
    const std::vector<std::string> arguments = toStd(m_options.arguments);
    // The appearance comes first and touches nothing else; without windows there is none.
    if (!m_options.headless) {
        QuillonStyle::install();
        // A forced appearance leaves m_appearance null, so a later change of the desktop's scheme
        // cannot override the launch argument.
        if (const auto forced = appearanceArgument(arguments))
            Theme::setAppearance(*forced);
        else
            m_appearance = std::make_unique<DesktopAppearance>([](Appearance appearance) { Theme::setAppearance(appearance); });
    }

    m_mainQueue = std::make_unique<QtMainQueue>();
    m_clock = std::make_unique<SystemClock>();
    m_settings = std::make_unique<JsonFileSettingsStore>(
        m_options.settingsFile.empty() ? JsonFileSettingsStore::defaultPath() : m_options.settingsFile);
    m_hostInfo = std::make_unique<LinuxHostInfo>();
    m_threadPriority = std::make_unique<RealtimeKitThreadPriority>();
    // Needs the queue and the thread priority made above. The sound-server connection below is
    // given the same priority object.
    m_dispatch = std::make_unique<LinuxDispatch>(*m_mainQueue, m_threadPriority.get());
    m_dnsSd = std::make_unique<AvahiDnsSd>(*m_mainQueue);
    m_pulse = std::make_unique<PulseContext>(std::chrono::seconds(5), m_threadPriority.get());
    m_audioDevices = std::make_unique<PulseAudioDevices>(*m_pulse);
    m_folders = std::make_unique<XdgUserFolders>();
    m_audioFileInfo = std::make_unique<FfmpegAudioFileInfo>();
    m_powerSource = std::make_unique<SysfsPowerSource>();
    m_notifier = std::make_unique<DBusNotifier>();
    // m_scenes is still null here and is read anew on each call. So this can be made before the
    // window exists, and it answers null when headless and once teardown has dropped the scenes.
    m_appState = std::make_unique<QtAppState>([this] { return m_scenes ? m_scenes->mainWindow() : nullptr; });
    m_mediaKeys = std::make_unique<MprisMediaKeys>();
    m_hotKeys = std::make_unique<X11HotKeys>();
    m_workspace = std::make_unique<XdgWorkspace>();
    m_loginItem = std::make_unique<XdgAutostartLoginItem>(XdgAutostartLoginItem::defaultFolder(),
                                                          QCoreApplication::applicationFilePath().toStdString());

    // The factories capture the connection itself, not this local name, so they stay valid after
    // the constructor returns, for as long as m_pulse lives.
    PulseContext& pulse = *m_pulse;
    // The transport factory copies the bind address but holds the thread priority by reference and
    // passes it on in a callback, so m_threadPriority has to outlive the endpoints made here.
    const ModelServices services {
        .dispatch = *m_dispatch,
        .clock = *m_clock,
        .settings = *m_settings,
        .hostInfo = *m_hostInfo,
        .dnsSd = *m_dnsSd,
        .mediaKeys = *m_mediaKeys,
        .hotKeys = *m_hotKeys,
        .systemAudio = PulseSystemAudioSource::factory(pulse),
        .makeMicSource = [&pulse] { return std::make_unique<PulseMicSource>(pulse); },
        .makeOutput = PulseAudioOutput::factory(pulse),
        .audioDevices = *m_audioDevices,
        .folders = *m_folders,
        .createWriter = FfmpegAacWriter::create,
        .audioFileInfo = *m_audioFileInfo,
        .makePlayer = FfmpegAudioPlayer::factory(PulseAudioOutput::factory(pulse), *m_mainQueue),
        .powerSource = *m_powerSource,
        .notifier = *m_notifier,
        .appState = *m_appState,
        .loginItem = *m_loginItem,
        .makeTransport =
            [address = m_options.bindAddress, &raise = *m_threadPriority] {
                // Phones' audio is decoded on the reader, so its lateness is heard. Raised, not
                // real time: a flood keeps the reader busy without a pause.
                return std::make_shared<UDPEndpoint>(
                    address, [&raise] { raise.raiseCurrentThread(ThreadPriority::Level::raised); });
            },
    };
    m_model = std::make_shared<MacModel>(services);
    // Captures nothing, so it can be kept and called after the constructor has returned.
    const auto toStderr = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    // A settings file that cannot be used is said on stderr too, window or not.
    m_model->setSettingsEcho(toStderr);
    // Headless, no one reads the notice line: a recording that fails says so on stderr.
    if (m_options.headless)
        m_model->rx().setFailureEcho(toStderr);

    // Headless there is no window to draw, not even offscreen: the model runs alone.
    if (m_options.headless)
        return;
    // Without a tray the main window is the only way back in: closing it ends the program.
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    // With a tray the program runs on with no window open. The scenes get the same reading of the
    // tray, so the two cannot disagree.
    QGuiApplication::setQuitOnLastWindowClosed(!tray);
    m_scenes = std::make_unique<Scenes>(*m_model, *m_settings, *m_workspace,
                                        Scenes::Options { arguments, tray });
}

// The resets are written out because plain member destruction could not stop the endpoint before
// the model goes, nor close the queue between the model and the backends.
Application::~Application()
{
    // Finish recordings before anything goes: the second still gathered reaches the file.
    MacRecorder::closeAllOpen();
    // The scenes were given the model, the settings and the workspace, so they go before all
    // three.
    m_scenes.reset();
    // The endpoint is reached through the model, so this has to come while m_model is still set.
    m_model->endpoint()->stop();
    m_model.reset();
    // Closed here but destroyed only at the end: the dispatcher and DNS-SD were given a reference
    // to this queue and still exist.
    m_mainQueue->close();
    m_workspace.reset();
    m_hotKeys.reset();
    m_mediaKeys.reset();
    m_appState.reset();
    m_notifier.reset();
    m_appearance.reset();
    m_powerSource.reset();
    m_audioFileInfo.reset();
    m_folders.reset();
    // Made over *m_pulse, so it has to go before the connection does.
    m_audioDevices.reset();
    m_pulse.reset();
    m_dnsSd.reset();
    m_dispatch.reset();
    m_hostInfo.reset();
    m_settings.reset();
    m_clock.reset();
    // Comes after the dispatcher and DNS-SD, which refer to it. m_threadPriority is left to member
    // destruction: declared first, it goes last, after the dispatcher and the sound-server
    // connection that were given its pointer.
    m_mainQueue.reset();
}

// The start comes first in both branches, so that the port notice and the endpoint's state are
// read after it and not before.
void Application::launch()
{
    if (m_scenes)
        m_scenes->launch();
    else
        m_model->start();
    // Headless, no one reads the notice line: a port held by another program is told here.
    if (m_options.headless)
        if (const std::optional<std::string> text = m_model->portNotice())
            std::fprintf(stderr, "%s\n", text->c_str());
    // Said with or without a window. The port is the one the endpoint itself reports, and none is
    // printed when it is not open.
    const DatagramTransport& endpoint = *m_model->endpoint();
    if (endpoint.isOpen())
        diag("UDP port %u bound on %s", unsigned(endpoint.port()), m_options.bindAddress.c_str());
    else
        diag("no UDP port bound on %s", m_options.bindAddress.c_str());
}

void Application::raise()
{
    // Opens by the window's id, so "main" has to stay the id the scenes use for it.
    if (m_scenes)
        m_scenes->windows().open("main");
}

} // namespace quillon
