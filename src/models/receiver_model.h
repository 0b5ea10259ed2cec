#pragma once

#include "audio/mac_recorder.h"
#include "audio/output_device.h"
#include "audio/voice_settings.h"
#include "models/active_phone.h"
#include "models/admission.h"
#include "models/bound_setting.h"
#include "models/control_sender.h"
#include "models/host_advertiser.h"
#include "models/incoming_request.h"
#include "models/model_services.h"
#include "models/notice_sink.h"
#include "models/phone_browser.h"
#include "models/recordings.h"
#include "models/settings_table.h"
#include "platform/announcer.h"
#include "platform/doubling_sweep.h"
#include "platform/observable.h"
#include "wire/control_type.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillon {

class AskGate;
class BusManager;
class MacReceiver;
class MicCapture;
class RepeatingTimer;

// The desktop as a speaker for phones: admits the phones that want to play here, keeps the list
// of those playing, records them, and drives the receive mixer and the output buses. The
// advertisement and the host information (HostAdvertiser) and the recordings list (Recordings)
// are its parts.
// Confined to the main queue; the network queue only reaches the mixer and the gate, which the
// packet handler holds, and answers delay queries with the mixer's delay. Owned through
// std::shared_ptr: callbacks and delayed work hold it weakly.
//
// Names and kinds come from the network and are shown and notified as plain text.
class ReceiverModel final : public Observable, public std::enable_shared_from_this<ReceiverModel> {
public:
    static constexpr size_t kMaxPending = Admission::kMaxPending;

    // The partners are not owned and outlive the model (in the app the main model is all three).
    ReceiverModel(const ModelServices& services, ControlSender& sender, NoticeSink& notices, PhoneBrowser& phones);
    ~ReceiverModel() override;
    ReceiverModel(const ReceiverModel&) = delete;
    ReceiverModel& operator=(const ReceiverModel&) = delete;

    // Once, with the port the endpoint really bound (0 without a socket): lists outputs and
    // recordings, advertises the desktop, starts the 0.1 s tick and the 12 s host information.
    void start(uint16_t port);

    // The mixer and the gate; the packet handler holds both.
    const std::shared_ptr<MacReceiver>& receiver() const { return m_receiver; }
    const std::shared_ptr<AskGate>& gate() const { return m_gate; }
    // The output buses, made on first use.
    BusManager& buses();

    // Published state.
    const std::vector<IncomingRequest>& incoming() const { return m_incoming; }
    const std::vector<ActivePhone>& active() const { return m_active; }
    const std::vector<OutputDevice>& outputs() const { return m_outputs; }
    float level() const { return m_level; }
    const std::vector<std::string>& talkers() const { return m_talkers; }
    // Announces changes of level(), talkers() and the phones' levels in active(), ten times a
    // second while phones play, which the model's own change does not: only the views that show
    // levels wake up for them.
    const Observable& levelChanges() const { return m_levelChanges; }
    const std::vector<RecordingItem>& recordings() const { return m_recordings->items(); }
    const std::optional<std::filesystem::path>& playing() const { return m_recordings->playing(); }
    bool advertising() const { return m_advertiser->advertising(); }
    bool serviceReachable() const { return m_advertiser->serviceReachable(); }
    const std::string& ownServiceName() const { return m_advertiser->ownServiceName(); }
    const HostAdvertiser& advertiser() const { return *m_advertiser; }
    // The desktop's name as phones know it: the one advertised and sent in host information.
    std::string hostName() const { return m_services.hostInfo.computerName(); }
    bool receiveMuted() const { return m_receiveMuted; }
    bool monitor() const { return m_monitor; }
    // Whether the sound server runs, as last reported from start() on: without it phones are
    // admitted but not heard, and the desktop's sound cannot be captured.
    bool soundServerReachable() const { return m_soundServerReachable; }

    // Stored settings (models/settings_keys.h). Each setter stores and applies.
    const std::string& outputUID() const { return m_outputUID.value(); }
    void setOutputUID(const std::string& uid) { m_outputUID.set(uid); }
    bool dnd() const { return m_dnd.value(); }
    void setDnd(bool on) { m_dnd.set(on); }
    bool notify() const { return m_notify.value(); }
    void setNotify(bool on) { m_notify.set(on); }
    bool recordAll() const { return m_recordAll.value(); }
    void setRecordAll(bool on) { m_recordAll.set(on); }
    // Read within 10...400 (the file keeps what was written); a value set out of it is stored as
    // set and the mixer gets it within the range.
    int64_t delayMs() const { return m_delayMs.value(); }
    void setDelayMs(int64_t ms) { m_delayMs.set(ms); }
    bool gateOn() const { return m_gateOn.value(); }
    void setGateOn(bool on) { m_gateOn.set(on); }
    double gateDb() const { return m_gateDb.value(); }
    void setGateDb(double db) { m_gateDb.set(db); }
    const VoiceSettings& voice() const { return m_voice.value(); }
    void applyVoice(const VoiceSettings& voice) { m_voice.set(voice); } // to every bus
    const std::vector<std::string>& trusted() const { return m_trusted.value(); }
    void setTrustedList(std::vector<std::string> names) { m_trusted.set(std::move(names)); }
    const std::vector<std::string>& blocked() const { return m_blocked.value(); }
    void setBlockedList(std::vector<std::string> names) { m_blocked.set(std::move(names)); }
    void setTrusted(const std::string& name, bool on);
    void removeBlocked(const std::string& name);
    // Takes in what was edited in the settings file by hand, as the setters would, without
    // storing anything.
    void reloadSettings() { m_settingsTable.reload(); }

