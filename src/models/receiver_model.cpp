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
#include "wire/battery_report.h"
#include "wire/play_request.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <set>

namespace quillon {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double kRefusalHoldOff = 20;
constexpr double kStopHoldOff = 8;
constexpr double kSilenceLimit = 15;
constexpr double kRequestLifetime = 60;
constexpr float kGateOff = -100;

constexpr const char* kRecordingFailed = "Could not create the recording file.";
// How "Recording of NAME stopped: …" ends.
constexpr const char* kDiskFull = "the disk is full.";
constexpr const char* kCouldNotWrite = "could not write the file.";
constexpr const char* kNothingToRecord = "Nothing to record yet. Record starts when a phone plays here.";

int mixerDelay(int64_t ms)
{
    return static_cast<int>(SettingsKeys::rxDelay.clamped(ms));
}

// The voice as the three voice keys store it.
VoiceSettings storedVoice(const SettingsStore& settings)
{
    VoiceSettings voice;
    if (auto look = VoiceLook::fromRawValue(SettingsKeys::rxLook.read(settings)))
        voice.look = *look;
    voice.eq = SettingsKeys::rxEq.read(settings);
    voice.gainDb = static_cast<float>(SettingsKeys::rxGain.read(settings));
    return voice;
}

void saveVoice(SettingsStore& settings, const VoiceSettings& voice)
{
    SettingsKeys::rxLook.write(settings, std::string(voice.look.rawValue()));
    SettingsKeys::rxEq.write(settings, voice.eq);
    SettingsKeys::rxGain.write(settings, voice.gainDb);
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isHealthy(const MacReceiver::Info& row)
{
    return row.underruns < 3 || 20 * static_cast<int64_t>(row.underruns) < row.packets;
}

WallTime wallTime(fs::file_time_type time)
{
    const auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration<double>(system.time_since_epoch()).count();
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
    , m_outputUID(SettingsKeys::rxOutput.read(services.settings))
    , m_dnd(SettingsKeys::rxDnd.read(services.settings))
    , m_notify(SettingsKeys::rxNotify.read(services.settings))
    , m_recordAll(SettingsKeys::rxRecordAll.read(services.settings))
    , m_delayMs(SettingsKeys::rxDelay.read(services.settings))
    , m_gateOn(SettingsKeys::rxGateOn.read(services.settings))
    , m_gateDb(SettingsKeys::rxGateDb.read(services.settings))
    , m_voice(storedVoice(services.settings))
    , m_trusted(SettingsKeys::rxTrusted.read(services.settings))
    , m_blocked(SettingsKeys::rxBlocked.read(services.settings))
    , m_self(std::make_shared<ReceiverModel*>(this))
{
    m_receiver->setDelayMs(mixerDelay(m_delayMs));
    applyGate();
}

ReceiverModel::~ReceiverModel() = default;

BusManager& ReceiverModel::buses()
{
    if (!m_buses)
        m_buses = std::make_unique<BusManager>(*m_receiver, m_services.makeOutput, m_services.audioDevices,
                                               m_services.dispatch, m_services.settings);
    return *m_buses;
}

void ReceiverModel::start(uint16_t port)
{
    refreshOutputs();
    reloadRecordings();
    startAdvertising(port);
    m_infoTimer = m_services.dispatch.main().startTimer(12s, 12s, 100ms, weakly([](ReceiverModel& self) { self.sendHostInfo(); }));
    watch();
    if (m_notify)
        m_services.notifier.requestPermission();
}

// ---- settings ----
// Each setter stores first, then applies: its observers find the new value stored.

// Each setter takes the value in (its effect) and stores it; reloadSettings takes in what was
// edited by hand the same way, without storing.

void ReceiverModel::reloadSettings()
{
    using namespace SettingsKeys;
    const SettingsStore& settings = m_services.settings;
    if (auto uid = rxOutput.changedFrom(settings, m_outputUID))
        takeOutputUID(std::move(*uid));
    if (auto on = rxDnd.changedFrom(settings, m_dnd))
        takeDnd(*on);
    if (auto on = rxNotify.changedFrom(settings, m_notify))
        takeNotify(*on);
    if (auto on = rxRecordAll.changedFrom(settings, m_recordAll))
        takeRecordAll(*on);
    if (auto ms = rxDelay.changedFrom(settings, m_delayMs))
        takeDelayMs(*ms);
    if (auto on = rxGateOn.changedFrom(settings, m_gateOn))
        takeGateOn(*on);
    if (auto db = rxGateDb.changedFrom(settings, m_gateDb))
        takeGateDb(*db);
    if (const VoiceSettings voice = storedVoice(settings); voice != m_voice)
        takeVoice(voice);
    if (auto names = rxTrusted.changedFrom(settings, m_trusted))
        takeNames(m_trusted, std::move(*names));
    if (auto names = rxBlocked.changedFrom(settings, m_blocked))
        takeNames(m_blocked, std::move(*names));
}

void ReceiverModel::setOutputUID(const std::string& uid)
{
    SettingsKeys::rxOutput.write(m_services.settings, uid);
    takeOutputUID(uid);
}

void ReceiverModel::takeOutputUID(std::string uid)
{
    m_outputUID = std::move(uid);
    applyOutput();
}

void ReceiverModel::setDnd(bool on)
{
    SettingsKeys::rxDnd.write(m_services.settings, on);
    takeDnd(on);
}

void ReceiverModel::takeDnd(bool on)
{
    m_dnd = on;
    if (on)
        declineAllPending();
    changed();
}

void ReceiverModel::setNotify(bool on)
{
    SettingsKeys::rxNotify.write(m_services.settings, on);
    takeNotify(on);
}

void ReceiverModel::takeNotify(bool on)
{
    m_notify = on;
    if (on)
        m_services.notifier.requestPermission();
    changed();
}

void ReceiverModel::setRecordAll(bool on)
{
    SettingsKeys::rxRecordAll.write(m_services.settings, on);
    takeRecordAll(on);
}

void ReceiverModel::takeRecordAll(bool on)
{
    m_recordAll = on; // read at each admission
    changed();
}

void ReceiverModel::setDelayMs(int64_t ms)
{
    SettingsKeys::rxDelay.write(m_services.settings, ms);
    takeDelayMs(ms);
}

void ReceiverModel::takeDelayMs(int64_t ms)
{
    m_delayMs = ms;
    m_receiver->setDelayMs(mixerDelay(ms));
    changed();
}

void ReceiverModel::setGateOn(bool on)
{
    SettingsKeys::rxGateOn.write(m_services.settings, on);
    takeGateOn(on);
}

void ReceiverModel::takeGateOn(bool on)
{
    m_gateOn = on;
    applyGate();
    changed();
}

void ReceiverModel::setGateDb(double db)
{
    SettingsKeys::rxGateDb.write(m_services.settings, db);
    takeGateDb(db);
}

void ReceiverModel::takeGateDb(double db)
{
    m_gateDb = db;
    applyGate();
    changed();
}

void ReceiverModel::applyGate()
{
    m_receiver->setGateDb(m_gateOn ? static_cast<float>(m_gateDb) : kGateOff);
}

void ReceiverModel::applyVoice(const VoiceSettings& voice)
{
    takeVoice(voice);
    saveVoice(m_services.settings, voice);
}

void ReceiverModel::takeVoice(const VoiceSettings& voice)
{
    m_voice = voice;
    buses().applyAll(m_voice);
    changed();
}

void ReceiverModel::setReceiveMuted(bool muted)
{
    m_receiveMuted = muted;
    m_receiver->setGlobalMuted(muted);
    changed();
}

void ReceiverModel::setMonitor(bool on)
{
    m_monitor = on;
    applyMonitor(on);
    changed();
}

void ReceiverModel::takeNames(std::vector<std::string>& list, std::vector<std::string> names)
{
    list = std::move(names);
    changed();
}

void ReceiverModel::saveNames(const SettingKey<std::vector<std::string>>& key, std::vector<std::string>& list,
                              std::vector<std::string> names)
{
    takeNames(list, std::move(names));
    key.write(m_services.settings, list);
}

void ReceiverModel::setTrustedList(std::vector<std::string> names)
{
    saveNames(SettingsKeys::rxTrusted, m_trusted, std::move(names));
}

void ReceiverModel::setBlockedList(std::vector<std::string> names)
{
    saveNames(SettingsKeys::rxBlocked, m_blocked, std::move(names));
}

void ReceiverModel::setTrusted(const std::string& name, bool on)
{
    std::vector<std::string> names = m_trusted;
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
    std::vector<std::string> names = m_blocked;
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
    if (m_receiver->hasPeer(ip)) {
        if (isExplicit)
            sendControl(ControlType::accept, ip, port);
        return;
    }

    std::string resolved = name;
    if (resolved.empty())
        resolved = discoveredLabel(ip);
    if (resolved.empty())
        resolved = "Another phone";

    if (contains(m_blocked, resolved) || m_dnd) {
        // Audio that goes on arriving renews the hold-off without another answer.
        if (isExplicit || !isHeldOff(ip))
            sendControl(ControlType::decline, ip, port);
        holdOff(ip, kRefusalHoldOff);
        return;
    }
    if (!isExplicit && isHeldOff(ip))
        return;

    const WallTime now = m_services.clock.now();
    if (contains(m_trusted, resolved)) {
        accept(IncomingRequest { ip, port, resolved, kind, now }, false);
        return;
    }

    const auto pending = std::find_if(m_incoming.begin(), m_incoming.end(),
                                      [&](const IncomingRequest& request) { return request.ip == ip; });
    if (pending != m_incoming.end()) {
        if (!isExplicit)
            return;
        *pending = IncomingRequest { ip, port, resolved, kind.empty() ? pending->kind : kind, pending->since };
        changed();
        return;
    }

    // A full list leaves the newcomer unanswered, as if the user had not decided yet: it asks
    // again, and is listed once a place is free. This keeps a crowd of senders off the screen.
    if (m_incoming.size() >= kMaxPending)
        return;
    m_incoming.push_back(IncomingRequest { ip, port, resolved, kind, now });
    watch();
    postNotification(resolved + " wants to play on this desktop", "Open Quillon to allow or deny.");
    m_services.appState.requestAttention();
    changed();
}

void ReceiverModel::accept(IncomingRequest request, bool always)
{
    removePending(request.ip);
    if (always)
        setTrusted(request.name, true);
    m_receiver->accept(request.ip, request.name, m_outputUID);
    watch();
    buses().ensure(m_outputUID, m_voice);
    sendControl(ControlType::accept, request.ip, request.port);
    sendHostInfo(std::vector<std::string> { request.ip });
    notice(request.name + " is playing on this desktop.");
    // After the notice above, so that a recording that cannot start is the one left showing.
    if (m_recordAll)
        startRecording(request.ip, request.name);
    postNotification(request.name + " is playing on this desktop", request.kind == "music" ? "Music" : "Voice");
    refreshActive();
    changed();
}

void ReceiverModel::decline(IncomingRequest request, bool block)
{
    removePending(request.ip);
    holdOff(request.ip, kRefusalHoldOff);
    if (block && !contains(m_blocked, request.name)) {
        std::vector<std::string> names = m_blocked;
        names.push_back(request.name);
        setBlockedList(std::move(names));
    }
    sendControl(ControlType::decline, request.ip, request.port);
    changed();
}

void ReceiverModel::declineAllPending()
{
    const auto pending = m_incoming;
    for (const auto& request : pending)
        decline(request, false);
}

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
    if (port != ControlSender::kPhonePort)
        m_sender.sendToPhone(type, "", ip, ControlSender::kPhonePort, 2);
}

void ReceiverModel::postNotification(const std::string& title, const std::string& body)
{
    if (m_notify && !m_services.appState.isActive())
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

void ReceiverModel::holdOff(const std::string& ip, double seconds)
{
    const WallTime now = m_services.clock.now();
    m_declinedUntil[ip] = now + seconds;
    // An ended hold-off counts as none.
    m_holdOffSweep.afterInsert(m_declinedUntil, [now](const auto& entry) { return entry.second <= now; });
}

// ---- playing phones ----

void ReceiverModel::setMuted(const std::string& ip, bool muted)
{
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
    m_receiver->withPeer(ip, [&uid](RxPeer& peer) { peer.route = uid; });
    buses().ensure(uid, m_voice);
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
        refreshActive();
        return;
    }
    // The writer fails on the recorder's queue; the model hears of it on its own.
    auto failed = [&main = m_services.dispatch.main(), weak = Weak(m_self), ip, name](const fs::path& url,
                                                                                   std::error_code error) {
        main.post([weak, ip, name, url, error] {
            if (auto self = weak.lock())
                (**self).recordingFailed(ip, name, url, error);
        });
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
    if (current) {
        if (auto recorder = m_receiver->setRecorder(ip, nullptr))
            recorder->closeAndWait();
    }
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
    if (auto recorder = m_receiver->setRecorder(ip, nullptr))
        recorder->closeAndWait();
    refreshActive();
    reloadRecordings();
}

void ReceiverModel::toggleRecordAll()
{
    const bool start = std::none_of(m_active.begin(), m_active.end(), [](const ActivePhone& p) { return p.recording; });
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
    m_receiver->remove(ip);
    if (tell)
        sendControl(ControlType::stopSending, ip, ControlSender::kPhonePort);
    holdOff(ip, kStopHoldOff);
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
    const auto phones = m_active;
    for (const auto& phone : phones)
        stopPhone(phone.ip, true);
}

void ReceiverModel::keepBusesInUse()
{
    const auto routes = m_receiver->routesInUse();
    buses().keepOnly(std::set<std::string>(routes.begin(), routes.end()));
}

void ReceiverModel::watch()
{
    // From start() on: a model that was never started keeps no timer.
    if (!m_timer && m_infoTimer)
        m_timer = m_services.dispatch.main().startTimer(100ms, 100ms, 10ms, weakly([](ReceiverModel& self) { self.tick(); }));
}

void ReceiverModel::tick()
{
    const WallTime now = m_services.clock.now();
    for (const auto& row : m_receiver->snapshot()) {
        if (now - row.heard > kSilenceLimit)
            stoppedSending(row.ip);
    }
    refreshActive();

    float level = 0;
    std::vector<std::string> talkers;
    for (const auto& phone : m_active) {
        level = std::max(level, phone.level);
        if (phone.level > ActivePhone::kTalkingLevel && !phone.muted)
            talkers.push_back(phone.name);
    }
    const size_t pending = m_incoming.size();
    std::erase_if(m_incoming, [now](const IncomingRequest& request) { return now - request.since > kRequestLifetime; });
    if (level != m_level || talkers != m_talkers || pending != m_incoming.size()) {
        m_level = level;
        m_talkers = std::move(talkers);
        changed();
    }
    // Nothing plays here and nobody waits: no need to wake ten times a second for it.
    if (m_active.empty() && m_incoming.empty())
        m_timer.reset();
}

void ReceiverModel::refreshActive()
{
    std::vector<ActivePhone> active;
    for (const auto& row : m_receiver->snapshot())
        active.push_back(ActivePhone { row.ip, row.name, row.level, row.muted, row.gain, row.route, row.recording,
                                       row.since, isHealthy(row) });
    if (active == m_active)
        return;
    m_active = std::move(active);
    changed();
}

void ReceiverModel::applyOutput()
{
    for (const auto& phone : m_active)
        m_receiver->withPeer(phone.ip, [this](RxPeer& peer) { peer.route = m_outputUID; });
    if (!m_active.empty())
        buses().ensure(m_outputUID, m_voice);
    keepBusesInUse();
    refreshActive();
    changed();
}

void ReceiverModel::refreshOutputs()
{
    m_outputs = OutputDevice::all(m_services.audioDevices);
    const bool listed = std::any_of(m_outputs.begin(), m_outputs.end(),
                                    [this](const OutputDevice& device) { return device.uid == m_outputUID; });
    if (!m_outputUID.empty() && !listed)
        setOutputUID("");
    changed();
}

void ReceiverModel::applyMonitor(bool on)
{
    if (on) {
        m_monitorMic->setOnSamples([receiver = m_receiver, route = m_outputUID](std::vector<float> samples) {
            receiver->pushLocal(samples, route);
        });
        if (m_monitorMic->start()) {
            buses().ensure(m_outputUID, m_voice);
        } else {
            m_monitor = false;
            applyMonitor(false);
            notice(SharedNotices::microphone);
            changed();
        }
        return;
    }
    m_monitorMic->stop();
    m_receiver->remove(MacReceiver::kLocalKey);
    keepBusesInUse();
}

// ---- advertisement and host information ----

std::string ReceiverModel::serviceName(WallTime now)
{
    const auto milliseconds = static_cast<int64_t>(now * 1000);
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%llX", static_cast<unsigned long long>(milliseconds % 65535));
    return std::string("Tessaline-Mac-") + suffix;
}

void ReceiverModel::startAdvertising(uint16_t port)
{
    m_service.reset();
    buses().setOnDeviceChange(weakly([](ReceiverModel& self) { self.refreshOutputs(); }));

    m_ownServiceName = serviceName(m_services.clock.now());
    m_phones.setOwnServiceName(m_ownServiceName);

    const std::string name = m_services.hostInfo.computerName();
    DnsSdService service { m_ownServiceName, MacDiscovery::kServiceType, MacDiscovery::kDomain, port,
                           { { "version", "1.0" }, { "device", name }, { "name", name },
                             { "role", "UnifiedRouter" }, { "platform", "mac" } } };
    DnsSd::PublishHandlers handlers;
    handlers.published = [weak = Weak(m_self)](const std::string& finalName) {
        auto self = weak.lock();
        if (!self)
            return;
        ReceiverModel& model = **self;
        model.m_advertising = true;
        // The daemon renames the service on a collision; the browser must skip the new name.
        if (finalName != model.m_ownServiceName) {
            model.m_ownServiceName = finalName;
            model.m_phones.setOwnServiceName(finalName);
        }
        model.changed();
    };
    handlers.failed = weakly([](ReceiverModel& self) {
        self.m_advertising = false;
        self.changed();
    });
    m_service = m_services.dnsSd.publish(service, std::move(handlers));
    m_serviceWatch = m_services.dnsSd.watch([weak = Weak(m_self)](bool reachable) {
        if (auto self = weak.lock()) {
            (*self)->m_serviceReachable = reachable;
            (*self)->changed();
        }
    });
}

ReceiverModel::BatteryStatus ReceiverModel::batteryStatus() const
{
    const auto sources = m_services.powerSource.sources();
    if (!sources)
        return {};
    for (const auto& source : *sources) {
        if (!source.currentCapacity || !source.maxCapacity || *source.maxCapacity < 1)
            continue;
        const bool charging = source.isCharging ? *source.isCharging : source.powerSourceState == "AC Power";
        return { *source.currentCapacity * 100 / *source.maxCapacity, charging };
    }
    return {};
}

void ReceiverModel::sendHostInfo(const std::optional<std::vector<std::string>>& targets)
{
    const BatteryStatus battery = batteryStatus();
    const std::string text = BatteryReport::hostInformation(battery.percent, battery.charging, m_services.hostInfo.computerName());
    std::set<std::string> hosts;
    if (targets) {
        hosts.insert(targets->begin(), targets->end());
    } else {
        for (const auto& device : m_phones.discoveredPhones())
            hosts.insert(device.host);
        for (const auto& phone : m_active)
            hosts.insert(phone.ip);
    }
    for (const auto& host : hosts)
        m_sender.sendToPhone(ControlType::hostInfo, text, host, ControlSender::kPhonePort, 1);
}

// ---- recordings ----

fs::path ReceiverModel::recordingsFolder() const
{
    return MacRecorder::folder(m_services.folders);
}

void ReceiverModel::reloadRecordings()
{
    const WallTime listed = m_services.clock.now();
    std::vector<RecordingItem> items;
    std::error_code error;
    for (fs::directory_iterator it(recordingsFolder(), error), end; !error && it != end;
         it.increment(error)) {
        const fs::path& path = it->path();
        if (path.extension() != ".m4a")
            continue;
        // std::filesystem knows no birth time; a recording's last write is when it was closed.
        std::error_code noDate;
        std::error_code noSize;
        const auto written = it->last_write_time(noDate);
        const auto size = it->file_size(noSize);
        items.push_back(RecordingItem { path, noDate ? listed : wallTime(written), noSize ? 0 : static_cast<int64_t>(size),
                                        m_services.audioFileInfo.seconds(path).value_or(0) });
    }
    if (error)
        items.clear();
    std::stable_sort(items.begin(), items.end(), [](const RecordingItem& a, const RecordingItem& b) { return a.date > b.date; });
    m_recordings = std::move(items);
    changed();
}

void ReceiverModel::togglePlayback(const RecordingItem& item)
{
    if (m_playing == item.url) {
        if (m_player)
            m_player->stop();
        m_playing.reset();
        changed();
        return;
    }
    m_player = m_services.makePlayer(item.url); // the one it replaces stops as it goes
    // The player's end clears the mark at once; the check stays for a player replaced or stopped
    // behind the model's back.
    auto ended = [&main = m_services.dispatch.main(),
                  task = weakly([url = item.url](ReceiverModel& self) { self.watchPlayback(url); })] { main.post(task); };
    if (m_player && m_player->start(std::move(ended))) {
        m_playing = item.url;
        changed();
        watchPlayback(item.url);
    }
}

void ReceiverModel::watchPlayback(const fs::path& url)
{
    if (m_playing != url)
        return;
    if (m_player && m_player->isPlaying()) {
        m_services.dispatch.main().postAfter(300ms, weakly([url](ReceiverModel& self) { self.watchPlayback(url); }));
        return;
    }
    m_playing.reset();
    changed();
}

void ReceiverModel::deleteRecording(const RecordingItem& item)
{
    if (m_playing == item.url) {
        if (m_player)
            m_player->stop();
        m_playing.reset();
    }
    // The item comes from a view: only a listed ".m4a" file straight inside the folder goes (a
    // link there goes itself, never what it points to).
    const fs::path url = item.url.lexically_normal();
    if (url.extension() == ".m4a" && url.parent_path() == recordingsFolder().lexically_normal()) {
        std::error_code ignored;
        fs::remove(url, ignored);
    }
    reloadRecordings();
}

} // namespace quillon
