/*
 * Runs the desktop side on the main queue: start() opens the port, installs the packet handler and
 * starts receiving, discovery, keys and a check of the settings. Desktop sound goes from
 * startStreaming through captureStarted to invite; once a link is playing, syncStreamTargets hands
 * its host to the one sender, which push-to-talk shares. The capture's reports are posted to the
 * main queue and hold the model weakly, so the state here needs no lock. What the link map says
 * and what the sender is given must be kept in step by hand.
 */
#include "models/mac_model.h"

#include "audio/audio_streamer.h"
#include "audio/mic_capture.h"
#include "audio/mac_receiver.h"
#include "audio/system_audio_capture.h"
#include "eco/mac_eco.h"
#include "models/receiver_model.h"
#include "models/settings_keys.h"
#include "models/shared_notices.h"
#include "platform/bounded_hand_off.h"
#include "platform/repeating_timer.h"
#include "platform/weakly.h"
#include "wire/control_datagram.h"
#include "wire/control_type.h"
#include "wire/phone_port.h"
#include "wire/play_request.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace quillon {

using namespace std::chrono_literals;

namespace {

constexpr const char* kNoPortNotice = "Could not open the network port. Check that no other app uses it.";
constexpr const char* kNoPhoneTicked = "Tick at least one phone first.";
constexpr const char* kDesktopSoundTitle = "Desktop sound → phones";
constexpr const char* kNothingToTalkTo =
    "Start the desktop sound, or let a phone play on this desktop, then hold the talk key.";
constexpr const char* kDiscoveryOff =
    "Phone discovery is off: the Avahi daemon is not running. Start it with: sudo systemctl start avahi-daemon";
constexpr const char* kStoppedAll = "Stopped all speakers.";
// The capture runs on the sound server, so its absence or refusal is what a failed start means.
std::string captureFailedNotice(const std::string& reason)
{
    return "Quillon can't record the desktop's sound: the sound server (PulseAudio or PipeWire) is not running or "
           "does not let it record ("
        + reason + "). Start the sound server, then try again.";
}

} // namespace

// Only builds the parts. The port, the discovery and the timers wait for start(), since
// weak_from_this() yields nothing until a shared_ptr owns the model.
MacModel::MacModel(const ModelServices& services)
    : m_services(services)
    , m_discovery(std::make_unique<MacDiscovery>(services.dnsSd))
    , m_endpoint(services.makeTransport())
    , m_toMain(std::make_shared<BoundedHandOff>(services.dispatch.main(), services.clock, kIntakeCapacity,
                                                kIntakeBatch, "datagrams for the main queue"))
    , m_macEco(std::make_shared<PublishedPtr<MacEco>>())
    , m_room(std::make_shared<RoomModel>(services.dispatch.main(), services.hostInfo, RoomModel::TrackFn()))
    , m_system(std::make_unique<SystemAudioCapture>(services.systemAudio, services.dispatch))
    , m_mic(std::make_unique<MicCapture>(services.makeMicSource()))
    , m_micEnabled(m_settingsTable, SettingsKeys::micEnabled, [this](auto&) { changed(); })
    , m_hotkeysEnabled(m_settingsTable, SettingsKeys::hotkeysEnabled,
                       [this](auto&) {
                           registerHotKeys();
                           changed();
                       })
    , m_selectedNames(m_settingsTable,
                      { [](const SettingsStore& settings) {
                           const std::vector<std::string> names = SettingsKeys::selectedPhones.read(settings);
                           return std::set<std::string>(names.begin(), names.end());
                       },
                        [](SettingsStore& settings, const std::set<std::string>& names) {
                            SettingsKeys::selectedPhones.write(settings, { names.begin(), names.end() });
                        } },
                      [this](const std::set<std::string>& before) { selectionEdited(before); })
{
    m_launchAtLogin = m_services.loginItem.isEnabled();
    // The lambda holds a bare this. Its token is the last member declared and so the first
    // destroyed, while the discovery still exists.
    m_discoveryChanges = m_discovery->subscribe([this] {
        // Once per loss of the DNS-SD service, not on every change while it stays away.
        const bool reachable = m_discovery->serviceReachable();
        // Compares with the flag before it is updated below: reachable then unreachable shows the
        // notice, a further unreachable does not, and a return arms it again.
        if (!reachable && m_discoveryReachable)
            show(kDiscoveryOff);
        m_discoveryReachable = reachable;
        changed();
    });
}

