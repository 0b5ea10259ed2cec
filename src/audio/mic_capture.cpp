/*
 * Passes microphone blocks from the source to a replaceable handler. start() hooks deliver() to
 * the source, which then calls it on its delivery thread. The handler pointer is what the two
 * threads share, and the mutex guards it.
 */
#include "audio/mic_capture.h"

#include "platform/mutex_lock.h"

namespace quillon {

MicCapture::MicCapture(std::unique_ptr<MicSource> engine)
    : m_engine(std::move(engine))
{
}

MicCapture::~MicCapture()
{
    stop();
}

void MicCapture::setOnSamples(SamplesHandler handler)
{
    auto shared = handler ? std::make_shared<const SamplesHandler>(std::move(handler)) : nullptr;
    MutexLock lock(m_mutex);
    m_onSamples = std::move(shared);
}

bool MicCapture::start()
{
    if (m_running)
        return true;
    // The source stops delivering before it goes, and it goes with us.
    m_running = m_engine->start([this](std::vector<float> samples) { deliver(std::move(samples)); });
    return m_running;
}

void MicCapture::stop()
{
    if (!m_running)
        return;
    m_engine->stop();
    m_running = false;
}

void MicCapture::deliver(std::vector<float> samples)
{
    // The call is made on this local reference after the lock is gone, so the handler may itself
    // call setOnSamples(), and a handler replaced meanwhile lives until its call returns.
    std::shared_ptr<const SamplesHandler> handler;
    {
        MutexLock lock(m_mutex);
        handler = m_onSamples;
    }
    if (handler && !samples.empty())
        (*handler)(std::move(samples));
}

} // namespace quillon
