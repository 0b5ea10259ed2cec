#include "audio/rx_inbox.h"

#include "audio/mac_recorder.h"

#include <utility>

namespace quillon {

RxInbox::RxInbox(bool withDecoder)
    : RxInbox(OpusCodec::DecoderHandle(withDecoder ? OpusCodec::decoderCreate() : nullptr))
{
}

RxInbox::RxInbox(OpusCodec::DecoderHandle made)
    : canDecode(made != nullptr)
    , decoder(std::move(made))
    , scratch(OpusCodec::kMaxFrameSamples, 0.0f)
    , heard(0)
{
}

RxInbox::~RxInbox() = default;

bool RxInbox::post(const Note& note, const float* samples)
{
    // The samples go first: a note the consumer sees always has its samples behind it.
    const size_t count = static_cast<size_t>(note.count);
    if (m_notes.room() < 1 || !m_samples.push({ samples, count })) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    return m_notes.push({ &note, 1 });
}

bool RxInbox::take(Note& note, float* samples)
{
    if (!m_notes.pop({ &note, 1 }))
        return false;
    return m_samples.pop({ samples, static_cast<size_t>(note.count) });
}

} // namespace quillon