MacModel::~MacModel()
{
    // The reader thread must not call into a model being destroyed.
    m_endpoint->stop();
    m_macEco->publish(nullptr); // it works over the sender and the receive mixer
    m_meterTimer.reset();
    // The captures feed the sender, so they go before it is stopped.
    m_system.reset();
    m_mic.reset();
    // Stopped explicitly because the sample handlers share ownership: letting go of this pointer
    // alone need not end the sender.
    if (m_streamer)
        m_streamer->stop();
}

AudioStreamer& MacModel::streamer()
{
    // Once made, the sender is never replaced, so settings such as the mute stay with it. Its send
    // function holds the endpoint weakly and drops a batch that comes after the endpoint is gone.
    if (!m_streamer) {
        m_streamer = std::make_shared<AudioStreamer>(
            [endpoint = std::weak_ptr<DatagramTransport>(m_endpoint)](std::span<const DatagramTransport::Outgoing> datagrams) {
                if (auto live = endpoint.lock())
                    live->sendBatch(datagrams);
            },
            m_services.dispatch, m_services.clock);
    }
    return *m_streamer;
}

void MacModel::start()
{
    if (m_started)
        return;
    // Must be set before portNotice() is asked below, which answers nothing until the model has
    // started.
    m_started = true;

    m_endpoint->start(kPhonePort);
    if (const std::optional<std::string> text = portNotice())
        show(*text);
    ReceiverModel& receiverModel = rx();
    // The handler gets an intake instead of this, as it runs on the reader thread and may not
    // touch the model's state.
    m_endpoint->setOnPacket([intake = intake()](std::span<const uint8_t> bytes, const std::string& host, uint16_t port) {
        handlePacket(bytes, host, port, intake);
    });
    // Passes the port really opened, which may differ from the one asked for; 0 tells that there
    // is none.
    receiverModel.start(m_endpoint->isOpen() ? m_endpoint->port() : 0);
    startSync(*receiverModel.receiver());
    m_discovery->start();
    registerHotKeys();
    startMediaKeys();
    // A headless desktop is set up by editing the settings file while it runs.
    m_settingsTimer = m_services.dispatch.main().startTimer(1s, 1s, 100ms, weakly(weak_from_this(), [](MacModel& self) { self.applySettingsEdits(); }));
    tellSettingsProblems(); // of the file and of every setting read so far
    changed();
}

uint16_t MacModel::listeningPort() const
{
    return m_endpoint->isOpen() ? m_endpoint->port() : 0;
}

std::optional<std::string> MacModel::portNotice() const
{
    // Three outcomes: 8765 gives no notice, 0 gives the failure text, and another port, say 8770,
    // gives the text that names it.
    const uint16_t port = listeningPort();
    if (!m_started || port == kPhonePort)
        return std::nullopt;
    if (port == 0)
        return kNoPortNotice;
    // Phones that find the desktop by DNS-SD reach it on the port advertised, but what they
    // send to 8765 (answers to invitations, requests of undiscovered phones) goes elsewhere.
    return "Another program holds UDP port 8765, so Quillon listens on port " + std::to_string(port)
        + ". Phones that find this desktop reach it there, but phones' invitations expect 8765: close that "
          "program and restart Quillon.";
}

void MacModel::applySettingsEdits()
{
    // A count is compared, not a flag: if it went from 4 to 7 since the last look, one reload
    // takes in all three edits.
    const uint64_t edits = m_services.settings.outsideEdits();
    if (edits != m_settingsEdits) {
        m_settingsEdits = edits;
        m_settingsTable.reload();
        rx().reloadSettings();
    }
    // Runs without an edit too, since reading or saving a setting can raise a problem at another
    // time.
    tellSettingsProblems();
}

void MacModel::tellSettingsProblems()
{
    const std::vector<std::string> problems = m_services.settings.takeProblems();
    if (problems.empty())
        return;
    std::string notice;
    // The echo gets each problem on its own. The notice line holds a single text, so there they
    // are joined with spaces; shown one by one, each would replace the one before.
    for (const std::string& problem : problems) {
        if (m_settingsEcho)
            m_settingsEcho(problem);
        notice += (notice.empty() ? "" : " ") + problem;
    }
    show(notice);
}

void MacModel::selectionEdited(const std::set<std::string>& before)
{
    // Works by label against the set as it is now, so phones that share a label are ticked
    // together. A label whose phone is not discovered has no effect here; captureStarted looks at
    // the selection again.
    for (const DiscoveredDevice& device : m_discovery->devices()) {
        const bool was = before.count(device.device) > 0;
        const bool is = selectedNames().count(device.device) > 0;
        if (was && !is)
            unticked(device);
        else if (!was && is)
            ticked(device);
    }
    changed();
}

