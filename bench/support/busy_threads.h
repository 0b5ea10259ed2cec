#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace quillon::bench {

// Busy threads at normal priority, as `stress --cpu N` makes them: the loaded machine a real-time
// path must keep its pace on. They spin until the object goes.
class BusyThreads {
public:
    explicit BusyThreads(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyThreads()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

private:
    std::atomic<bool> m_stop { false };
    std::vector<std::thread> m_threads;
};

// One run each idle, beside one busy thread per core, and beside them with the audio threads in
// real time (arguments busy and realtime), once each in manual time.
inline benchmark::internal::Benchmark* underLoads(benchmark::internal::Benchmark* run)
{
    return run->ArgNames({ "busy", "realtime" })
        ->Args({ 0, 0 })
        ->Args({ 1, 0 })
        ->Args({ 1, 1 })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

inline std::string loadLabel(bool busy, bool realtime)
{
    return std::string(busy ? "one busy thread per core" : "idle") + (realtime ? ", real time" : "");
}

} // namespace quillon::bench
