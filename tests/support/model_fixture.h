#pragma once

#include "models/mac_model.h"
#include "platform/linux/ffmpeg_aac_writer.h"
#include "platform/linux/xdg_autostart_login_item.h"
#include "support/fake_app_state.h"
#include "support/fake_audio_devices.h"
#include "support/fake_audio_file_info.h"
#include "support/fake_audio_output.h"
#include "support/fake_audio_player.h"
#include "support/fake_dns_sd.h"
#include "support/fake_hot_keys.h"
#include "support/fake_media_keys.h"
#include "support/fake_mic_source.h"
#include "support/fake_notifier.h"
#include "support/fake_power_source.h"
#include "support/fake_system_audio_source.h"
#include "support/failing_aac_writer.h"
#include "support/fixed_host_info.h"
#include "support/fixed_user_folders.h"
#include "support/memory_settings_store.h"
#include "support/recording_transport.h"
#include "support/temp_folder.h"
#include "support/virtual_time.h"
#include "wire/udp_endpoint.h"

#include <memory>
#include <optional>
#include <string>

namespace quillon::test {

// Real desktop services that an integration test puts in place of the fakes (not owned).
struct DesktopServices {
    MediaKeyService* mediaKeys = nullptr;
    HotKeyService* hotKeys = nullptr;
};

// The platform under the models, all fake and in virtual time. Unit tests send through a
// recording transport (`transport`, the one the newest model holds); loopback tests pass the
// address that a real endpoint binds (127.0.0.N).
struct ModelFixture {
    explicit ModelFixture(std::optional<std::string> bindAddress = std::nullopt, DesktopServices desktop = {})
        : services {
            time, time, settings, hostInfo, dnsSd, desktop.mediaKeys ? *desktop.mediaKeys : mediaKeys,
            desktop.hotKeys ? *desktop.hotKeys : hotKeys, systemAudio.factory(),
            // The main model makes its push-to-talk microphone first, the receiver model its
            // monitor second.
            [this] { return (micsMade++ == 0 ? pushToTalkMic : monitorMic).source(); },
            outputs.factory(), audioDevices, folders,
            // Real files in a temporary Documents folder, unless the test makes creation or
            // writing fail.
            [this](const std::filesystem::path& path, const AacFormat& format, std::error_code& error) {
                if (recordingsFail) {
                    error = std::make_error_code(std::errc::permission_denied);
                    return std::unique_ptr<AacWriter>();
                }
                std::unique_ptr<AacWriter> file = FfmpegAacWriter::create(path, format, error);
                if (file && recordingWritesFail)
                    return std::unique_ptr<AacWriter>(std::make_unique<FailingAacWriter>(std::move(file), *recordingWritesFail));
                return file;
            },
            audioFileInfo, players.factory(), power, notifier, appState, loginItem,
            [this, bindAddress = std::move(bindAddress)]() -> std::shared_ptr<DatagramTransport> {
                if (bindAddress)
                    return std::make_shared<UDPEndpoint>(*bindAddress);
                transport = std::make_shared<RecordingTransport>(time);
                return transport;
            },
        }
    {
    }

    std::shared_ptr<MacModel> makeModel()
    {
        micsMade = 0;
        return std::make_shared<MacModel>(services);
    }

    // A phone that the browser found and resolved (the model's discovery must be started).
    void discover(const std::string& name, const std::string& host, int port = 8765, TxtItems txt = {})
    {
        dnsSd.appear(name);
        dnsSd.resolveSucceeds(name, resolvedAt(host, port, std::move(txt)));
    }

    VirtualTime time;
    MemorySettingsStore settings;
    FixedHostInfo hostInfo;
    FakeDnsSd dnsSd;
    FakeMediaKeys mediaKeys;
    FakeHotKeys hotKeys;
    FakeSystemAudio systemAudio;
    FakeMic pushToTalkMic;
    FakeMic monitorMic;
    int micsMade = 0;
    FakeAudioOutputs outputs;
    FakeAudioDevices audioDevices;
    TempFolder home;
    FixedUserFolders folders { home.path() / "Documents", home.path() };
    bool recordingsFail = false;
    std::optional<WriteFailure> recordingWritesFail;
    FakeAudioFileInfo audioFileInfo;
    FakeAudioPlayers players;
    FakePowerSource power;
    FakeNotifier notifier;
    FakeAppState appState;
    XdgAutostartLoginItem loginItem { home.path() / "autostart" };
    std::shared_ptr<RecordingTransport> transport; // none with a bind address
    ModelServices services;
};

} // namespace quillon::test
