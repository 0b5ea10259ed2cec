#pragma once

#include "audio/audio_streamer.h"
#include "audio/mac_receiver.h"
#include "eco/eco_address.h"
#include "eco/eco_audio_engine.h"
#include "eco/eco_sync.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/host_info.h"
#include "platform/mutex.h"
#include "platform/repeating_timer.h"
#include "platform/serial_queue.h"
#include "platform/settings_reading.h"
#include "platform/settings_store.h"
#include "wire/control_type.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// The desktop's seat in the device-sync layer. Builds and owns the sync engine (with its
// register store) and the room engine, and gives them what only this machine knows: its device id
// and name, its IPv4 address, the socket to send through, the receive mixer and the sender whose
// timing it steers, and the discovered phones. Runs the 100 ms sync tick (only every tenth of
// its points while there is nothing to time: no peer, no room, no phone playing here; the engines
// wake it when a peer or a room turns up), answers and evaluates clock probes and takes timing
// anchors on the network queue, and applies the feature switches to the audio engine.
//
// Threads: construction, startTicking, setKnownHosts and refreshHosts on the main thread;
// onTick (and through it the sync tick, applyConfig and sendProbe) and the tick's pace on
// "quillon.eco.tick"; handleTimingMessage on the network queue; sendControl from any thread.
// `m_lock` guards the probe tables and the clock switch, the snapshot's own lock the host
// snapshot; each is taken alone, and nothing is sent under either. Owners hold it in a
// std::shared_ptr, which the tick's posts to the main thread hold weakly. Destroy on the main
// thread: the destructor stops the tick and waits for a running one.
class MacEco final : public EcoAudioEngine, public std::enable_shared_from_this<MacEco> {
public:
    using SendFn = AudioStreamer::SendFn; // one datagram to host:port
    using RandomFn = std::function<uint32_t()>; // uniform 32 bits

    // Everything the participant works over; none of it is owned, and all of it must outlive it.
    struct Services {
        SendFn send;
        MacReceiver& receiver;
        AudioStreamer& streamer;
        SettingsStore& settings;
        const HostInfo& host;
        const Clock& clock;
        Dispatch& dispatch;
        RandomFn random; // empty: the system's random source
    };

