#pragma once

#include "platform/mic_source.h"
#include "platform/mutex.h"

#include <functional>
#include <memory>
#include <vector>

namespace quillon {

// The default input as blocks of float 48 kHz mono, each handed to the sample handler as a
// fresh vector on the source's delivery thread. start and stop run on the owner's thread.
class MicCapture {
public:
    using SamplesHandler = std::function<void(std::vector<float> samples)>;

    explicit MicCapture(std::unique_ptr<MicSource> engine);
    ~MicCapture(); // stops

    // May be called at any time, also while blocks are delivered.
    void setOnSamples(SamplesHandler handler);

    // True when the capture runs (also when it already ran), false when it could not start.
    bool start();
    // Nothing when stopped.
    void stop();

private:
    void deliver(std::vector<float> samples);

    Mutex m_mutex;
    std::shared_ptr<const SamplesHandler> m_onSamples GUARDED_BY(m_mutex);
    const std::unique_ptr<MicSource> m_engine;
    bool m_running = false; // touched only on the owner's thread
};

} // namespace quillon
