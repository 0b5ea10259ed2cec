#pragma once

#include "eco/eco_sync.h"
#include "eco/mac_discovery.h"
#include "models/bound_setting.h"
#include "models/hot_keys.h"
#include "models/control_route.h"
#include "models/control_sender.h"
#include "models/link_state.h"
#include "models/media_keys.h"
#include "models/model_services.h"
#include "models/notice_sink.h"
#include "models/packet_intake.h"
#include "models/phone_browser.h"
#include "models/phone_state.h"
#include "models/pool_song.h"
#include "models/room_model.h"
#include "models/settings_table.h"
#include "platform/announcer.h"
#include "platform/doubling_sweep.h"
#include "platform/observable.h"
#include "platform/published_ptr.h"
#include "wire/control_type.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class AudioStreamer;
class BoundedHandOff;
class MacEco;
class MacReceiver;
class MicCapture;
class ReceiverModel;
class RepeatingTimer;
class SystemAudioCapture;

// The main model: owns the desktop side's partners (phone browser, the one datagram endpoint, ...),
// publishes what the views show, starts everything once and shows notices that clear
// themselves. Confined to the main queue, except handlePacket, which the endpoint's reader
// thread calls. Owned through std::shared_ptr: delayed work and the packet handler hold it weakly.
// To the receiver model it owns, it is the sender of control datagrams, the notice line and the
// phone browser.
class MacModel final : public Observable,
                       public std::enable_shared_from_this<MacModel>,
                       private ControlSender,
                       private NoticeSink,
                       private PhoneBrowser {
public:
    static constexpr size_t kMaxPoolSongs = 600;
    static constexpr std::chrono::seconds kNoticeLifetime { 6 };

    explicit MacModel(const ModelServices& services);
    ~MacModel() override;

    // Start-up, once per process; later calls do nothing.
    void start();

    // Sets the notice and clears it 6 s after the last call.
    void show(const std::string& text) override;

    // Once started: the port the phones' socket listens on, 0 when none could be opened.
    uint16_t listeningPort() const;
    // Once started, what the user must hear about that port: that none could be opened, or that
    // another program holds 8765 and where this desktop listens instead. None when 8765 is ours.
    std::optional<std::string> portNotice() const;

    using Intake = PacketIntake;
    static constexpr size_t kIntakeCapacity = 1024;
    static constexpr size_t kIntakeBatch = 64;

    // What start() installs on the endpoint.
    Intake intake();
    // Datagram intake: the endpoint's packet handler (reader thread) and the main-queue half,
    // both dispatching from the route table (mac_model_routes.cpp). Timing messages and delay
    // queries are answered on the reader thread; what needs the model goes through
    // `intake.toMain`, bounded so that a flood stays off the main thread.
    static void handlePacket(std::span<const uint8_t> bytes, const std::string& host, uint16_t port,
                             const Intake& intake);
    void handleControl(const ControlMessage& message);
    void handleControl(ControlType type, const std::string& text, const std::string& host, uint16_t port)
    {
        handleControl(ControlMessage { type, text, host, port });
    }
    // The route table: one row per control type of the protocol; a byte without a row is
    // routed as a phone message without an effect.
    static std::span<const ControlRoute> routes();
    static const ControlRoute& routeOf(ControlType type);

    // The one send path of control messages to phones: copy 0 now from the calling thread,
    // copies 1 and 2 after 0.3 s and 0.6 s from the utility queue.
    void sendToPhone(ControlType type, std::string_view text, const std::string& host, uint16_t port,
                     int copies) override;

    // Commands.
    std::vector<std::string> commandTargets() const;
    void sendCommand(const std::string& word, std::optional<std::vector<std::string>> hosts = std::nullopt);
    void setVolume(int level, const std::string& host);
    bool isTV(const DiscoveredDevice& device) const;
    std::vector<DiscoveredDevice> tvDevices() const;
    void sendTVCommand(const std::string& command, const std::string& host);
    void toggleTVMute(const std::string& host);
    void sendPlaySong(const std::string& host, const std::string& songId);

    // The discovered phone's label, else the host text.
    std::string displayName(const std::string& host) const;

    // Desktop sound on phones.
    std::vector<DiscoveredDevice> selectedDevices() const;
    void toggleSelection(const DiscoveredDevice& device);
    void invite(const DiscoveredDevice& device, const std::string& kind);
    void syncStreamTargets();
    void toggleStreaming();
    void startStreaming();
    void stopStreaming();
    void captureStopped(const std::optional<std::string>& error);

    // Push-to-talk: true on press, false on release.
    void setTalking(bool down);

    // Every discovered phone at once.
    void stopAllSpeakers();
    // Flips the stream mute, also while nothing streams.
    void toggleMute();

    // The song pool, Auto DJ and announcements (mac_model_party.cpp).
    void refreshSongPool();
    // Takes the mode as given and tells every phone.
    void setDJ(const std::string& mode);
    // Trimmed and cut to kAnnouncementBytes on whole characters; nothing goes out when that
    // leaves nothing.
    void sendAnnouncement(const std::string& text);
    static constexpr size_t kAnnouncementBytes = 50;
    // The pool song a room queue item names; none without the sync participant.
    std::optional<PoolSong> findPoolSong(const std::string& ownerId, const std::string& songId) const;
    // Plays it on its phone; a room led here also drops the item from the shared queue.
    void playPoolSong(const std::string& ownerId, const std::string& songId);
    // The sync participant's live peers, set by start-up when the participant runs (tests set
    // their own); unset, no pool song is found by a room queue item.
    using LivePeersFn = std::function<std::vector<EcoSync::PeerCaps>()>;
    void setLivePeers(LivePeersFn livePeers) { m_livePeers = std::move(livePeers); }
    // Every live sync peer; none without the sync participant.
    std::optional<std::vector<EcoSync::PeerCaps>> livePeers() const
    {
        return m_livePeers ? std::optional(m_livePeers()) : std::nullopt;
    }
    // Flips the receiver model's mute of phones playing here.
    void toggleReceiveMute();
    // Each TV in list order: "unmute" when it is known muted, else "mute".
    void toggleAllTVMute();

    // The eleven global hot keys in id order, or none while hotkeysEnabled is off
    // (mac_model_keys.cpp).
    void registerHotKeys();
    const HotKeys& hotKeys() const { return *m_hotKeys; }

    // The sender, made on first use.
    AudioStreamer& streamer();
    // The receiver model, made on first use.
    ReceiverModel& rx();
    // The device-sync participant: none until start() finds a sync feature on, then for good.
    std::shared_ptr<MacEco> macEco() const { return m_macEco->get(); }
    // The party room as the views see it; made with the model, never replaced.
    RoomModel& room() { return *m_room; }
    const RoomModel& room() const { return *m_room; }

    // Settings with side effects; the stored ones (models/settings_keys.h) store and apply.
    void setLaunchAtLogin(bool on);
    void setMicEnabled(bool enabled) { m_micEnabled.set(enabled); }
    void setHotkeysEnabled(bool enabled) { m_hotkeysEnabled.set(enabled); }
    // Applies what was edited in the settings from outside since the last look (start() looks
    // once a second): every changed setting of both models, as its setter would, without
    // storing anything.
    void applySettingsEdits();
    // Where what went wrong with the settings (a file that cannot be used or saved, a value of
    // the wrong type) goes besides the notice line: stderr, in the program.
    void setSettingsEcho(std::function<void(const std::string&)> echo) { m_settingsEcho = std::move(echo); }

    // Published state.
    MacDiscovery& discovery() { return *m_discovery; }
    const MacDiscovery& discovery() const { return *m_discovery; }
    const std::shared_ptr<DatagramTransport>& endpoint() const { return m_endpoint; }
    const std::map<std::string, PhoneState>& phones() const { return m_phones; }
    const std::map<std::string, LinkState>& link() const { return m_link; }
    LinkState linkOf(const std::string& host) const;
    const std::set<std::string>& selectedNames() const { return m_selectedNames.value(); }
    bool isStreaming() const { return m_isStreaming; }
    bool muted() const { return m_muted; }
    bool talking() const { return m_talking; }
    const std::vector<PoolSong>& songs() const { return m_songs; }
    const std::map<std::string, std::set<std::string>>& likes() const { return m_likes; }
    const std::string& lyric() const { return m_lyric; }
    const std::string& announcement() const { return m_announcement; }
    const std::string& dj() const { return m_dj; }
    const std::optional<std::string>& notice() const { return m_notice; }
    bool needsPermission() const { return m_needsPermission; }
    float level() const { return m_level; }
    // Announces each new level() while streaming, which the model's own change does not: only
    // the views that show the level wake up ten times a second for it.
    const Observable& levelChanges() const { return m_levelChanges; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    bool micEnabled() const { return m_micEnabled.value(); }
    bool hotkeysEnabled() const { return m_hotkeysEnabled.value(); }
    bool started() const { return m_started; }

private:
    // The phone browser of the receiver model.
    const std::vector<DiscoveredDevice>& discoveredPhones() const override { return m_discovery->devices(); }
    void setOwnServiceName(const std::string& name) override { m_discovery->setOwnServiceName(name); }

    PhoneState& phoneState(const std::string& host);
    // The effects of ticking and unticking a phone, without storing the selection.
    void ticked(const DiscoveredDevice& device);
    void unticked(const DiscoveredDevice& device);
    // The effect of a hand edit of the selection: each phone ticked or unticked by it, as if
    // its card had been clicked.
    void selectionEdited(const std::set<std::string>& before);
    uint16_t advertisedPort(const std::string& host) const;
    void captureStarted(const std::optional<std::string>& error);
    void sendStop(const std::string& host, uint16_t port);
    // Tells the phone of every link that is not idle to stop (at `port`, else at its advertised
    // port), then idles every link and empties the sender's targets.
    void endLinks(std::optional<uint16_t> port);
    void clearNoticeAfter(std::chrono::microseconds delay);
    // A control datagram to the phones' port of every discovered phone, whatever port it advertises.
    void sendToEveryPhone(ControlType type, std::string_view text, int copies);
    // The media keys' actions, each holding the model weakly.
    void startMediaKeys();
    // Start-up's sync step: builds the participant when a sync feature is on.
    void startSync(MacReceiver& receiver);
    // The sync participant while a sync feature is on.
    std::shared_ptr<MacEco> syncParticipant() const;
    // Shows what the settings store has to say since the last call, as one notice, and echoes it.
    void tellSettingsProblems();

    // The route table's handlers (mac_model_routes.cpp). On the reader thread: the sync
    // participant's timing messages (clock probes, probe replies and anchors) and delay queries.
    static bool takeTiming(const ControlMessage& message, const Intake& intake);
    static bool answerDelay(const ControlMessage& message, const Intake& intake);
    // On the main queue.
    void toSyncEngine(const ControlMessage& message);
    void toAdmission(const ControlMessage& message);
    // A phone message: makes the sender a known phone, then applies `apply` to its state.
    using PhoneHandler = void (MacModel::*)(const ControlMessage& message, PhoneState& state);
    template <PhoneHandler apply = nullptr>
    void fromPhone(const ControlMessage& message);
    void takeDecline(const ControlMessage& message, PhoneState& state);
    void takeAccept(const ControlMessage& message, PhoneState& state);
    void takeStopSending(const ControlMessage& message, PhoneState& state);
    void takeTitle(const ControlMessage& message, PhoneState& state);
    void takeStatus(const ControlMessage& message, PhoneState& state);
    void takePoolSong(const ControlMessage& message, PhoneState& state);
    void takePoolRemove(const ControlMessage& message, PhoneState& state);
    void takeHostInfo(const ControlMessage& message, PhoneState& state);
    void takeLike(const ControlMessage& message, PhoneState& state);
    void takeRegister(const ControlMessage& message, PhoneState& state);
    void takeDjMode(const ControlMessage& message, PhoneState& state);
    void takeAnnouncement(const ControlMessage& message, PhoneState& state);
    void takeLyric(const ControlMessage& message, PhoneState& state);

    ModelServices m_services;
    // The settings' outside edits last applied, counted before anything here reads a setting:
    // an edit taken in by any later look (the once-a-second one, or one before a save) then
    // differs from it and is applied, however early it came.
    uint64_t m_settingsEdits = m_services.settings.outsideEdits();
    std::unique_ptr<MacDiscovery> m_discovery;
    std::shared_ptr<DatagramTransport> m_endpoint;
    std::shared_ptr<BoundedHandOff> m_toMain; // the packet handler holds it too
    std::shared_ptr<PublishedPtr<MacEco>> m_macEco; // read by the packet handler
    std::shared_ptr<ReceiverModel> m_rx;
    const std::shared_ptr<RoomModel> m_room;
    std::unique_ptr<SystemAudioCapture> m_system;
    std::unique_ptr<MicCapture> m_mic; // push-to-talk
    std::shared_ptr<AudioStreamer> m_streamer; // the capture's handler holds it too
    std::shared_ptr<HotKeys> m_hotKeys = std::make_shared<HotKeys>(m_services.hotKeys, m_services.dispatch.main());
    std::unique_ptr<MediaKeys> m_mediaKeys = std::make_unique<MediaKeys>(m_services.mediaKeys);
    LivePeersFn m_livePeers;
    std::unique_ptr<RepeatingTimer> m_meterTimer;
    Announcer m_levelChanges;
    std::unique_ptr<RepeatingTimer> m_settingsTimer;
    std::function<void(const std::string&)> m_settingsEcho;
    bool m_started = false;
    bool m_startPending = false; // a capture start is under way

    std::map<std::string, PhoneState> m_phones;
    std::map<std::string, LinkState> m_link;
    bool m_isStreaming = false;
    bool m_muted = false;
    bool m_talking = false;
    std::vector<PoolSong> m_songs;
    std::map<std::string, std::set<std::string>> m_likes;
    std::string m_lyric;
    std::string m_announcement;
    std::string m_dj = "off";
    std::optional<std::string> m_notice;
    bool m_needsPermission = false;
    float m_level = 0;
    bool m_launchAtLogin = false;
    // The stored settings, each bound to its effect; reloaded in this order. The receiver
    // model's come after these.
    SettingsTable m_settingsTable { m_services.settings };
    BoundSetting<bool> m_micEnabled;
    BoundSetting<bool> m_hotkeysEnabled;
    BoundSetting<std::set<std::string>> m_selectedNames; // phone labels

    std::chrono::microseconds m_noticeEnds { 0 }; // uptime at which the notice clears
    bool m_noticeClearing = false; // a clearing is scheduled
    DoublingSweep m_phonesSweep;
    bool m_discoveryReachable = true; // as last announced by the discovery
    Observable::Token m_discoveryChanges;
};

} // namespace quillon
