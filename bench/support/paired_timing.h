#pragma once

// Paired timing: a measured call and its reference run on the same input, one right after the
// other in alternating order, each timed in the calling thread's CPU time. Caches, frequency
// and load then weigh on both alike, and time the thread spends descheduled counts for neither.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::bench {

inline int64_t threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t { now.tv_sec } * 1'000'000'000 + now.tv_nsec;
}

template <typename Fn>
double cpuNsOf(Fn&& fn)
{
    const int64_t start = threadCpuNs();
    fn();
    return static_cast<double>(threadCpuNs() - start);
}

class PairedTiming {
public:
    // Runs both on the input of this round: measured first in even rounds, reference first in
    // odd ones. Returns the measured call's seconds, for State::SetIterationTime.
    template <typename Measured, typename Reference>
    double run(Measured&& measured, Reference&& reference)
    {
        double measuredNs = 0;
        double referenceNs = 0;
        if (m_measured.size() % 2 == 0) {
            measuredNs = cpuNsOf(measured);
            referenceNs = cpuNsOf(reference);
        } else {
            referenceNs = cpuNsOf(reference);
            measuredNs = cpuNsOf(measured);
        }
        m_measured.push_back(measuredNs);
        m_reference.push_back(referenceNs);
        return measuredNs * 1e-9;
    }

    // Counters in µs: mean, p50 and p99 of both, and the ratio of the means (the figure a goal
    // names), e.g. "tick_mean_us" and "ref_p99_us" for the names "tick" and "ref".
    void report(benchmark::State& state, const std::string& measured, const std::string& reference)
    {
        add(state, measured, m_measured);
        add(state, reference, m_reference);
        state.counters[measured + "_per_" + reference] = mean(m_measured) / std::max(mean(m_reference), 1e-9);
    }

private:
    static double mean(const std::vector<double>& ns)
    {
        double sum = 0;
        for (double v : ns)
            sum += v;
        return ns.empty() ? 0 : sum / static_cast<double>(ns.size());
    }
    static void add(benchmark::State& state, const std::string& name, std::vector<double> ns)
    {
        std::sort(ns.begin(), ns.end());
        const auto percentile = [&](double p) { return ns.empty() ? 0 : ns[static_cast<size_t>(p * static_cast<double>(ns.size() - 1))]; };
        state.counters[name + "_mean_us"] = mean(ns) / 1000;
        state.counters[name + "_p50_us"] = percentile(0.50) / 1000;
        state.counters[name + "_p99_us"] = percentile(0.99) / 1000;
    }

    std::vector<double> m_measured;
    std::vector<double> m_reference;
};

} // namespace quillon::bench
