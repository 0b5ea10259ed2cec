#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, address, &local.sin_addr);
        bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        m_desktop.sin_family = AF_INET;
        m_desktop.sin_port = htons(8765);
        inet_pton(AF_INET, desktop, &m_desktop.sin_addr);
        m_thread = std::thread([this, interval] { run(interval); });
    }
    ~DelayProbe()
    {
        m_stop = true;
        m_thread.join();
        close(m_fd);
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
                std::string datagram = "\xFF\xFF\xFF\xFF%";
                {
                    std::lock_guard lock(m_mutex);
                    datagram += "probe " + std::to_string(m_queries.size());
                    m_queries.push_back({ Clock::now(), std::nullopt });
                }
                sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&m_desktop),
                       sizeof m_desktop);
                next += interval;
            }
            pollfd ready { m_fd, POLLIN, 0 };
            if (poll(&ready, 1, 1) <= 0)
                continue;
            char buffer[2048];
            const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
            const auto arrived = Clock::now();
            // "&", then "probe <n>|<delay>".
            const std::string prefix = "\xFF\xFF\xFF\xFF&probe ";
            if (got <= static_cast<ssize_t>(prefix.size()) || std::string(buffer, prefix.size()) != prefix)
                continue;
            const size_t number = std::strtoul(buffer + prefix.size(), nullptr, 10);
            std::lock_guard lock(m_mutex);
            if (number < m_queries.size() && !m_queries[number].took)
                m_queries[number].took = arrived - m_queries[number].sent;
        }
    }

    int m_fd = -1;
    sockaddr_in m_desktop {};
    std::atomic<bool> m_stop { false };
    mutable std::mutex m_mutex;
    std::vector<Query> m_queries; // guarded by m_mutex; index = the query's number
    std::thread m_thread;
};

} // namespace quillon::test
