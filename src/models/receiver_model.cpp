/*
 * Decides which phones may play on this desktop and keeps the mixer, output buses, recordings and
 * published lists in step with that. Requests enter through handleControl() or handleRequest(),
 * are judged by Admission::decide, and end up ignored, answered, listed as pending or passed to
 * accept(). The mixer is the source of truth for playing phones: methods change it first, then
 * refreshActive() copies its snapshot into m_active and announces what differs. A 0.1 s tick ends
 * silent phones, expires old requests and updates levels. start() has to run before the tick can
 * exist.
 */
#include "models/receiver_model.h"

#include "audio/bus_manager.h"
#include "audio/mac_receiver.h"
#include "audio/mic_capture.h"
#include "eco/mac_discovery.h"
#include "models/ask_gate.h"
#include "models/settings_keys.h"
#include "models/shared_notices.h"
#include "platform/audio_player.h"
#include "platform/dns_sd.h"
#include "platform/repeating_timer.h"
#include "platform/weakly.h"
#include "wire/battery_report.h"
#include "wire/phone_port.h"
#include "wire/play_request.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>

namespace quillon {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Both limits are checked by tick() with a strict comparison: a phone is ended once it has been
// silent for more than 15 s, and a waiting request lapses after more than 60 s.
constexpr std::chrono::seconds kSilenceLimit { 15 };
constexpr std::chrono::seconds kRequestLifetime { 60 };
// Handed to the mixer in place of the stored threshold while the gate setting is off; see
// applyGate().
constexpr float kGateOff = -100;

constexpr const char* kRecordingFailed = "Could not create the recording file.";
// How "Recording of NAME stopped: …" ends.
constexpr const char* kDiskFull = "the disk is full.";
constexpr const char* kCouldNotWrite = "could not write the file.";
constexpr const char* kNothingToRecord = "Nothing to record yet. Record starts when a phone plays here.";

// Clamps before narrowing to int, so a stored value too large for int cannot wrap. With the range
// 10...400, 5000 becomes 400 and 3 becomes 10, while the setting itself keeps what was written.
int mixerDelay(int64_t ms)
{
    return static_cast<int>(SettingsKeys::rxDelay.clamped(ms));
}

// The voice as the three voice keys store it.
VoiceSettings readVoice(const SettingsStore& settings)
{
    // A look the program does not recognise leaves the default one in place; the equaliser and the
    // gain are still read.
    VoiceSettings voice;
    if (auto look = VoiceLook::fromRawValue(SettingsKeys::rxLook.read(settings)))
        voice.look = *look;
    voice.eq = SettingsKeys::rxEq.read(settings);
    voice.gainDb = static_cast<float>(SettingsKeys::rxGain.read(settings));
    return voice;
}

void writeVoice(SettingsStore& settings, const VoiceSettings& voice)
{
    SettingsKeys::rxLook.write(settings, std::string(voice.look.rawValue()));
    SettingsKeys::rxEq.write(settings, voice.eq);
    SettingsKeys::rxGain.write(settings, voice.gainDb);
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Fewer than 3 underruns count as healthy however few packets came. From 3 on, they must stay
// below one in twenty packets: 3 underruns need more than 60 packets, 10 need more than 200. The
// product is widened to 64 bits so that a long session cannot overflow it.
bool isHealthy(const MacReceiver::Info& row)
{
    return row.underruns < 3 || 20 * static_cast<int64_t>(row.underruns) < row.packets;
}

} // namespace

ReceiverModel::ReceiverModel(const ModelServices& services, ControlSender& sender, NoticeSink& notices,
                             PhoneBrowser& phones)
    : m_sender(sender)
    , m_notices(notices)
    , m_phones(phones)
    , m_services(services)
    , m_recorderServices { services.folders, services.createWriter, services.clock, services.dispatch }
    , m_receiver(std::make_shared<MacReceiver>(services.clock))
    , m_gate(std::make_shared<AskGate>(services.clock))
    , m_monitorMic(std::make_unique<MicCapture>(services.makeMicSource()))
    , m_recordings(std::make_shared<Recordings>(
          Recordings::Services { services.folders, services.audioFileInfo, services.makePlayer, services.clock,
                                 services.dispatch },
          [this] { changed(); }))
    , m_advertiser(std::make_shared<HostAdvertiser>(
          HostAdvertiser::Services { services.dnsSd, services.hostInfo, services.powerSource, services.clock,
                                     services.dispatch.main() },
          sender, phones, [this] { return playingIps(); }, [this] { changed(); }))
    , m_settingsTable(services.settings)
    , m_outputUID(m_settingsTable, SettingsKeys::rxOutput, [this](auto&) { applyOutput(); })
    , m_dnd(m_settingsTable, SettingsKeys::rxDnd,
            [this](auto&) {
                // Switching do-not-disturb on also refuses the phones already waiting, not just
                // those that ask later.
                if (dnd())
                    declineAllPending();
                changed();
            })
    , m_notify(m_settingsTable, SettingsKeys::rxNotify,
               [this](auto&) {
                   // Covers switching the setting on while running; start() asks when it was
                   // already on.
                   if (notify())
                       m_services.notifier.requestPermission();
                   changed();
               })
    , m_recordAll(m_settingsTable, SettingsKeys::rxRecordAll, [this](auto&) { changed(); })
    , m_delayMs(m_settingsTable, SettingsKeys::rxDelay,
                [this](auto&) {
                    m_receiver->setDelayMs(mixerDelay(delayMs()));
                    changed();
                })
    , m_gateOn(m_settingsTable, SettingsKeys::rxGateOn, [this](auto&) { gateChanged(); })
    , m_gateDb(m_settingsTable, SettingsKeys::rxGateDb, [this](auto&) { gateChanged(); })
    , m_voice(m_settingsTable, { readVoice, writeVoice },
              [this](auto&) {
                  buses().applyAll(voice());
                  changed();
              })
    , m_trusted(m_settingsTable, SettingsKeys::rxTrusted, [this](auto&) { changed(); })
    , m_blocked(m_settingsTable, SettingsKeys::rxBlocked, [this](auto&) { changed(); })
{
    // The mixer gets the stored delay and gate here, so they hold before start() and before a
    // phone is admitted.
    m_receiver->setDelayMs(mixerDelay(delayMs()));
    applyGate();
}

// Defined here because the header only forward-declares BusManager, MicCapture and RepeatingTimer,
// and std::unique_ptr needs the complete types to delete them.
ReceiverModel::~ReceiverModel() = default;

BusManager& ReceiverModel::buses()
{
    if (!m_buses)
        m_buses = std::make_unique<BusManager>(*m_receiver, m_services.makeOutput, m_services.audioDevices,
                                               m_services.dispatch, m_services.settings);
    return *m_buses;
}

// The model must already be owned by a std::shared_ptr: weak_from_this() yields an empty pointer
// before that, so the callbacks registered here would never reach the model. That is why this work
// is not in the constructor.
void ReceiverModel::start(uint16_t port)
{
    // First, so that a loss of the server reaches this model before any other report of it.
    m_soundServerWatch = m_services.audioDevices.watchServer(
        m_services.dispatch.main(),
        weakly(weak_from_this(), [](ReceiverModel& self, bool reachable) { self.soundServerChanged(reachable); }));
    // A returning server may list its devices a moment after it answers (PipeWire's pulse server
    // before WirePlumber's sinks), so a bus that could not start then tries again as they come.
    m_devicesWatch = m_services.audioDevices.subscribe(
        m_services.dispatch.main(), weakly(weak_from_this(), [](ReceiverModel& self) {
            if (self.m_soundServerReachable)
                self.startBusesInUse();
        }));
    refreshOutputs();
    reloadRecordings();
    startAdvertising(port);
    // Set before watch(), which starts no timer while this is false.
    m_started = true;
    watch();
    m_advertiser->startTelling();
    if (notify())
        m_services.notifier.requestPermission();
}

// ---- settings ----

void ReceiverModel::gateChanged()
{
    applyGate();
    changed();
}

void ReceiverModel::applyGate()
{
    m_receiver->setGateDb(gateOn() ? static_cast<float>(gateDb()) : kGateOff);
}

void ReceiverModel::setReceiveMuted(bool muted)
{
    m_receiveMuted = muted;
    m_receiver->setGlobalMuted(muted);
    changed();
}

void ReceiverModel::setMonitor(bool on)
{
    // Stored before applyMonitor() runs, because that sets it back to false when the microphone
    // does not start. The other order would leave the monitor shown as on.
    m_monitor = on;
    applyMonitor(on);
    changed();
}

void ReceiverModel::setTrusted(const std::string& name, bool on)
{
    // Works on a copy, since trusted() refers to the stored list itself. A name already present
    // returns without storing or announcing anything, and removal takes out every equal entry.
    std::vector<std::string> names = trusted();
    if (on) {
        if (contains(names, name))
            return;
        names.push_back(name);
    } else {
        std::erase(names, name);
    }
    setTrustedList(std::move(names));
}

void ReceiverModel::removeBlocked(const std::string& name)
{
    std::vector<std::string> names = blocked();
    std::erase(names, name);
    setBlockedList(std::move(names));
}

void ReceiverModel::notice(const std::string& text)
{
    m_notices.show(text);
}

// ---- admission ----

void ReceiverModel::handleControl(ControlType type, const std::string& text, const std::string& ip, uint16_t port)
{
    switch (type) {
    case ControlType::stopPlaying:
        // A stop also withdraws a request that is still waiting. The "stopped sending" notice is
        // kept for phones the mixer really has, so a phone that only asked leaves without one.
        removePending(ip);
        if (m_receiver->hasPeer(ip))
            stoppedSending(ip);
        changed();
        break;
    case ControlType::playRequest: {
        const PlayRequest request = PlayRequest::parse(text);
        handleRequest(ip, port, request.name, request.kind, true);
        break;
    }
    default:
        break;
    }
}

void ReceiverModel::handleRequest(const std::string& ip, uint16_t port, const std::string& name,
                                  const std::string& kind, bool isExplicit)
{
    // The name falls back from the one sent, to the one discovered for this address, to a fixed
    // text. Admission judges the result, and accept() or decline() may store it in the trusted or
    // blocked list, so those lists hold resolved names.
    std::string resolved = name;
    if (resolved.empty())
        resolved = discoveredLabel(ip);
    if (resolved.empty())
        resolved = "Another phone";
    // The iterator is used again in the updatePending case below, so nothing between here and the
    // switch may add to or erase from m_incoming.
    const auto pending = std::find_if(m_incoming.begin(), m_incoming.end(),
                                      [&](const IncomingRequest& request) { return request.ip == ip; });
    const Admission::Standing standing { m_receiver->hasPeer(ip), isHeldOff(ip), pending != m_incoming.end(),
                                         m_incoming.size() };
    const Admission::Decision decision =
        Admission::decide({ resolved, isExplicit }, { trusted(), blocked(), dnd() }, standing);

    const WallTime now = m_services.clock.now();
    switch (decision.verdict) {
    case Admission::Verdict::ignore:
        return;
    case Admission::Verdict::acceptAgain:
        // Only the answer goes out again; the peer, its route, its recording and the lists stay as
        // they are.
        sendControl(ControlType::accept, ip, port);
        return;
    case Admission::Verdict::decline:
        if (decision.answer)
            sendControl(ControlType::decline, ip, port);
        // The hold-off starts whether or not an answer was sent, and each further refusal sets it
        // anew from the current time.
        holdOff(ip, Admission::kRefusalHoldOff);
        return;
    case Admission::Verdict::accept:
        accept(IncomingRequest { ip, port, resolved, kind, now }, false);
        return;
    // The original arrival time is kept, so repeating a request does not prolong it: one listed at
    // 0 s and repeated at 50 s still lapses just after 60 s. A repeat without a kind keeps the
    // kind known before.
    case Admission::Verdict::updatePending:
        *pending = IncomingRequest { ip, port, resolved, kind.empty() ? pending->kind : kind, pending->since };
        changed();
        return;
    case Admission::Verdict::list:
        m_incoming.push_back(IncomingRequest { ip, port, resolved, kind, now });
        // The tick may have ended while nobody was playing or waiting, and without it this request
        // would never expire.
        watch();
        postNotification(resolved + " wants to play on this desktop", "Open Quillon to allow or deny.");
        m_services.appState.requestAttention();
        changed();
        return;
    }
}

void ReceiverModel::accept(IncomingRequest request, bool always)
{
    removePending(request.ip);
    if (always)
        setTrusted(request.name, true);
    // The mixer must have the peer before startRecording() below, which gives up when it finds
    // none. The tick is restarted right after, as it is what notices when this phone falls silent.
    m_receiver->accept(request.ip, request.name, outputUID());
    watch();
    buses().ensure(outputUID(), voice());
    sendControl(ControlType::accept, request.ip, request.port);
    // Addressed to this phone directly: playingIps() reads m_active, which gains the phone only at
    // refreshActive() below.
    m_advertiser->sendHostInfo(std::vector<std::string> { request.ip });
    // Admitted all the same: it is heard once the server is back.
    notice(m_soundServerReachable ? request.name + " is playing on this desktop." : SharedNotices::soundServerOff);
    // After the notice above, so that a recording that cannot start is the one left showing.
    if (recordAll())
        startRecording(request.ip, request.name);
    if (m_soundServerReachable)
        postNotification(request.name + " is playing on this desktop", request.kind == "music" ? "Music" : "Voice");
    else
        postNotification(request.name + " can't be heard on this desktop", SharedNotices::soundServerOff);
    refreshActive();
    changed();
}

void ReceiverModel::decline(IncomingRequest request, bool block)
{
    removePending(request.ip);
    // handleRequest() passes the hold-off to Admission::decide, so a phone that keeps asking is
    // judged as recently refused rather than as new.
    holdOff(request.ip, Admission::kRefusalHoldOff);
    if (block && !contains(blocked(), request.name)) {
        std::vector<std::string> names = blocked();
        names.push_back(request.name);
        setBlockedList(std::move(names));
    }
    sendControl(ControlType::decline, request.ip, request.port);
    changed();
}

void ReceiverModel::declineAllPending()
{
    // Iterates over a copy, because decline() erases each request from m_incoming.
    const auto pending = m_incoming;
    for (const auto& request : pending)
        decline(request, false);
}

// Looks among the playing phones first, then the waiting ones, then the discovered ones. The name
// a phone was admitted under therefore wins over the one the network shows now.
std::string ReceiverModel::displayName(const std::string& ip) const
{
    for (const auto& phone : m_active)
        if (phone.ip == ip)
            return phone.name;
    for (const auto& request : m_incoming)
        if (request.ip == ip)
            return request.name;
    if (auto label = discoveredLabel(ip); !label.empty())
        return label;
    return "A phone";
}

std::string ReceiverModel::discoveredLabel(const std::string& ip) const
{
    for (const auto& device : m_phones.discoveredPhones())
        if (device.host == ip)
            return device.device;
    return {};
}

void ReceiverModel::sendControl(ControlType type, const std::string& ip, uint16_t port)
{
    m_sender.sendToPhone(type, "", ip, port, 2);
    if (port != kPhonePort)
        m_sender.sendToPhone(type, "", ip, kPhonePort, 2);
}

void ReceiverModel::postNotification(const std::string& title, const std::string& body)
{
    if (notify() && !m_services.appState.isActive())
        m_services.notifier.post(title, body);
}

void ReceiverModel::removePending(const std::string& ip)
{
    std::erase_if(m_incoming, [&](const IncomingRequest& request) { return request.ip == ip; });
}

bool ReceiverModel::isHeldOff(const std::string& ip) const
{
    const auto it = m_declinedUntil.find(ip);
    return it != m_declinedUntil.end() && it->second > m_services.clock.now();
}

void ReceiverModel::holdOff(const std::string& ip, std::chrono::seconds span)
{
    const WallTime now = m_services.clock.now();
    // A new hold-off replaces the previous end for this address, even when the new end is nearer.
    // The span is converted to seconds as a double before it is added to the wall time.
    m_declinedUntil[ip] = now + std::chrono::duration<double>(span).count();
    // An ended hold-off counts as none.
    m_holdOffSweep.afterInsert(m_declinedUntil, [now](const auto& entry) { return entry.second <= now; });
}

// ---- playing phones ----

void ReceiverModel::setMuted(const std::string& ip, bool muted)
{
    // Mute and gain live in the mixer's peer. m_active is only a copy, which refreshActive()
    // renews, so changing the copy alone would be undone at the next tick.
    m_receiver->withPeer(ip, [muted](RxPeer& peer) { peer.muted = muted; });
    refreshActive();
}

void ReceiverModel::setGain(const std::string& ip, float gain)
{
    m_receiver->withPeer(ip, [gain](RxPeer& peer) { peer.gain = gain; });
    refreshActive();
}

void ReceiverModel::setRoute(const std::string& ip, const std::string& uid)
{
    // The route changes first and unused buses go last: keepBusesInUse() asks the mixer for its
    // current routes, so calling it earlier would spare the old bus and could drop the new one.
    m_receiver->setRoute(ip, uid);
    buses().ensure(uid, voice());
    keepBusesInUse();
    refreshActive();
}

void ReceiverModel::toggleRecording(const std::string& ip)
{
    const auto phone = std::find_if(m_active.begin(), m_active.end(), [&](const ActivePhone& p) { return p.ip == ip; });
    if (phone != m_active.end() && phone->recording)
        stopRecording(ip);
    else
        startRecording(ip, displayName(ip));
}

void ReceiverModel::startRecording(const std::string& ip, const std::string& name)
{
    // Without a peer the recorder would be dropped at once, leaving an empty file behind. Peers
    // come and go only on this queue, so the answer holds until the recorder is attached.
    if (!m_receiver->hasPeer(ip)) {
        // The list may still show a phone that the mixer no longer has; this brings the two in
        // line.
        refreshActive();
        return;
    }
    // The writer fails on the recorder's queue; the model hears of it on its own.
    auto failed = [&main = m_services.dispatch.main(), weak = weak_from_this(), ip, name](const fs::path& url,
                                                                                       std::error_code error) {
        main.post(weakly(weak, [ip, name, url, error](ReceiverModel& self) {
            self.recordingFailed(ip, name, url, error);
        }));
    };
    if (auto recorder = MacRecorder::create(m_recorderServices, name, std::move(failed))) {
        m_receiver->setRecorder(ip, std::move(recorder));
        refreshActive();
    } else {
        recordingNotice(kRecordingFailed);
    }
}

void ReceiverModel::recordingFailed(const std::string& ip, const std::string& name, const fs::path& url,
                                    std::error_code error)
{
    // The phone may have gone, or its recording been restarted, since the failure.
    bool current = false;
    m_receiver->withPeer(ip, [&](RxPeer& peer) { current = peer.recorder && peer.recorder->url() == url; });
    // A failure of an earlier recording leaves the present recorder running, but the notice below
    // is shown either way, because that file was still cut short.
    if (current) {
        if (auto recorder = m_receiver->setRecorder(ip, nullptr))
            recorder->closeAndWait();
    }
    // An exhausted disk quota is reported as a full disk too. std::errc has no member for EDQUOT,
    // so the condition is built from the errno value in the generic category.
    const bool full = error == std::errc::no_space_on_device || error == std::error_condition(EDQUOT, std::generic_category());
    recordingNotice("Recording of " + name + " stopped: " + (full ? kDiskFull : kCouldNotWrite));
    refreshActive();
    reloadRecordings();
}

void ReceiverModel::recordingNotice(const std::string& text)
{
    notice(text);
    if (m_failureEcho)
        m_failureEcho(text);
}

void ReceiverModel::stopRecording(const std::string& ip)
{
    // The recorder is detached from the mixer before it is closed, and the recordings list is read
    // again only after closeAndWait() returns, so the ended file is listed in its closed state.
    if (auto recorder = m_receiver->setRecorder(ip, nullptr))
        recorder->closeAndWait();
    refreshActive();
    reloadRecordings();
}

void ReceiverModel::toggleRecordAll()
{
    // Starts recordings only when no phone is being recorded. With three phones and one of them
    // recording, the call stops that one instead of starting the other two.
    const bool start = std::none_of(m_active.begin(), m_active.end(), [](const ActivePhone& p) { return p.recording; });
    // A copy, because starting or stopping a recording calls refreshActive(), which may replace
    // m_active during the loop.
    const auto phones = m_active;
    for (const auto& phone : phones) {
        if (start)
            startRecording(phone.ip, phone.name);
        else
            stopRecording(phone.ip);
    }
    if (m_active.empty())
        notice(kNothingToRecord);
}

void ReceiverModel::stopPhone(const std::string& ip, bool tell)
{
    // Removal comes first, since refreshActive() and keepBusesInUse() below both go by what the
    // mixer still holds. A bus that another phone plays on therefore stays.
    m_receiver->remove(ip);
    if (tell)
        sendControl(ControlType::stopSending, ip, kPhonePort);
    // Applies to a phone that ended by itself as well as to one that was told to stop.
    holdOff(ip, Admission::kStopHoldOff);
    refreshActive();
    reloadRecordings();
    keepBusesInUse();
}

void ReceiverModel::stoppedSending(const std::string& ip)
{
    const std::string name = displayName(ip); // before the phone leaves the list
    stopPhone(ip, false);
    notice(name + " stopped sending.");
}

void ReceiverModel::stopAll()
{
    // A copy, because stopPhone() refreshes m_active after each removal.
    const auto phones = m_active;
    for (const auto& phone : phones)
        stopPhone(phone.ip, true);
}

void ReceiverModel::keepBusesInUse()
{
    // Routes are gathered into a set, so two phones on the same output count as one bus.
    const auto routes = m_receiver->routesInUse();
    buses().keepOnly(std::set<std::string>(routes.begin(), routes.end()));
}

void ReceiverModel::startBusesInUse()
{
    const auto routes = m_receiver->routesInUse();
    for (const auto& uid : std::set<std::string>(routes.begin(), routes.end()))
        buses().ensure(uid, voice());
}

void ReceiverModel::soundServerChanged(bool reachable)
{
    // Repeated reports of the same state do nothing, so one loss gives one notice. The state
    // starts as reachable, so a first report that the server runs changes nothing either.
    if (reachable == m_soundServerReachable)
        return;
    m_soundServerReachable = reachable;
    if (reachable) {
        refreshOutputs();
        // Their outputs failed with the server; each start now opens a new stream.
        startBusesInUse();
    } else {
        notice(SharedNotices::soundServerOff);
    }
    changed();
}

void ReceiverModel::watch()
{
    // From start() on: a model that was never started keeps no timer.
    if (!m_timer && m_started)
        m_timer = m_services.dispatch.main().startTimer(100ms, 100ms, 10ms,
                                                        weakly(weak_from_this(), [](ReceiverModel& self) { self.tick(); }));
}

// Ends silent phones before refreshing the list, so the levels and talkers below are computed from
// those that remain. The timer is dropped at the end when nothing plays or waits; accept() and a
// newly listed request start it again through watch().
void ReceiverModel::tick()
{
    const WallTime now = m_services.clock.now();
    for (const auto& row : m_receiver->snapshot()) {
        if (std::chrono::duration<double>(now - row.heard) > kSilenceLimit)
            stoppedSending(row.ip);
    }
    refreshActive();

    float level = 0;
    std::vector<std::string> talkers;
    for (const auto& phone : m_active) {
        level = std::max(level, phone.level);
        // A muted phone still raises the overall level but is not named as a talker.
        if (phone.level > ActivePhone::kTalkingLevel && !phone.muted)
            talkers.push_back(phone.name);
    }
    // The count before expiry tells below whether a request was dropped. Expired requests get
    // neither an answer nor a hold-off, so the phone may ask again at once.
    const size_t pending = m_incoming.size();
    std::erase_if(m_incoming, [now](const IncomingRequest& request) {
        return std::chrono::duration<double>(now - request.since) > kRequestLifetime;
    });
    if (level != m_level || talkers != m_talkers) {
        m_level = level;
        m_talkers = std::move(talkers);
        m_levelChanges.announce();
    }
    if (pending != m_incoming.size())
        changed();
    // Nothing plays here and nobody waits: no need to wake ten times a second for it.
    if (m_active.empty() && m_incoming.empty())
        m_timer.reset();
}

// Rebuilds the list from the mixer's snapshot and announces as little as possible: nothing when
// the lists are equal, levelChanges() when only levels moved, and the model's own change
// otherwise.
void ReceiverModel::refreshActive()
{
    std::vector<ActivePhone> active;
    for (const auto& row : m_receiver->snapshot())
        active.push_back(ActivePhone { row.ip, row.name, row.level, row.muted, row.gain, row.route, row.recording,
                                       row.since, isHealthy(row) });
    if (active == m_active)
        return;
    // Each new entry is taken by value and given the old level before the comparison, so any
    // remaining difference lies elsewhere. A level going from 0.2 to 0.5 alone counts as levels
    // only; with a changed gain it does not. Lists of different length are never equal here.
    const bool levelsOnly = std::equal(active.begin(), active.end(), m_active.begin(), m_active.end(),
                                       [](ActivePhone now, const ActivePhone& before) {
                                           now.level = before.level;
                                           return now == before;
                                       });
    m_active = std::move(active);
    if (levelsOnly)
        m_levelChanges.announce();
    else
        changed();
}

void ReceiverModel::applyOutput()
{
    // Choosing an output moves every playing phone to it, including those given a route of their
    // own through setRoute().
    for (const auto& phone : m_active)
        m_receiver->setRoute(phone.ip, outputUID());
    // With nobody playing no bus is started; accept() starts it when a phone arrives.
    if (!m_active.empty())
        buses().ensure(outputUID(), voice());
    keepBusesInUse();
    refreshActive();
    changed();
}

void ReceiverModel::refreshOutputs()
{
    m_outputs = OutputDevice::list(m_services.audioDevices).value_or(std::vector<OutputDevice>());
    // A list that cannot be read (the sound server is away) or holds nothing (one just back
    // lists its devices a moment later) says nothing of the chosen device: the choice stays.
    const bool found = std::any_of(m_outputs.begin(), m_outputs.end(),
                                   [this](const OutputDevice& device) { return device.uid == outputUID(); });
    // Goes through the setter so that the fallback is stored and applyOutput() moves the phones
    // already playing.
    if (!m_outputs.empty() && !outputUID().empty() && !found)
        setOutputUID("");
    changed();
}

void ReceiverModel::applyMonitor(bool on)
{
    if (on) {
        // The callback captures the mixer and the route but not the model, so delivering samples
        // touches none of the model's state and does not depend on its lifetime.
        m_monitorMic->setOnSamples([receiver = m_receiver, route = outputUID()](std::vector<float> samples) {
            receiver->pushLocal(samples, route);
        });
        if (m_monitorMic->start()) {
            buses().ensure(outputUID(), voice());
        } else {
            // A microphone that does not start is undone through the off branch, which does not
            // recurse further. The flag is cleared first, so the views see the monitor as off when
            // the change is announced.
            m_monitor = false;
            applyMonitor(false);
            notice(SharedNotices::microphone);
            changed();
        }
        return;
    }
    m_monitorMic->stop();
    // The desktop's own voice is a mixer peer under its own key. It has to go before
    // keepBusesInUse() asks which routes remain.
    m_receiver->remove(MacReceiver::kLocalKey);
    keepBusesInUse();
}

// ---- advertisement ----

void ReceiverModel::startAdvertising(uint16_t port)
{
    // Asking for the buses here creates the bus manager at start-up, so device changes are
    // followed even before the first phone plays.
    buses().setOnDeviceChange(weakly(weak_from_this(), [](ReceiverModel& self) { self.refreshOutputs(); }));
    m_advertiser->advertise(port);
}

// Reads m_active, so the answer is as recent as the last refreshActive(). The advertiser calls
// this through the function given to it in the constructor.
std::vector<std::string> ReceiverModel::playingIps() const
{
    std::vector<std::string> ips;
    for (const auto& phone : m_active)
        ips.push_back(phone.ip);
    return ips;
}

} // namespace quillon
