// Opening the recordings list with a folder of half-hour recordings, as a party host who records
// every phone soon has: the main thread's CPU time for the listing and for taking in every
// length, paired with a plain listing of the same folder (each entry's size and last write).
#include "../tests/support/fixed_user_folders.h"
#include "../tests/support/temp_folder.h"
#include "models/recordings.h"
#include "platform/linux/ffmpeg_aac_writer.h"
#include "platform/linux/ffmpeg_audio_file_info.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/paired_timing.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quillon;
using quillon::bench::cpuNsOf;

constexpr int kHalfHour = 30 * 60;

// One half-hour recording of silence written by the app's own writer (fragmented, a fragment a
// second), made once and kept in a cache folder: writing it takes a while.
std::optional<fs::path> halfHourRecording()
{
    const fs::path folder = fs::temp_directory_path() / ("quillon-bench-" + std::to_string(::getuid()));
    const fs::path path = folder / "half-hour.m4a";
    const FfmpegAudioFileInfo info;
    if (std::abs(info.seconds(path).value_or(0) - kHalfHour) < 0.01)
        return path;
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path part = folder / "half-hour.part.m4a";
    fs::remove(part, error);
    auto writer = FfmpegAacWriter::create(part, AacFormat {}, error);
    if (!writer)
        return std::nullopt;
    const std::vector<float> second(48000, 0.0f);
    for (int s = 0; s < kHalfHour; ++s)
        writer->append(second.data(), second.size());
    if (writer->finish())
        return std::nullopt;
    fs::rename(part, path, error);
    return error ? std::nullopt : std::optional<fs::path>(path);
}

// The main queue as the benchmark's own thread: posted tasks wait until it runs them, each timed
// in that thread's CPU time.
class BenchMainQueue final : public SerialQueue {
public:
    void post(Task task) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_posted.notify_one();
    }
    void postAfter(std::chrono::microseconds, Task task) override { post(std::move(task)); }
    std::unique_ptr<RepeatingTimer> startTimer(std::chrono::microseconds, std::chrono::microseconds,
                                               std::chrono::microseconds, Task) override
    {
        return nullptr;
    }
    void sync(Task task) override { task(); }
    const std::string& label() const override { return m_label; }

    // Runs what is posted until `done`; the CPU time of each task, and of the longest.
    template <typename Done>
    void runUntil(Done done, double& totalNs, double& longestNs)
    {
        while (!done()) {
            Task task;
            {
                std::unique_lock lock(m_mutex);
                m_posted.wait(lock, [&] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            const double ns = cpuNsOf(task);
            totalNs += ns;
            longestNs = std::max(longestNs, ns);
        }
    }

private:
    const std::string m_label = "main";
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<Task> m_tasks;
};

class BenchDispatch final : public Dispatch {
public:
    Executor& main() override { return m_main; }
    Executor& utility() override { return m_main; }
    std::unique_ptr<SerialQueue> makeSerialQueue(std::string label, QueuePriority priority) override
    {
        return std::make_unique<ThreadSerialQueue>(std::move(label), priority);
    }
    BenchMainQueue& mainQueue() { return m_main; }

private:
    BenchMainQueue m_main;
};

class NoClock final : public Clock {
public:
    int64_t uptimeUs() const override { return 0; }
    WallTime now() const override { return 0; }
};

// A plain listing: each entry's name, size and last write, as any file manager reads them.
size_t plainListing(const fs::path& folder)
{
    size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        benchmark::DoNotOptimize(entry.file_size());
        benchmark::DoNotOptimize(entry.last_write_time());
        ++seen;
    }
    return seen;
}

// The range's half-hour recordings in a fresh folder, the model made anew each round (its
// lengths not yet known, as on the first opening after a start). "open" is the main thread's
// CPU time from the listing until every length is in, against "list", the plain listing;
// "longest_task_ms" is the longest the main thread was held at once; "lengths_wall_ms" when the
// last length was in; "tasks_mean_us" the part of "open" spent in the lengths' tasks (the rest
// is the listing and waking up for each); "read_ms_per_file" what one length costs on the thread that reads it.
void openRecordings(benchmark::State& state)
{
    const auto source = halfHourRecording();
    if (!source) {
        state.SkipWithError("cannot write the half-hour recording");
        return;
    }
    const int files = static_cast<int>(state.range(0));
    test::TempFolder home;
    const test::FixedUserFolders folders(home.path(), home.path());
    const fs::path folder = home.path() / "Recordings";
    fs::create_directories(folder);
    for (int i = 0; i < files; ++i) {
        const fs::path copy = folder / ("Phone " + std::to_string(i) + " 2026-12-18 10.00.00.m4a");
        std::error_code linked;
        fs::create_hard_link(*source, copy, linked); // the same bytes, without the copy's disk use
        if (linked)
            fs::copy_file(*source, copy);
    }
    const FfmpegAudioFileInfo info;
    const double readNs = cpuNsOf([&] { benchmark::DoNotOptimize(info.seconds(*source)); });

    BenchDispatch dispatch;
    NoClock clock;
    bench::PairedTiming timing;
    double longestNs = 0;
    double tasksNs = 0;
    double wallMs = 0;
    bool right = true;
    for (auto _ : state) {
        auto recordings = std::make_shared<Recordings>(
            Recordings::Services { folders, info, [](const fs::path&) { return nullptr; }, clock, dispatch }, [] {});
        const auto started = std::chrono::steady_clock::now();
        const auto measured = [&] {
            double mainNs = 0;
            recordings->reload();
            const auto allIn = [&] {
                return std::none_of(recordings->items().begin(), recordings->items().end(),
                                    [](const RecordingItem& item) { return item.measuring; });
            };
            dispatch.mainQueue().runUntil(allIn, mainNs, longestNs);
            tasksNs += mainNs;
        };
        state.SetIterationTime(timing.run(measured, [&] { benchmark::DoNotOptimize(plainListing(folder)); }));
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        right = right && recordings->items().size() == static_cast<size_t>(files)
            && std::all_of(recordings->items().begin(), recordings->items().end(),
                           [](const RecordingItem& item) { return std::abs(item.seconds - kHalfHour) < 0.01; });
    }
    if (!right)
        state.SkipWithError("a length is wrong");
    timing.report(state, "open", "list");
    state.counters["longest_task_ms"] = longestNs / 1e6;
    state.counters["tasks_mean_us"] = tasksNs / 1e3 / static_cast<double>(state.iterations());
    state.counters["lengths_wall_ms"] = wallMs / static_cast<double>(state.iterations());
    state.counters["read_ms_per_file"] = readNs / 1e6;
}
BENCHMARK(openRecordings)->Arg(30)->Iterations(8)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(openRecordings)->Arg(100)->Iterations(4)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
