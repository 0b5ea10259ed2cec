#pragma once

#include "platform/linux/pulse_context.h"
#include "platform/linux/pulse_stream.h"
#include "platform/linux/thread_serial_queue.h"
#include "platform/mic_source.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace quillon {

// A record stream on the default source, float 48 kHz in the source's own channels (the server
// converts the rate), in 10 ms fragments, mixed down to mono here: servers mix channels down
// each in their own way (PulseAudio takes the mean, PipeWire keeps the power, 3 dB louder for a
// stereo source), and the microphone must sound the same on both. Each block is mixed on the
// pulse thread and handed over on a delivery thread of this source's own, so the handler never
// runs under the loop lock. The stream follows the default source when it changes; when the
// server goes away the blocks simply stop.
class PulseMicSource final : public MicSource {
public:
    explicit PulseMicSource(PulseContext& context); // not owned
    ~PulseMicSource() override;

    bool start(BlockHandler onBlock) override;
    void stop() override;

private:
    static void readCallback(pa_stream* stream, size_t bytes, void* self);

    PulseContext& m_context;
    std::unique_ptr<PulseStream> m_stream; // guarded by the loop lock
    // Written by start() while no delivery of the current generation exists; read on m_delivery.
    BlockHandler m_onBlock;
    // Bumped by stop(): deliveries queued before it are dropped.
    std::atomic<uint64_t> m_generation { 0 };
    ThreadSerialQueue m_delivery; // last: its thread ends before the rest goes
};

} // namespace quillon
