#pragma once

#include "models/mac_model.h"
#include "support/fake_dns_sd.h"
#include "support/fake_media_keys.h"
#include "support/fake_mic_source.h"
#include "support/fake_system_audio_source.h"
#include "support/fixed_host_info.h"
#include "support/memory_settings_store.h"
#include "support/virtual_time.h"

#include <memory>
#include <string>

namespace quillon::test {

// The platform under the models, all fake and in virtual time. Loopback tests pass the address
// the model's endpoint binds (127.0.0.N); unit tests never start the model, so nothing binds.
struct ModelFixture {
    explicit ModelFixture(std::string bindAddress = "127.0.0.1")
        : services {
            time, time, settings, hostInfo, dnsSd, mediaKeys, systemAudio.factory(),
            // The main model makes its push-to-talk microphone first, the receiver model its
            // monitor second.
            [this] { return (micsMade++ == 0 ? pushToTalkMic : monitorMic).source(); },
            std::move(bindAddress),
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
    FakeSystemAudio systemAudio;
    FakeMic pushToTalkMic;
    FakeMic monitorMic;
    int micsMade = 0;
    ModelServices services;
};

} // namespace quillon::test