    static constexpr int kMinTargetMs = 40;
    static constexpr int kMaxTargetMs = 400;
    static constexpr size_t kProbesKept = 8;
    static constexpr std::chrono::microseconds kTickInterval { 100'000 };
    static constexpr int kTicksPerHostRefresh = 10;  // once a second
    static constexpr int kTicksPerForcedApply = 20;  // every 2 s

    // `platform` is the letter of capability messages ('m'); `name` the name in rooms, or none
    // for the computer's name asked anew at every use.
    MacEco(Services services, char platform, std::optional<std::string> name = std::nullopt);
    ~MacEco() override;
    MacEco(const MacEco&) = delete;
    MacEco& operator=(const MacEco&) = delete;

    // Whether any device-sync feature ("clock", "state", "audio_v2", "rooms") is on now.
    static bool anyFeature(const SettingsStore& settings);

    // Starts the 100 ms tick when some device-sync feature is on; once.
    void startTicking();
    // The hosts of the discovered phones, asked on the main thread once a second.
    void setKnownHosts(std::function<std::vector<std::string>()> knownHosts);

    // For every control datagram, on the network queue, before anything else looks at it;
    // `arrivalUs` is its arrival on the clock's uptime. True exactly for clock probes, probe
    // replies and anchors, which it takes (acting only while a sync feature is on).
    bool handleTimingMessage(ControlType type, const std::string& text, const std::string& host, uint16_t port,
                             int64_t arrivalUs) EXCLUDES(m_lock);

    // One control datagram, the text cut to 60 bytes.
    void sendControl(ControlType type, const std::string& host, uint16_t port, const std::string& text) const
        EXCLUDES(m_lock);

    // This machine's IPv4 address: the first that is neither loopback nor link-local, one of the
    // default route's interface preferred (the last of those); none without any. Also the
    // address of the desktop's join links.
    static std::optional<std::string> localIPv4(const HostInfo& host);
    const std::string& deviceId() const { return m_deviceId; }
    // The computer's name, or "Mac" when the system gives none.
    static std::string macName(const HostInfo& host);
    EcoSync& eco() { return *m_eco; }
    // The room engine, shared with the room model; it may outlive this participant, whose
    // sends it then drops.
    const std::shared_ptr<EcoRoomManager>& rooms() const { return m_eco->rooms(); }

    // One tick of the 100 ms timer; also harmless by hand before startTicking (a simulation's
    // own clock), which then starts at the full pace.
    void onTick();
    // The uptime at which the running tick was due.
    int64_t dueTickUs() const;
    // The main-thread part of every tenth tick: refreshes the host snapshot and offers
    // capabilities to every discovered phone.
    void refreshHosts();

    // The audio side, driven by the sync engine.
    void applyConfig(bool clock, bool audioV2, int targetMs) override EXCLUDES(m_lock);
    void sendProbe(const std::string& host, uint16_t port) override EXCLUDES(m_lock);
    std::string healthReport() const override;
    void markTimedPeer(const std::string& host, bool timed) override;

private:
    struct SentProbe {
        uint32_t n = 0;
        int64_t t1 = 0;
    };

    // The switches as the tick and the datagrams see them.
    struct Switches {
        EcoSync::Flags flags;
        bool rooms = false;
        bool any() const { return flags.any() || rooms; }
    };

    struct Waker;

    static std::string loadDeviceId(SettingsStore& settings, const RandomFn& random);
    // Nothing for the tick to time: no peer, no room or nearby one, no phone playing here.
    bool idle() const;
    // Ticks on every point of the schedule, or only on those that refresh the hosts.
    void paceTicks(bool fast);
    std::shared_ptr<EcoRoomManager> makeRooms();
    void probeReplied(const std::string& host, const std::string& text, int64_t arrivalUs) EXCLUDES(m_lock);

    const Services m_services;
    // Read again only after a settings change; shared with the room engine, which may outlive
    // this participant.
    const std::shared_ptr<const SettingsReading<Switches>> m_switches;
    const char m_platform;
    const std::optional<std::string> m_name;
    const std::string m_deviceId;
    // Held without owning by the room engine's sends: nothing goes out once this is gone.
    const std::shared_ptr<const SendFn> m_sender;

    mutable Mutex m_lock;
    std::map<std::string, uint32_t> m_probeN GUARDED_BY(m_lock);
    std::map<std::string, std::vector<SentProbe>> m_probeSent GUARDED_BY(m_lock); // the last 8 per host, oldest first
    bool m_clockOn GUARDED_BY(m_lock) = false;

    // The discovered hosts as last refreshed, for the room engine's announcements off the main
    // thread; shared with the engine, which may outlive this participant.
    struct HostSnapshot {
        Mutex l;
        std::vector<std::string> v GUARDED_BY(l);
    };
    const std::shared_ptr<HostSnapshot> m_hostSnapshot = std::make_shared<HostSnapshot>();

    std::function<std::vector<std::string>()> m_knownHosts; // main thread only
    int64_t m_firstTickUs = 0; // when the timer's first fire was due; set before it starts
    // The tick queue's own: the pace, and the point of the schedule the last tick was due at.
    bool m_fast = true;
    int64_t m_lastDueUs = 0;
    // Shared with the engines' hooks, which may run on any thread and outlive this participant.
    const std::shared_ptr<Waker> m_waker;

    std::unique_ptr<EcoSync> m_eco;
    std::unique_ptr<SerialQueue> m_tickQueue;
    std::unique_ptr<RepeatingTimer> m_timer; // the tick queue's own once started
};

} // namespace quillon