void MacModel::show(const std::string& text)
{
    m_notice = text;
    // Uptime is used so that a change of the wall clock neither shortens nor prolongs a notice. A
    // clearing already scheduled reads this new end when it wakes.
    m_noticeEnds = std::chrono::microseconds(m_services.clock.uptimeUs()) + kNoticeLifetime;
    // One clearing at a time, however many notices a burst of messages shows.
    if (!m_noticeClearing) {
        m_noticeClearing = true;
        clearNoticeAfter(kNoticeLifetime);
    }
    changed();
}

// Reschedules itself until the latest end has passed. With notices at 0 s and 4 s, the clearing
// wakes at 6 s, finds 4 s left, waits again and clears at 10 s.
void MacModel::clearNoticeAfter(std::chrono::microseconds delay)
{
    m_services.dispatch.main().postAfter(delay, weakly(weak_from_this(), [](MacModel& self) {
        const auto left = self.m_noticeEnds - std::chrono::microseconds(self.m_services.clock.uptimeUs());
        if (left > std::chrono::microseconds::zero()) {
            self.clearNoticeAfter(left); // a later notice came
            return;
        }
        self.m_noticeClearing = false;
        self.m_notice.reset();
        self.changed();
    }));
}

ReceiverModel& MacModel::rx()
{
    // The casts are needed: the three bases are private, so make_shared could not convert the
    // model to them itself. The receiver model gets references to this model, which owns it.
    if (!m_rx)
        m_rx = std::make_shared<ReceiverModel>(m_services, static_cast<ControlSender&>(*this),
                                               static_cast<NoticeSink&>(*this), static_cast<PhoneBrowser&>(*this));
    return *m_rx;
}

PhoneState& MacModel::phoneState(const std::string& host)
{
    return m_phones[host]; // a new entry starts with the defaults of PhoneState
}

LinkState MacModel::linkOf(const std::string& host) const
{
    const auto it = m_link.find(host);
    return it == m_link.end() ? LinkState::idle : it->second;
}

void MacModel::sendToPhone(ControlType type, std::string_view text, const std::string& host, uint16_t port, int copies)
{
    const std::vector<uint8_t> datagram = ControlDatagram::encode(toByte(type), text);
    m_endpoint->send(datagram, host, port);
    // UDP does not report a lost datagram, so important messages are repeated. With 3 copies the
    // loop posts at 300 ms and 600 ms; with 1 it posts nothing. The bytes are captured by value,
    // and a repeat that outlives the endpoint is dropped.
    for (int copy = 1; copy < copies; ++copy) {
        m_services.dispatch.utility().postAfter(copy * 300ms, [endpoint = std::weak_ptr<DatagramTransport>(m_endpoint), datagram, host, port] {
            if (auto live = endpoint.lock())
                live->send(datagram, host, port);
        });
    }
}

std::vector<std::string> MacModel::commandTargets() const
{
    const auto& devices = m_discovery->devices();
    const auto hostsWhere = [&](auto predicate) {
        std::vector<std::string> hosts;
        for (const auto& device : devices)
            if (predicate(device))
                hosts.push_back(device.host);
        return hosts;
    };
    // The first group that is not empty wins. With one phone playing and another ticked, only the
    // playing one is addressed; with neither, every discovered phone is. A playing host that
    // discovery no longer lists does not count.
    if (auto playing = hostsWhere([&](const DiscoveredDevice& d) { return linkOf(d.host) == LinkState::playing; }); !playing.empty())
        return playing;
    if (auto ticked = hostsWhere([&](const DiscoveredDevice& d) { return selectedNames().count(d.device) > 0; }); !ticked.empty())
        return ticked;
    return hostsWhere([](const DiscoveredDevice&) { return true; });
}

