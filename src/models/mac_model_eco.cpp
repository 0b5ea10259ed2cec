/*
 * Builds the sync and room participant, if at least one eco feature is switched on when startSync
 * runs. It gives the participant its sender, services and callbacks, then publishes it through
 * m_macEco, where the reader thread and the main queue look it up. Ticking starts and the rooms
 * are attached to m_room only after that.
 */
#include "models/mac_model.h"

#include "audio/audio_streamer.h"
#include "eco/mac_eco.h"
#include "models/receiver_model.h"
#include "wire/udp_endpoint.h"

namespace quillon {

void MacModel::startSync(MacReceiver& receiver)
{
    // Decided once: a feature switched on later does not build it.
    if (!MacEco::anyFeature(m_services.settings))
        return;
    AudioStreamer& sender = streamer();
    MacEco::Services services {
        [endpoint = std::weak_ptr<DatagramTransport>(m_endpoint)](std::span<const uint8_t> bytes, const std::string& host,
                                                            uint16_t port) {
            // The endpoint is held weakly, so a send after it is gone is dropped without an error.
            if (auto live = endpoint.lock())
                live->send(bytes, host, port);
        },
        receiver,
        sender,
        m_services.settings,
        m_services.hostInfo,
        m_services.clock,
        m_services.dispatch,
        {},
    };
    auto eco = std::make_shared<MacEco>(std::move(services), 'm');
    eco->setKnownHosts([weak = weak_from_this()] {
        std::vector<std::string> hosts;
        if (auto self = weak.lock()) {
            for (const DiscoveredDevice& device : self->m_discovery->devices())
                hosts.push_back(device.host);
        }
        return hosts;
    });
    m_macEco->publish(eco);
    setLivePeers([weak = std::weak_ptr<MacEco>(eco)] {
        const auto live = weak.lock();
        // Once the participant is gone the callback yields an empty list.
        return live ? live->eco().livePeers() : std::vector<EcoSync::PeerCaps> {};
    });
    eco->startTicking();
    m_room->attach(eco->rooms());
}

} // namespace quillon
