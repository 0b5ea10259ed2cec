#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace quillon::bench {

// CPU time of each thread of a process so far, in ns by thread id (scheduler statistics, not
// ticks).
using ThreadTimes = std::map<pid_t, int64_t>;
inline ThreadTimes threadTimes(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    ThreadTimes times;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "schedstat");
        int64_t ns = 0;
        if (stat >> ns)
            times[static_cast<pid_t>(std::stol(task.path().filename().string()))] = ns;
    }
    return times;
}

// What the threads alive at the end spent since the start (from nothing when born since). A
// thread that ended in between drops out with what it spent, instead of taking its whole
// life's time off the sum.
inline int64_t spentNs(const ThreadTimes& start, const ThreadTimes& end)
{
    int64_t total = 0;
    for (const auto& [thread, ns] : end) {
        const auto before = start.find(thread);
        total += ns - (before == start.end() ? 0 : before->second);
    }
    return total;
}

// The same for one thread (the main thread's id is the process's).
inline int64_t spentNs(const ThreadTimes& start, const ThreadTimes& end, pid_t thread)
{
    const auto after = end.find(thread);
    const auto before = start.find(thread);
    return after == end.end() ? 0 : after->second - (before == start.end() ? 0 : before->second);
}

inline double percent(int64_t ns, std::chrono::nanoseconds window)
{
    return 100.0 * static_cast<double>(ns) / static_cast<double>(window.count());
}

inline double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double value : values)
        sum += value;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

inline double p99(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(0.99 * static_cast<double>(values.size() - 1) + 0.5)];
}

} // namespace quillon::bench
