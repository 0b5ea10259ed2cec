/*
 * Hands frames of samples from a producer to a consumer through two queues, one for samples and
 * one for the notes that describe them. The producer calls reserve(), fills the space and calls
 * post(); the consumer reads with front() and then calls drop() with the same note.
 */
#include "audio/rx_inbox.h"

#include "audio/mac_recorder.h"

#include <algorithm>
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

float* RxInbox::reserve(int count)
{
    // Room for a note is checked first, because samples without a note could not be found by the
    // consumer.
    m_reserved = m_notes.room() < 1 ? std::span<float> {}
                                    : m_samples.reserve(static_cast<size_t>(std::max(count, 0)), m_reservedSkip);
    if (m_reserved.empty()) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    return m_reserved.data();
}

bool RxInbox::post(Note note)
{
    if (m_reserved.empty() || note.count < 1 || static_cast<size_t>(note.count) > m_reserved.size())
        return false;
    // The samples go first: a note the consumer sees always has its samples behind it.
    note.skip = static_cast<int32_t>(m_reservedSkip);
    // The skipped samples are committed too: skip 20 and count 480 commit 500, and drop() releases
    // the same 500.
    m_samples.commit(m_reservedSkip + static_cast<size_t>(note.count));
    // Ends the reservation, so another post() fails until reserve() succeeds again.
    m_reserved = {};
    return m_notes.push({ &note, 1 });
}

const float* RxInbox::front(Note& note) const
{
    const std::span<const Note> next = m_notes.peek(0, 1);
    if (next.empty())
        return nullptr;
    note = next.front();
    // post() puts a frame's samples in one run, so they are all there.
    return m_samples.peek(static_cast<size_t>(note.skip), static_cast<size_t>(note.count)).data();
}

void RxInbox::drop(const Note& note)
{
    m_samples.release(static_cast<size_t>(note.skip) + static_cast<size_t>(note.count));
    m_notes.release(1);
}

} // namespace quillon
