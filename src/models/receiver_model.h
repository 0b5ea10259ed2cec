#pragma once

#include "audio/mac_recorder.h"
#include "audio/output_device.h"
#include "audio/voice_settings.h"
#include "models/active_phone.h"
#include "models/control_sender.h"
#include "models/incoming_request.h"
#include "models/model_services.h"
#include "models/notice_sink.h"
#include "models/phone_browser.h"
#include "models/recording_item.h"
#include "platform/doubling_sweep.h"
#include "platform/observable.h"
#include "platform/setting_key.h"
#include "wire/control_type.h"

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
class AudioPlayer;
class BusManager;
class DnsSdHandle;
class MacReceiver;
class MicCapture;
class RepeatingTimer;

// The desktop as a speaker for phones: admits the phones that want to play here, keeps the list
// of those playing and drives the receive mixer and the output buses, advertises the desktop by
// DNS-SD and sends its host information to phones, and lists and plays the recordings.
// Confined to the main queue; the network queue only reaches the mixer and the gate, which the
// packet handler holds, and answers delay queries with the mixer's delay.
//
// Names and kinds come from the network and are shown and notified as plain text.
class ReceiverModel final : public Observable {
public:
    struct BatteryStatus {
        int64_t percent = 100;
        bool charging = true;
        bool operator==(const BatteryStatus&) const = default;
    };

    // Pending requests listed at once; further senders wait unlisted until a place is free.
    static constexpr size_t kMaxPending = 32;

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
    const std::vector<RecordingItem>& recordings() const { return m_recordings; }
    const std::optional<std::filesystem::path>& playing() const { return m_playing; }
    bool advertising() const { return m_advertising; }
    // Whether the DNS-SD service that advertises the desktop can be reached; the advertisement
    // goes out by itself once it can again.
    bool serviceReachable() const { return m_serviceReachable; }
    const std::string& outputUID() const { return m_outputUID; }
    bool receiveMuted() const { return m_receiveMuted; }
    bool dnd() const { return m_dnd; }
    bool notify() const { return m_notify; }
    bool recordAll() const { return m_recordAll; }
    int64_t delayMs() const { return m_delayMs; } // as stored; the mixer gets it within 10...400
    bool gateOn() const { return m_gateOn; }
    double gateDb() const { return m_gateDb; }
    const VoiceSettings& voice() const { return m_voice; }
    bool monitor() const { return m_monitor; }
    const std::vector<std::string>& trusted() const { return m_trusted; }
    const std::vector<std::string>& blocked() const { return m_blocked; }
    // The name of the desktop's own service; "" until advertised.
    const std::string& ownServiceName() const { return m_ownServiceName; }
    // The desktop's name as phones know it: the one advertised and sent in host information.
    std::string hostName() const { return m_services.hostInfo.computerName(); }

    // Settings: each setter saves and applies.
    void setOutputUID(const std::string& uid);
    void setDnd(bool on);
    void setNotify(bool on);
    void setRecordAll(bool on);
    void setDelayMs(int64_t ms);
    void setGateOn(bool on);
    void setGateDb(double db);
    void applyVoice(const VoiceSettings& voice); // saves and applies to every bus
    void setReceiveMuted(bool muted);
    void setMonitor(bool on); // sets `monitor` and runs applyMonitor
    void setTrustedList(std::vector<std::string> names);
    void setBlockedList(std::vector<std::string> names);
    void setTrusted(const std::string& name, bool on);
    void removeBlocked(const std::string& name);
    // Reads the stored settings again and applies each one that changed (after a hand edit of
    // the settings file) as its setter would, without storing anything.
    void reloadSettings();
    // Lists the output devices again; a chosen device that is gone falls back to the system output.
    void refreshOutputs();

    // Admission (play requests and stops of phones playing here). accept and decline take their request by value: the cards pass
    // entries of `incoming`, which both change.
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
    void tick();
    void refreshActive();

    // Advertisement and host information.
    void startAdvertising(uint16_t port);
    BatteryStatus batteryStatus() const;
    // "Tessaline-Mac-" and the milliseconds since 1970 modulo 65535 in upper-case hexadecimal.
    static std::string serviceName(WallTime now);

