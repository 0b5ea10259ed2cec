/*
 * Connects one audio output to the receive mix and a voice chain. The output pulls blocks through
 * render() on its audio thread, while start(), close() and handleConfigChange() keep m_running in
 * step with it under the mutex. After a configuration change the bus only marks itself stopped and
 * calls the restart callback; playing again takes another start().
 */
#include "audio/output_bus.h"

#include "audio/mac_receiver.h"
#include "audio/output_device.h"
#include "platform/mutex_lock.h"

namespace quillon {

std::shared_ptr<OutputBus> OutputBus::create(std::string uid, MacReceiver& receiver, AudioDevices& devices,
                                             const AudioOutputFactory& makeOutput, Executor& changeQueue)
{
    // The bus must already be owned by a shared_ptr before the output is made, because the change
    // callback needs a weak reference to it. The private constructor rules out make_shared.
    std::shared_ptr<OutputBus> bus(new OutputBus(std::move(uid), receiver, devices));
    OutputBus* const self = bus.get(); // the output dies before the bus: it may call back into it
    bus->m_output = makeOutput([self](float* mono, size_t frames) { self->render(mono, frames); }, changeQueue,
                               [weak = std::weak_ptr<OutputBus>(bus)] {
                                   if (const auto bus = weak.lock())
                                       bus->handleConfigChange();
                               });
    return bus;
}

OutputBus::OutputBus(std::string uid, MacReceiver& receiver, AudioDevices& devices)
    : m_uid(std::move(uid))
    , m_receiver(receiver)
    , m_devices(devices)
{
}

OutputBus::~OutputBus()
{
    m_output.reset();
}

void OutputBus::apply(const VoiceSettings& settings)
{
    m_chain.apply(settings);
}

bool OutputBus::start()
{
    if (running())
        return true;
    // Null once close() has run.
    if (!m_output)
        return false;
    // A uid that no device has any more plays to the default output rather than nowhere.
    const std::string device = OutputDevice::deviceID(m_devices, m_uid) ? m_uid : std::string();
    if (!m_output->start(device))
        return false;
    MutexLock lock(m_mutex);
    m_running = true;
    return true;
}

void OutputBus::close()
{
    m_output.reset();
    MutexLock lock(m_mutex);
    m_running = false;
}

bool OutputBus::running() const
{
    MutexLock lock(m_mutex);
    return m_running;
}

void OutputBus::handleConfigChange()
{
    // The callback is copied and run after the lock is released, since it may call start(), which
    // takes the same mutex. Clearing m_running first matters too: otherwise start() would return
    // early as already running.
    std::function<void()> restart;
    {
        MutexLock lock(m_mutex);
        if (!m_running)
            return;
        m_running = false;
        restart = m_onRestart;
    }
    if (restart)
        restart();
}

void OutputBus::setOnRestart(std::function<void()> onRestart)
{
    MutexLock lock(m_mutex);
    m_onRestart = std::move(onRestart);
}

void OutputBus::render(float* mono, size_t frames)
{
    const int count = static_cast<int>(frames);
    // The receiver fills the block first; the chain then works on it in place.
    m_receiver.render(m_uid, mono, count);
    m_chain.process(mono, count);
}

} // namespace quillon
