#pragma once

#include "support/loopback_phone.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillon::test {

// A real phone that keeps asking the desktop for its delay: from its own loopback address, a
// delay query "%" every `interval`, each with its own number, and the time each answer "&"
// took. Runs on its own thread until destroyed.
class DelayProbe {
public:
    using Clock = std::chrono::steady_clock;

    struct Query {
        Clock::time_point sent;
        std::optional<Clock::duration> took; // none while unanswered
    };

    DelayProbe(const char* address, const char* desktop, std::chrono::milliseconds interval)
        : m_phone(address, desktop)
        , m_thread([this, interval] { run(interval); })
    {
    }
    ~DelayProbe()
    {
        m_stop = true;
        m_thread.join();
    }
    DelayProbe(const DelayProbe&) = delete;
    DelayProbe& operator=(const DelayProbe&) = delete;

    // The queries sent within [from, to).
    std::vector<Query> queries(Clock::time_point from, Clock::time_point to) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<Query> within;
        for (const Query& query : m_queries)
            if (query.sent >= from && query.sent < to)
                within.push_back(query);
        return within;
    }

    // Whether any query has been answered yet (the desktop is up).
    bool answered() const
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_queries.begin(), m_queries.end(), [](const Query& q) { return q.took.has_value(); });
    }

    // Of `queries`, the share answered within `limit`, in percent (0 without queries).
    static double answeredPercent(const std::vector<Query>& queries, Clock::duration limit)
    {
        if (queries.empty())
            return 0;
        const auto answered = std::count_if(queries.begin(), queries.end(),
                                            [&](const Query& q) { return q.took && *q.took <= limit; });
        return 100.0 * static_cast<double>(answered) / static_cast<double>(queries.size());
    }

    // The longest answer time of `queries`; none when one of them is unanswered.
    static std::optional<Clock::duration> longest(const std::vector<Query>& queries)
    {
        Clock::duration most {};
        for (const Query& query : queries) {
            if (!query.took)
                return std::nullopt;
            most = std::max(most, *query.took);
        }
        return most;
    }

private:
    void run(std::chrono::milliseconds interval)
    {
        auto next = Clock::now();
        while (!m_stop) {
            if (Clock::now() >= next) {
                std::string text;
                {
                    std::lock_guard lock(m_mutex);
                    text = "probe " + std::to_string(m_queries.size());
                    m_queries.push_back({ Clock::now(), std::nullopt });
                }
                m_phone.send(ControlType::delayQuery, text);
                next += interval;
            }
            // Answers until the next query is due: "probe <n>|<delay>".
            const auto untilNext = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            const auto answer = m_phone.receive(ControlType::delayAnswer, std::max(untilNext, std::chrono::milliseconds(2)));
            const auto arrived = Clock::now();
            if (!answer || answer->rfind("probe ", 0) != 0)
                continue;
            const size_t number = std::strtoul(answer->c_str() + 6, nullptr, 10);
            std::lock_guard lock(m_mutex);
            if (number < m_queries.size() && !m_queries[number].took)
                m_queries[number].took = arrived - m_queries[number].sent;
        }
    }

    LoopbackPhone m_phone;
    std::atomic<bool> m_stop { false };
    mutable std::mutex m_mutex;
    std::vector<Query> m_queries; // guarded by m_mutex; index = the query's number
    std::thread m_thread; // last: starts once the rest exists
};

} // namespace quillon::test
