#pragma once

#include "platform/aac_writer.h"
#include "platform/app_state.h"
#include "platform/audio_devices.h"
#include "platform/audio_file_info.h"
#include "platform/audio_output.h"
#include "platform/audio_player.h"
#include "platform/clock.h"
#include "platform/datagram_transport.h"
#include "platform/dispatch.h"
#include "platform/dns_sd.h"
#include "platform/host_info.h"
#include "platform/hot_key_service.h"
#include "platform/login_item.h"
#include "platform/media_key_service.h"
#include "platform/mic_source.h"
#include "platform/notifier.h"
#include "platform/power_source.h"
#include "platform/settings_store.h"
#include "platform/system_audio_source.h"
#include "platform/user_folders.h"

#include <functional>
#include <memory>
#include <string>

namespace quillon {

// The platform services the models run on, handed in by the composition root (the app, or a
// test fixture with fakes and virtual time). Nothing here is owned by the models.
struct ModelServices {
    Dispatch& dispatch;
    const Clock& clock;
    SettingsStore& settings;
    HostInfo& hostInfo;
    DnsSd& dnsSd;
    MediaKeyService& mediaKeys;
    HotKeyService& hotKeys;
    SystemAudioSourceFactory systemAudio;
    // Each call makes an independent microphone (push-to-talk and monitoring have one each).
    std::function<std::unique_ptr<MicSource>()> makeMicSource;
    // Phones playing here: output buses, devices, recordings and their playback, host
    // information, notifications.
    AudioOutputFactory makeOutput;
    AudioDevices& audioDevices;
    const UserFolders& folders;
    AacWriterFactory createWriter;
    const AudioFileInfo& audioFileInfo;
    AudioPlayerFactory makePlayer;
    const PowerSource& powerSource;
    Notifier& notifier;
    AppState& appState;
    LoginItem& loginItem;
    // The one datagram socket to the phones, made once by the main model.
    DatagramTransportFactory makeTransport;
};

} // namespace quillon