    // Recordings.
    // Where a recording's failure goes besides the notice line, for a program without a window
    // (the headless one writes it to stderr). Called on the main queue.
    void setFailureEcho(std::function<void(const std::string& text)> echo) { m_failureEcho = std::move(echo); }
    // Where the recorder writes (made when missing).
    std::filesystem::path recordingsFolder() const;
    void reloadRecordings();
    void togglePlayback(const RecordingItem& item);
    // Removes the file only when it is a recording of the folder: nothing else is ever deleted.
    void deleteRecording(const RecordingItem& item);

private:
    using Weak = std::weak_ptr<ReceiverModel*>;

    // Wraps `fn(model)` into a task that does nothing once the model is gone.
    template <typename Fn>
    Task weakly(Fn fn) const
    {
        return [weak = Weak(m_self), fn = std::move(fn)] {
            if (auto self = weak.lock())
                fn(**self);
        };
    }

    // The setters' effects, without storing.
    void takeOutputUID(std::string uid);
    void takeDnd(bool on);
    void takeNotify(bool on);
    void takeRecordAll(bool on);
    void takeDelayMs(int64_t ms);
    void takeGateOn(bool on);
    void takeGateDb(double db);
    void takeVoice(const VoiceSettings& voice);
    void takeNames(std::vector<std::string>& list, std::vector<std::string> names);
    // takeNames, then stores the list under `key`.
    void saveNames(const SettingKey<std::vector<std::string>>& key, std::vector<std::string>& list,
                   std::vector<std::string> names);

    void applyOutput();
    void applyGate();
    void applyMonitor(bool on);

    void declineAllPending();
    // An empty control datagram, now and after 0.3 s, to the port and, when that differs, to the phones' port.
    void sendControl(ControlType type, const std::string& ip, uint16_t port);
    // Only while notifications are on and the application is in the background.
    void postNotification(const std::string& title, const std::string& body);
    // To the given addresses, or to every discovered and every playing phone once each.
    void sendHostInfo(const std::optional<std::vector<std::string>>& targets = std::nullopt);
    void removePending(const std::string& ip);
    bool isPending(const std::string& ip) const;
    // The hold-off of `ip` ends later than now.
    bool isHeldOff(const std::string& ip) const;
    void holdOff(const std::string& ip, double seconds);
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
    void watchPlayback(const std::filesystem::path& url);
    void notice(const std::string& text);

    ControlSender& m_sender;  // not owned
    NoticeSink& m_notices;    // not owned
    PhoneBrowser& m_phones;   // not owned
    const ModelServices m_services;
    const MacRecorder::Services m_recorderServices;
    const std::shared_ptr<MacReceiver> m_receiver; // the packet handler holds it too
    const std::shared_ptr<AskGate> m_gate;         // the packet handler holds it too
    std::unique_ptr<DnsSdHandle> m_service;        // the advertisement
    std::unique_ptr<DnsSdHandle> m_serviceWatch;   // whether the advertisement can go out
    std::unique_ptr<BusManager> m_buses;
    std::unique_ptr<RepeatingTimer> m_timer;
    std::unique_ptr<RepeatingTimer> m_infoTimer;
    // Hold-off end per address. Entries that ended are swept out as new ones arrive.
    std::map<std::string, WallTime> m_declinedUntil;
    DoublingSweep m_holdOffSweep;
    std::unique_ptr<MicCapture> m_monitorMic;
    std::unique_ptr<AudioPlayer> m_player;
    std::string m_ownServiceName;
    std::function<void(const std::string&)> m_failureEcho;

    std::vector<IncomingRequest> m_incoming;
    std::vector<ActivePhone> m_active;
    std::vector<OutputDevice> m_outputs;
    float m_level = 0;
    std::vector<std::string> m_talkers;
    std::vector<RecordingItem> m_recordings;
    std::optional<std::filesystem::path> m_playing;
    bool m_advertising = false;
    bool m_serviceReachable = true;
    bool m_receiveMuted = false;
    bool m_monitor = false;
    // The stored settings (models/settings_keys.h), read when the model is made.
    std::string m_outputUID;
    bool m_dnd;
    bool m_notify;
    bool m_recordAll;
    int64_t m_delayMs;
    bool m_gateOn;
    double m_gateDb;
    VoiceSettings m_voice;
    std::vector<std::string> m_trusted;
    std::vector<std::string> m_blocked;

    // Callbacks and delayed work hold this weakly; it goes first.
    std::shared_ptr<ReceiverModel*> m_self;
};

} // namespace quillon
