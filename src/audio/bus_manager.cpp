#include "audio/bus_manager.h"

#include "audio/mac_receiver.h"
#include "audio/output_bus.h"
#include "audio/output_device.h"
#include "platform/mutex_lock.h"
#include "wire/eco_flag.h"

#include <algorithm>
#include <map>

namespace quillon {

// The manager's state, shared so that restart callbacks can hold it weakly. Work posted to the
// set-up queue refers to it plainly: the queue is its last member, so the queue ends (dropping
// what has not started, waiting for what runs) before anything else of it goes. No task on that
// queue ever holds it strongly, so it is never destroyed from its own queue.
class BusManager::Core : public std::enable_shared_from_this<Core> {
public:
    Core(MacReceiver& receiver, AudioOutputFactory makeOutput, AudioDevices& devices, Dispatch& dispatch,
         const SettingsStore& settings)
        : m_receiver(receiver)
        , m_makeOutput(std::move(makeOutput))
        , m_devices(devices)
        , m_main(dispatch.main())
        , m_settings(settings)
        , m_queue(dispatch.makeSerialQueue("quillon.audio.setup", QueuePriority::userInitiated))
    {
    }

    SerialQueue& queue() { return *m_queue; }

    // Posts work for the set-up queue that does nothing once the manager is closed.
    template <typename Work>
    void post(Work work)
    {
        m_queue->post([this, work = std::move(work)]() mutable {
            if (!closed())
                work();
        });
    }

    // Set-up queue.
    void ensure(const std::string& uid, const VoiceSettings& settings)
    {
        std::shared_ptr<OutputBus>& bus = m_buses[uid];
        if (!bus) {
            bus = OutputBus::create(uid, m_receiver, m_devices, m_makeOutput, m_main);
            bus->setOnRestart([weak = weak_from_this(), uid, weakBus = std::weak_ptr<OutputBus>(bus)] {
                if (const auto core = weak.lock())
                    core->restart(uid, weakBus);
            });
        }
        bus->apply(settings);
        bus->start(); // a failure leaves it stopped; the next ensure tries again
        // Measured after the start: the backend reports the latency of a stream that plays.
        measureLatency(uid, *bus);
    }

    void applyAll(const VoiceSettings& settings)
    {
        for (auto& [uid, bus] : m_buses) {
            bus->apply(settings);
            measureLatency(uid, *bus); // a pitch look adds its own delay, another takes it away
        }
    }

    void keepOnly(const std::set<std::string>& uids)
    {
        std::erase_if(m_buses, [&](auto& entry) {
            if (uids.contains(entry.first))
                return false;
            entry.second->close();
            return true;
        });
    }

    // Any thread but the set-up queue's: closes the manager and drops every bus there.
    void shutDown()
    {
        {
            MutexLock lock(m_mutex);
            m_closed = true;
            m_onDeviceChange = nullptr;
        }
        m_queue->sync([this] {
            for (auto& [uid, bus] : m_buses)
                bus->close();
            m_buses.clear();
        });
    }

    void setOnDeviceChange(std::function<void()> handler)
    {
        MutexLock lock(m_mutex);
        if (!m_closed)
            m_onDeviceChange = std::move(handler);
    }

private:
    // With "audio_v2" on, the receiver's timed play-out allows for the device's output latency
    // and for the voice chain's own delay.
    void measureLatency(const std::string& uid, const OutputBus& bus)
    {
        if (ecoFlag(m_settings, EcoFeature::audioV2))
            m_receiver.setOutLatencyUs(uid, OutputDevice::outputLatencyUs(m_devices, uid) + bus.chainDelayUs());
    }

    bool closed() const
    {
        MutexLock lock(m_mutex);
        return m_closed;
    }

    // Main queue, from a bus that the platform stopped.
    void restart(const std::string& uid, const std::weak_ptr<OutputBus>& weakBus)
    {
        post([this, uid, weakBus] {
            const auto bus = weakBus.lock();
            const auto found = m_buses.find(uid);
            // Only the bus still kept for uid, not one dropped since.
            if (bus && found != m_buses.end() && found->second == bus) {
                const auto routes = m_receiver.routesInUse();
                if (std::find(routes.begin(), routes.end(), uid) != routes.end())
                    bus->start();
            }
            m_main.post([weak = weak_from_this()] {
                if (const auto core = weak.lock())
                    core->deviceChanged();
            });
        });
    }

    // Main queue.
    void deviceChanged()
    {
        std::function<void()> handler;
        {
            MutexLock lock(m_mutex);
            handler = m_onDeviceChange;
        }
        if (handler)
            handler();
    }

    MacReceiver& m_receiver; // not owned
    const AudioOutputFactory m_makeOutput;
    AudioDevices& m_devices; // not owned
    Executor& m_main;        // not owned
    const SettingsStore& m_settings; // not owned

    mutable Mutex m_mutex;
    bool m_closed GUARDED_BY(m_mutex) = false;
    std::function<void()> m_onDeviceChange GUARDED_BY(m_mutex);

    std::map<std::string, std::shared_ptr<OutputBus>> m_buses; // set-up queue only
    const std::unique_ptr<SerialQueue> m_queue;                 // last: ends first
};

BusManager::BusManager(MacReceiver& receiver, AudioOutputFactory makeOutput, AudioDevices& devices,
                       Dispatch& dispatch, const SettingsStore& settings)
    : m_core(std::make_shared<Core>(receiver, std::move(makeOutput), devices, dispatch, settings))
{
}

BusManager::~BusManager()
{
    m_core->shutDown();
}

void BusManager::ensure(const std::string& uid, const VoiceSettings& settings)
{
    m_core->post([core = m_core.get(), uid, settings] { core->ensure(uid, settings); });
}

void BusManager::applyAll(const VoiceSettings& settings)
{
    m_core->post([core = m_core.get(), settings] { core->applyAll(settings); });
}

void BusManager::keepOnly(std::set<std::string> uids)
{
    m_core->post([core = m_core.get(), uids = std::move(uids)] { core->keepOnly(uids); });
}

void BusManager::setOnDeviceChange(std::function<void()> handler)
{
    m_core->setOnDeviceChange(std::move(handler));
}

void BusManager::sync()
{
    m_core->queue().sync([] {});
}

} // namespace quillon