    // Not stored.
    void setReceiveMuted(bool muted);
    void setMonitor(bool on); // sets `monitor` and runs applyMonitor
    // Lists the output devices again; a chosen device that is gone falls back to the system output.
    void refreshOutputs();

    // Admission (play requests and stops of phones playing here), decided by Admission::decide.
    // accept and decline take their request by value: the cards pass entries of `incoming`,
    // which both change.
    void handleControl(ControlType type, const std::string& text, const std::string& ip, uint16_t port);
    void handleRequest(const std::string& ip, uint16_t port, const std::string& name, const std::string& kind,
                       bool isExplicit);
    void accept(IncomingRequest request, bool always);
    void decline(IncomingRequest request, bool block);
    std::string displayName(const std::string& ip) const;

    // Playing phones.
    void setMuted(const std::string& ip, bool muted);
    void setGain(const std::string& ip, float gain);
    void setRoute(const std::string& ip, const std::string& uid);
    void toggleRecording(const std::string& ip);
    void toggleRecordAll();
    void stopPhone(const std::string& ip, bool tell);
    void stopAll();
    // Runs the tick while phones play here or requests wait.
    void watch();
    void tick();
    void refreshActive();

    // Advertises the desktop at `port` and follows the output devices.
    void startAdvertising(uint16_t port);

    // Recordings.
    // Where a recording's failure goes besides the notice line, for a program without a window
    // (the headless one writes it to stderr). Called on the main queue.
    void setFailureEcho(std::function<void(const std::string& text)> echo) { m_failureEcho = std::move(echo); }
    std::filesystem::path recordingsFolder() const { return m_recordings->folder(); }
    void reloadRecordings() { m_recordings->reload(); }
    void togglePlayback(const RecordingItem& item) { m_recordings->togglePlayback(item); }
    void deleteRecording(const RecordingItem& item) { m_recordings->remove(item); }

private:
    void applyOutput();
    void applyGate();
    void gateChanged();
    void applyMonitor(bool on);

    void declineAllPending();
    // An empty control datagram, now and after 0.3 s, to the port and, when that differs, to the phones' port.
    void sendControl(ControlType type, const std::string& ip, uint16_t port);
    // Only while notifications are on and the application is in the background.
    void postNotification(const std::string& title, const std::string& body);
    void removePending(const std::string& ip);
    // The hold-off of `ip` ends later than now.
    bool isHeldOff(const std::string& ip) const;
    void holdOff(const std::string& ip, std::chrono::seconds span);
    std::string discoveredLabel(const std::string& ip) const;
    void startRecording(const std::string& ip, const std::string& name);
    void stopRecording(const std::string& ip);
    // The recorder writing `url` for `ip` could not write: it goes, and the user is told.
    void recordingFailed(const std::string& ip, const std::string& name, const std::filesystem::path& url,
                         std::error_code error);
    // A notice of a recording gone wrong, echoed where setFailureEcho says.
    void recordingNotice(const std::string& text);
    // A phone that ended on its own (its "$" or its silence): not told, but shown.
    void stoppedSending(const std::string& ip);
    void keepBusesInUse();
    // Starts every bus some phone plays on that is not running (the others keep playing).
    void startBusesInUse();
    // The server went (the user is told) or came back (devices listed and buses in use started
    // again).
    void soundServerChanged(bool reachable);
    std::vector<std::string> playingIps() const;
    void notice(const std::string& text);

    ControlSender& m_sender;  // not owned
    NoticeSink& m_notices;    // not owned
    PhoneBrowser& m_phones;   // not owned
    const ModelServices m_services;
    const MacRecorder::Services m_recorderServices;
    const std::shared_ptr<MacReceiver> m_receiver; // the packet handler holds it too
    const std::shared_ptr<AskGate> m_gate;         // the packet handler holds it too
    std::unique_ptr<BusManager> m_buses;
    std::unique_ptr<RepeatingTimer> m_timer; // the tick, only while phones play or requests wait
    bool m_started = false;
    // Hold-off end per address. Entries that ended are swept out as new ones arrive.
    std::map<std::string, WallTime> m_declinedUntil;
    DoublingSweep m_holdOffSweep;
    std::unique_ptr<MicCapture> m_monitorMic;
    std::function<void(const std::string&)> m_failureEcho;

    std::vector<IncomingRequest> m_incoming;
    std::vector<ActivePhone> m_active;
    std::vector<OutputDevice> m_outputs;
    float m_level = 0;
    std::vector<std::string> m_talkers;
    Announcer m_levelChanges;
    bool m_receiveMuted = false;
    bool m_monitor = false;
    bool m_soundServerReachable = true;
    AudioDevices::Token m_soundServerWatch;
    AudioDevices::Token m_devicesWatch;
    const std::shared_ptr<Recordings> m_recordings;
    const std::shared_ptr<HostAdvertiser> m_advertiser;
    // The stored settings, each bound to its effect; reloaded in this order.
    SettingsTable m_settingsTable;
    BoundSetting<std::string> m_outputUID;
    BoundSetting<bool> m_dnd;
    BoundSetting<bool> m_notify;
    BoundSetting<bool> m_recordAll; // read at each admission
    BoundSetting<int64_t> m_delayMs;
    BoundSetting<bool> m_gateOn;
    BoundSetting<double> m_gateDb;
    BoundSetting<VoiceSettings> m_voice;
    BoundSetting<std::vector<std::string>> m_trusted;
    BoundSetting<std::vector<std::string>> m_blocked;
};

} // namespace quillon