void MacModel::sendCommand(const std::string& word, std::optional<std::vector<std::string>> hosts)
{
    // No list means that commandTargets() chooses, while a list that is given but empty means
    // nobody, and the method returns.
    const std::vector<std::string> targets = hosts ? std::move(*hosts) : commandTargets();
    if (targets.empty())
        return;
    for (const auto& host : targets) {
        PhoneState& state = phoneState(host);
        std::string sent = word;
        // Resolved for each phone, so one toggle can start one phone and pause another. Only a
        // state known to be false sends "play"; an unknown one sends "pause".
        if (word == "play_pause_toggle")
            sent = state.playing == false ? "play" : "pause";
        sendToPhone(ControlType::transport, sent, host, kPhonePort, 1);
        // The state is moved on at once without waiting for the phone, so the next toggle or step
        // builds on it. An unknown volume counts as 50: "vup" makes it 60, and 95 stops at 100.
        if (sent == "play" || sent == "next" || sent == "prev")
            state.playing = true;
        else if (sent == "pause")
            state.playing = false;
        else if (sent == "vup")
            state.volume = std::min<int64_t>(state.volume.value_or(50) + 10, 100);
        else if (sent == "vdown")
            state.volume = std::max<int64_t>(state.volume.value_or(50) - 10, 0);
    }
    changed();
}

void MacModel::setVolume(int level, const std::string& host)
{
    // The same clamped value is sent and recorded: 130 becomes 100 in both places.
    const int clamped = std::clamp(level, 0, 100);
    sendToPhone(ControlType::setVolume, std::to_string(clamped), host, kPhonePort, 1);
    phoneState(host).volume = clamped;
    changed();
}

bool MacModel::isTV(const DiscoveredDevice& device) const
{
    const auto& platforms = m_discovery->platforms();
    const auto it = platforms.find(device.host);
    // A host whose platform is not known counts as no TV.
    return it != platforms.end() && it->second == "tv";
}

std::vector<DiscoveredDevice> MacModel::tvDevices() const
{
    std::vector<DiscoveredDevice> tvs;
    for (const auto& device : m_discovery->devices())
        if (isTV(device))
            tvs.push_back(device);
    return tvs;
}

void MacModel::sendTVCommand(const std::string& command, const std::string& host)
{
    std::string text = command;
    // The sent text separates its parts with '|', so "a:b" goes out as "a|b". The comparison below
    // uses the untouched command.
    std::replace(text.begin(), text.end(), ':', '|');
    sendToPhone(ControlType::tvCommand, text, host, kPhonePort, 2);
    // Recorded as sent, without a confirmation; toggleTVMute relies on this to pick the opposite
    // next time.
    if (command == "mute" || command == "unmute") {
        phoneState(host).muted = command == "mute";
        changed();
    }
}

void MacModel::toggleTVMute(const std::string& host)
{
    // A host without an entry counts as not muted, so its first toggle sends "mute" and the next
    // one "unmute".
    const auto it = m_phones.find(host);
    sendTVCommand(it != m_phones.end() && it->second.muted ? "unmute" : "mute", host);
}

void MacModel::sendPlaySong(const std::string& host, const std::string& songId)
{
    sendToPhone(ControlType::playSong, songId, host, kPhonePort, 3);
}

std::string MacModel::displayName(const std::string& host) const
{
    for (const auto& device : m_discovery->devices())
        if (device.host == host)
            return device.device;
    return host;
}

// Falls back to the common port because a link can outlast its phone's discovery entry, and a stop
// must still have somewhere to go.
uint16_t MacModel::advertisedPort(const std::string& host) const
{
    for (const auto& device : m_discovery->devices())
        if (device.host == host)
            return static_cast<uint16_t>(device.port);
    return kPhonePort;
}

std::vector<DiscoveredDevice> MacModel::selectedDevices() const
{
    // Ticked labels without a discovered phone are left out, so the result can be empty although
    // labels are stored; startStreaming then asks for a tick.
    std::vector<DiscoveredDevice> selected;
    for (const auto& device : m_discovery->devices())
        if (selectedNames().count(device.device))
            selected.push_back(device);
    return selected;
}

void MacModel::sendStop(const std::string& host, uint16_t port)
{
    sendToPhone(ControlType::stopPlaying, "", host, port, 3);
}

void MacModel::toggleSelection(const DiscoveredDevice& device)
{
    // Only the phone clicked, though another may carry the same label.
    std::set<std::string> names = selectedNames();
    // The insertion both tests and ticks: it reports false when the label was already there, which
    // makes this click an untick.
    const bool tick = names.insert(device.device).second;
    if (!tick)
        names.erase(device.device);
    m_selectedNames.keep(std::move(names));
    if (tick)
        ticked(device);
    else
        unticked(device);
    changed();
}

void MacModel::ticked(const DiscoveredDevice& device)
{
    // Without a stream nothing is sent now; captureStarted invites whatever is ticked by then.
    if (m_isStreaming)
        invite(device, "music");
}

