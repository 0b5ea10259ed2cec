/*
 * Turns each engine call into one line of text and appends it to a list that a mutex guards, so
 * the code under test may call from other threads while the test reads. The handlers only format
 * their arguments, and record() does the locking. `enabledFlag` answers enabled() and nothing
 * else: calls are recorded even while it is false.
 */
#pragma once

#include "eco/eco_room_engine.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace quillon::test {

// A room engine that records what the sync layer hands it: one line per call, for example
// "tick", "touch 10.0.0.2" or "welcome 10.0.0.2:8765 ABC123|...". `enabledFlag` answers
// enabled().
class FakeRoomEngine final : public EcoRoomEngine {
public:
    bool enabled() const override { return enabledFlag; }
    void touch(const std::string& ip) override { record("touch " + ip); }
    void tick() override { record("tick"); }
    void handleJoin(const std::string& ip, uint16_t port, const std::string& text) override
    {
        record("join " + at(ip, port) + text);
    }
    void handleWelcome(const std::string& ip, uint16_t port, const std::string& text) override
    {
        record("welcome " + at(ip, port) + text);
    }
    void handleMember(const std::string& ip, const std::string& text) override { record("member " + ip + " " + text); }
    void handleLeave(const std::string& ip, const std::string& text) override { record("leave " + ip + " " + text); }
    void handleAnnounce(const std::string& ip, uint16_t port, const std::string& text) override
    {
        record("announce " + at(ip, port) + text);
    }
    void handleQueueRequest(const std::string& ip, const std::string& text) override
    {
        record("queueRequest " + ip + " " + text);
    }
    void handleQueueChunk(const std::string& ip, const std::string& text) override
    {
        record("queueChunk " + ip + " " + text);
    }

    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        // The copy is made under the lock, so the caller can walk it while new calls arrive.
        return m_calls;
    }
    size_t count(const std::string& call) const
    {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const std::string& c : m_calls)
            n += c == call ? 1 : 0;
        return n;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

    std::atomic<bool> enabledFlag { true };

private:
    static std::string at(const std::string& ip, uint16_t port) { return ip + ":" + std::to_string(port) + " "; }
    void record(std::string call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

} // namespace quillon::test
