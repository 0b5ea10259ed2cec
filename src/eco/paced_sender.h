#pragma once

#include "eco/eco_address.h"
#include "platform/mutex.h"
#include "platform/serial_queue.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// Sends queued texts one at a time, `interval` apart, on its own serial queue, in the order
// they were queued: later batches wait for earlier ones. A slot without a text sends nothing but
// takes its interval all the same.
//
// Callable from any thread; one lock guards the backlog and nothing is sent under it. At most
// `maxPerHost` texts wait for any one host: the rest of a batch beyond that is dropped, so
// requests from the network cannot grow the backlog without bound.
class PacedSender {
public:
    using SendFn = std::function<void(const EcoAddress& to, const std::string& text)>;

    PacedSender(std::unique_ptr<SerialQueue> queue, std::chrono::microseconds interval, size_t maxPerHost,
                SendFn send);
    ~PacedSender();
    PacedSender(const PacedSender&) = delete;
    PacedSender& operator=(const PacedSender&) = delete;

    void enqueue(const EcoAddress& to, std::vector<std::optional<std::string>> texts) EXCLUDES(m_lock);
    // Slots still waiting.
    size_t pending() const;

private:
    struct Slot {
        EcoAddress to;
        std::optional<std::string> text;
    };

    // Sends the oldest slot and comes back after the interval while any is left.
    void sendNext() EXCLUDES(m_lock);

    const std::chrono::microseconds m_interval;
    const size_t m_maxPerHost;
    const SendFn m_send;
    mutable Mutex m_lock;
    std::deque<Slot> m_backlog GUARDED_BY(m_lock);
    std::map<std::string, size_t> m_perHost GUARDED_BY(m_lock); // waiting slots per host; no entry for none
    bool m_running GUARDED_BY(m_lock) = false; // a sendNext is scheduled
    // Last, so it goes first: no step runs once the rest is being torn down.
    const std::unique_ptr<SerialQueue> m_queue;
};

} // namespace quillon