void MacModel::unticked(const DiscoveredDevice& device)
{
    // The link is read before it is set to idle below, or the stop would never go out. Waiting,
    // declined and unanswered links are told to stop as well.
    if (linkOf(device.host) != LinkState::idle)
        sendStop(device.host, static_cast<uint16_t>(device.port));
    m_link[device.host] = LinkState::idle;
    syncStreamTargets();
}

void MacModel::invite(const DiscoveredDevice& device, const std::string& kind)
{
    const std::string host = device.host;
    // Waiting comes before the request goes out and the check is posted: the check acts only on a
    // link in that state.
    m_link[host] = LinkState::waiting;
    sendToPhone(ControlType::playRequest, PlayRequest { m_services.hostInfo.computerName(), kind }.encode(), host,
                static_cast<uint16_t>(device.port), 3);
    // Every invitation checks on its own; whichever finds the link still waiting ends it.
    m_services.dispatch.main().postAfter(30s, weakly(weak_from_this(), [host](MacModel& self) {
        if (self.linkOf(host) != LinkState::waiting)
            return;
        self.m_link[host] = LinkState::noAnswer;
        self.changed();
    }));
    changed();
}

void MacModel::syncStreamTargets()
{
    // Built afresh from the links each time, so a host that left the playing state loses its audio
    // by being absent. Call it after a link enters or leaves that state; waiting phones get
    // nothing yet.
    AudioStreamer::Targets targets;
    for (const auto& [host, state] : m_link)
        if (state == LinkState::playing)
            targets[host] = advertisedPort(host);
    streamer().setTargets(std::move(targets));
}

void MacModel::toggleStreaming()
{
    // A stop runs at once, a start as a later task. Until the capture runs the flag is still
    // false, so another toggle asks for a second start, which startStreaming ignores.
    if (m_isStreaming)
        stopStreaming();
    else
        m_services.dispatch.main().post(weakly(weak_from_this(), [](MacModel& self) { self.startStreaming(); }));
}

void MacModel::startStreaming()
{
    // A second start while the capture is still starting would leave two captures feeding the
    // sender; the first one decides.
    if (m_isStreaming || m_startPending)
        return;
    if (selectedDevices().empty()) {
        show(kNoPhoneTicked);
        return;
    }
    // Comes before the handler below, which copies m_streamer: this call makes the sender if there
    // is none yet.
    streamer().start();
    m_system->setOnSamples([sender = m_streamer](std::vector<float> samples) { sender->pushSystem(samples); });
    // Both reports only post to the main queue, so captureStarted and captureStopped run there
    // whichever thread the capture calls from.
    m_system->setOnStopped([weak = weak_from_this(), main = &m_services.dispatch.main()](std::optional<std::string> error) {
        main->post(weakly(weak, [error](MacModel& self) { self.captureStopped(error); }));
    });
    // Set before the capture is asked to start, and cleared by captureStarted whether that
    // succeeds or fails.
    m_startPending = true;
    m_system->start([weak = weak_from_this(), main = &m_services.dispatch.main()](std::optional<std::string> error) {
        main->post(weakly(weak, [error](MacModel& self) { self.captureStarted(error); }));
    });
}

void MacModel::captureStarted(const std::optional<std::string>& error)
{
    m_startPending = false;
    if (error) {
        // Talking back to phones playing here uses the same sender; leave it running then.
        if (!m_talking)
            m_streamer->stop();
        m_needsPermission = true;
        show(captureFailedNotice(*error));
        return;
    }
    m_needsPermission = false;
    m_isStreaming = true;
    // Takes the selection as it is now, not as it was at the click: a phone ticked while the
    // capture was starting was not invited by ticked(), as nothing streamed yet.
    for (const auto& device : selectedDevices())
        invite(device, "music");
    m_meterTimer = m_services.dispatch.main().startTimer(100ms, 100ms, 10ms, weakly(weak_from_this(), [](MacModel& self) {
        if (!self.m_streamer)
            return;
        // Polled ten times a second, but an unchanged level, such as lasting silence, wakes no
        // view.
        const float level = self.m_streamer->level();
        if (level != self.m_level) {
            self.m_level = level;
            self.m_levelChanges.announce();
        }
    }));
    m_mediaKeys->nowPlaying(kDesktopSoundTitle, true);
    changed();
}

// Entries stay in the map as idle rather than being erased, which linkOf() treats the same as
// having none.
void MacModel::endLinks(std::optional<uint16_t> port)
{
    for (auto& [host, state] : m_link) {
        if (state != LinkState::idle)
            sendStop(host, port ? *port : advertisedPort(host));
        state = LinkState::idle;
    }
    streamer().setTargets({});
}

// Meant for a running stream: m_streamer is used without a check, and the callers here test
// m_isStreaming first. It ends a talk under way too, since the microphone goes out through the
// same sender.
void MacModel::stopStreaming()
{
    endLinks(std::nullopt);
    m_system->stop();
    m_mic->stop();
    m_streamer->stop();
    m_isStreaming = false;
    m_talking = false;
    m_level = 0;
    m_meterTimer.reset();
    m_mediaKeys->nowPlaying(std::nullopt, false);
    changed();
}

void MacModel::captureStopped(const std::optional<std::string>& error)
{
    // A stop the user asked for has already cleared the flag, so the capture's report of its end
    // shows no notice then.
    if (!m_isStreaming)
        return;
    stopStreaming();
    if (!rx().soundServerReachable()) {
        // The platform's own words ("Connection terminated") would not say what to do.
        show(std::string("Sound capture stopped: the sound server (PipeWire or PulseAudio) stopped running. Start it "
                         "with: ")
             + SharedNotices::startSoundServer + ", then play the desktop sound again.");
        return;
    }
    show(error ? "Sound capture stopped: " + *error : std::string("Sound capture stopped."));
}

void MacModel::setTalking(bool down)
{
    std::vector<ActivePhone> playingHere = rx().active();
    if (down) {
        // Talking needs someone to hear it: either the desktop sound is streaming or at least one
        // phone plays here.
        if (!micEnabled() || (!m_isStreaming && playingHere.empty())) {
            show(kNothingToTalkTo);
            return;
        }
        // Opened before the sender starts and phones are invited, so a refused microphone leaves
        // nothing to undo.
        if (!m_mic->start()) {
            show(SharedNotices::microphone);
            return;
        }
        if (!m_isStreaming) {
            // Talk back: phones playing here are invited to play our stream, which then carries
            // the microphone alone.
            streamer().start();
            for (const ActivePhone& phone : playingHere) {
                // A link in another state was dealt with already; a phone that declined is not
                // asked again by each press.
                if (linkOf(phone.ip) != LinkState::idle)
                    continue;
                const auto& devices = m_discovery->devices();
                const auto found = std::find_if(devices.begin(), devices.end(),
                                                [&](const DiscoveredDevice& d) { return d.host == phone.ip; });
                // A phone can play here without being discovered. Its address then stands in for
                // the label and host, with the common port, so that invite() can treat it like the
                // others.
                invite(found != devices.end() ? *found : DiscoveredDevice { phone.ip, phone.ip, kPhonePort, "", phone.name }, "voice");
            }
        }
        // The sender exists by now: it was made either for the running stream or just above.
        m_mic->setOnSamples([sender = m_streamer](std::vector<float> samples) { sender->pushMic(samples); });
        m_streamer->setMicOpen(true);
        m_talking = true;
        changed();
        return;
    }
    // A release always closes the microphone, even when the press's conditions no longer hold
    // (say the last phone stopped playing here while the key was held).
    streamer().setMicOpen(false);
    m_mic->stop();
    m_talking = false;
    // While the desktop sound streams, a release only closes the microphone; links and sender go
    // on. Otherwise the links served the talk and end with it.
    if (!m_isStreaming) {
        endLinks(kPhonePort);
        // A desktop-sound start under way goes on with this sender once its capture runs (and
        // stops it should the capture fail).
        if (!m_startPending)
            m_streamer->stop();
    }
    changed();
}

void MacModel::stopAllSpeakers()
{
    // Reaches discovered phones even when nothing streams from here. stopStreaming then sends its
    // own stops to the linked hosts, which need not be discovered any more.
    sendToEveryPhone(ControlType::stopAll, "", 3);
    if (m_isStreaming)
        stopStreaming();
    show(kStoppedAll);
}

void MacModel::toggleMute()
{
    m_muted = !m_muted;
    // Makes the sender if there is none, so a mute chosen before the first stream already holds
    // when it starts.
    streamer().setMuted(m_muted);
    changed();
}

void MacModel::setLaunchAtLogin(bool on)
{
    // A true result here means that the change failed.
    if (m_services.loginItem.setEnabled(on))
        show("Could not change the login setting.");
    // Read back instead of taken from the argument: after a failed change the views show the
    // setting that really holds.
    m_launchAtLogin = m_services.loginItem.isEnabled();
    changed();
}

} // namespace quillon
