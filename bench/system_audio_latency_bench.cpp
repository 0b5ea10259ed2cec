// What the desktop's sound capture adds to the way of a sound to a phone. Another program
// (pacat) plays clicks after silence into the default sink of a private sound server; a plain
// monitor recorder of that one sink input (a record stream like `parec --monitor-stream`, on a
// connection and thread of its own) is the floor, and the app's path runs beside it: the system
// capture, the sender's buffer and its 10 ms tick, up to the datagram it hands to its transport.
// Each datagram is decoded as a phone would; the added latency of a click is the arrival of its
// first datagram less its arrival at the floor (both as they are handed over, monotonic clock).
// Reported: median, p99 and the most of the added latency over the clicks both saw, and the
// sender's underruns (each one silences it until 30 ms gathered again).
//
// The sound server is started with scripts/services.sh start-sound in a folder of its own. The
// soak (one busy thread per core, real time, for QUILLON_BENCH_SOAK_MINUTES minutes, 2 at least)
// runs only when that variable is set; it reports the drift of the median between the first and
// the last minute.

#include "support/busy_threads.h"
#include "support/direct_realtime.h"
#include "../tests/support/services_env.h"
#include "../tests/support/temp_folder.h"
#include "audio/audio_streamer.h"
#include "audio/opus_codec.h"
#include "audio/system_audio_capture.h"
#include "platform/linux/linux_dispatch.h"
#include "platform/linux/pulse_context.h"
#include "platform/linux/pulse_stream.h"
#include "platform/linux/pulse_system_audio_source.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/thread_serial_queue.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <future>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using quillon::AudioStreamer;
using quillon::PulseContext;

constexpr int kRate = 48000;
constexpr double kClickAbove = 0.2;     // a click is heard where a sample's magnitude passes this
constexpr int64_t kClickSpacingUs = 200'000;
constexpr int64_t kWarmUpUs = 1'000'000; // clicks before the capture settled are left out
constexpr int64_t kLongestUs = 150'000;  // an app arrival later than this is another click's

int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The private sound server, started once for every run and stopped at the end.
class SoundServer {
public:
    static SoundServer& get()
    {
        static SoundServer server;
        return server;
    }
    bool ready() const { return !m_address.empty(); }
    ~SoundServer() { run("stop"); }

private:
    SoundServer()
    {
        if (!run("start-sound"))
            return;
        const auto variables = quillon::test::readServicesEnv(m_folder.path() / "env");
        if (const auto address = variables.find("PULSE_SERVER"); address != variables.end()) {
            m_address = address->second;
            ::setenv("PULSE_SERVER", m_address.c_str(), 1);
        }
    }
    bool run(const char* action) const
    {
        const std::string command = std::string(QUILLON_SERVICES_SCRIPT) + " " + action + " '"
            + m_folder.path().string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    quillon::test::TempFolder m_folder;
    std::string m_address;
};

// pacat playing clicks after silence, each a millisecond of a 3 kHz tone, spaced a little
// unevenly so that they fall at every place of the server's and the sender's blocks. They are
// written into its standard input as it plays, for as long as the player lives.
class ClickPlayer {
public:
    ClickPlayer()
    {
        ::signal(SIGPIPE, SIG_IGN); // the writer learns of the player's end from its write
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return;
        m_input = pipe[1];
        std::vector<std::string> arguments = { "pacat", "--playback", "--raw", "--format=float32le", "--rate=48000",
                                               "--channels=2", "--latency-msec=20" };
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[0], STDIN_FILENO);
        if (posix_spawnp(&m_pid, "pacat", &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[0]);
        if (m_pid > 0)
            m_writer = std::thread([this] { write(); });
    }
    ~ClickPlayer()
    {
        m_stop = true;
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_writer.joinable())
            m_writer.join();
        if (m_input >= 0)
            ::close(m_input);
    }
    ClickPlayer(const ClickPlayer&) = delete;
    ClickPlayer& operator=(const ClickPlayer&) = delete;
    pid_t pid() const { return m_pid; }

private:
    void write()
    {
        std::mt19937 random(7);
        std::uniform_int_distribution<size_t> jitter(0, 480);
        const size_t spacing = size_t(kClickSpacingUs) * kRate / 1'000'000;
        std::vector<float> block(2 * 480);
        size_t untilClick = kRate / 2;
        while (!m_stop) {
            for (size_t i = 0; i < 480; ++i) {
                float value = 0.0f;
                if (untilClick < 48)
                    value = float(0.8 * std::sin(2.0 * std::numbers::pi * 3000.0 * double(47 - untilClick) / kRate));
                if (untilClick-- == 0)
                    untilClick = spacing + jitter(random);
                block[2 * i] = block[2 * i + 1] = value;
            }
            const auto* bytes = reinterpret_cast<const char*>(block.data());
            for (size_t left = block.size() * sizeof(float); left > 0;) {
                const ssize_t written = ::write(m_input, bytes, left);
                if (written <= 0)
                    return;
                bytes += written;
                left -= size_t(written);
            }
        }
    }

    int m_input = -1;
    pid_t m_pid = -1;
    std::atomic<bool> m_stop { false };
    std::thread m_writer;
};

// Arrival times of clicks: a block that holds a click after at least half the spacing without
// one.
class Onsets {
public:
    void heard(std::span<const float> samples, int64_t atUs)
    {
        const bool loud = std::any_of(samples.begin(), samples.end(), [](float value) { return std::fabs(value) > kClickAbove; });
        std::lock_guard lock(m_mutex);
        if (loud && (m_times.empty() || atUs - m_lastLoudUs > kClickSpacingUs / 2))
            m_times.push_back(atUs);
        if (loud)
            m_lastLoudUs = atUs;
    }
    std::vector<int64_t> times() const
    {
        std::lock_guard lock(m_mutex);
        return m_times;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int64_t> m_times;
    int64_t m_lastLoudUs = 0;
};

// The plain monitor recorder of one sink input, on a connection of its own.
class FloorRecorder {
public:
    explicit FloorRecorder(Onsets& onsets) : m_onsets(onsets) {}
    ~FloorRecorder()
    {
        PulseContext::Lock lock(m_context);
        m_stream.reset();
    }

    // Records the monitor of the sink input that process `pid` plays; false when it did not start.
    bool start(pid_t pid)
    {
        if (m_context.connect())
            return false;
        std::string monitor;
        const auto until = std::chrono::steady_clock::now() + 5s;
        while ((m_input == PA_INVALID_INDEX || monitor.empty()) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
            PulseContext::Lock lock(m_context);
            m_context.finish(pa_context_get_sink_info_by_name(
                m_context.context(), "@DEFAULT_SINK@",
                [](pa_context*, const pa_sink_info* info, int eol, void* out) {
                    if (eol == 0 && info != nullptr)
                        *static_cast<std::string*>(out) = info->monitor_source_name;
                },
                &monitor));
            m_wanted = std::to_string(pid);
            m_context.finish(pa_context_get_sink_input_info_list(
                m_context.context(),
                [](pa_context*, const pa_sink_input_info* info, int eol, void* self) {
                    auto* floor = static_cast<FloorRecorder*>(self);
                    const char* process = eol == 0 && info != nullptr
                        ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
                    if (process != nullptr && floor->m_wanted == process)
                        floor->m_input = info->index;
                },
                this));
        }
        if (m_input == PA_INVALID_INDEX || monitor.empty())
            return false;
        PulseContext::Lock lock(m_context);
        m_stream = std::make_unique<quillon::PulseStream>(m_context, "floor", pa_sample_spec { PA_SAMPLE_FLOAT32NE, kRate, 2 });
        pa_stream* stream = m_stream->get();
        if (stream == nullptr || pa_stream_set_monitor_stream(stream, m_input) < 0)
            return false;
        pa_stream_set_read_callback(stream, readCallback, this);
        return m_stream->connectRecord(monitor.c_str(), 480, PA_STREAM_DONT_MOVE) && m_stream->waitReady();
    }

private:
    static void readCallback(pa_stream* stream, size_t, void* self)
    {
        auto* floor = static_cast<FloorRecorder*>(self);
        const int64_t atUs = nowUs();
        quillon::PulseStream::readFloats(stream, [&](const float* samples, size_t count) {
            if (samples != nullptr)
                floor->m_onsets.heard({ samples, count }, atUs);
        });
    }

    Onsets& m_onsets;
    PulseContext m_context;
    std::unique_ptr<quillon::PulseStream> m_stream;
    std::string m_wanted;
    uint32_t m_input = PA_INVALID_INDEX;
};

// The app's way: capture, sender, and a phone that decodes each datagram as it is handed over.
class AppPath {
public:
    // `raise` (may be null) as the app's RealtimeKit: for the pulse thread and the audio queues.
    AppPath(Onsets& onsets, quillon::ThreadPriority* raise)
        : m_main("bench.main", quillon::QueuePriority::userInteractive)
        , m_dispatch(m_main, raise)
        , m_pulse(std::chrono::seconds(5), raise)
        , m_capture(quillon::PulseSystemAudioSource::factory(m_pulse), m_dispatch)
        , m_decoder(quillon::OpusCodec::decoderCreate())
        , m_streamer(
              [this, &onsets](std::span<const uint8_t> bytes, const std::string&, uint16_t) {
                  const int64_t atUs = nowUs();
                  const int count = quillon::OpusCodec::decodeFloat(m_decoder.get(), bytes.data(), int32_t(bytes.size()),
                                                                    m_decoded.data(), int(m_decoded.size()));
                  if (count > 0)
                      onsets.heard({ m_decoded.data(), size_t(count) }, atUs);
              },
              m_dispatch, m_clock)
    {
        m_streamer.setTargets({ { "127.0.0.1", 8765 } });
    }
    ~AppPath()
    {
        m_capture.stop();
        m_streamer.stop();
    }

    uint64_t underruns() const { return m_streamer.underruns(); }

    bool start()
    {
        m_streamer.start();
        m_capture.setOnSamples([this](std::vector<float> samples) { m_streamer.pushSystem(samples); });
        std::promise<std::optional<std::string>> started;
        m_capture.start([&](std::optional<std::string> error) { started.set_value(std::move(error)); });
        return !started.get_future().get();
    }

private:
    quillon::ThreadSerialQueue m_main;
    quillon::LinuxDispatch m_dispatch;
    quillon::SystemClock m_clock;
    PulseContext m_pulse;
    quillon::SystemAudioCapture m_capture;
    quillon::OpusCodec::DecoderHandle m_decoder;
    std::array<float, quillon::OpusCodec::kMaxFrameSamples> m_decoded {};
    AudioStreamer m_streamer;
};

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(fraction * double(values.size() - 1) + 0.5)];
}

struct Added {
    int64_t atUs = 0; // floor arrival
    double ms = 0;
};

// Each floor click after the warm-up with the first app arrival at most kLongestUs after it
// (and not before it by more than a block); clicks without one are counted as missed.
std::vector<Added> pair(const std::vector<int64_t>& floor, const std::vector<int64_t>& app, int64_t fromUs, int& missed)
{
    std::vector<Added> added;
    missed = 0;
    for (int64_t at : floor) {
        if (at < fromUs)
            continue;
        const auto found = std::lower_bound(app.begin(), app.end(), at - 10'000);
        if (found == app.end() || *found - at > kLongestUs)
            ++missed;
        else
            added.push_back({ at, double(*found - at) / 1000.0 });
    }
    return added;
}

std::vector<double> millis(const std::vector<Added>& added, int64_t fromUs, int64_t untilUs)
{
    std::vector<double> values;
    for (const Added& one : added)
        if (one.atUs >= fromUs && one.atUs < untilUs)
            values.push_back(one.ms);
    return values;
}

void addedLatency(benchmark::State& state, std::chrono::seconds length, bool busy, bool realtime)
{
    quillon::bench::DirectRealtime raise;
    if (!SoundServer::get().ready()) {
        state.SkipWithError("scripts/services.sh start-sound could not start a sound server");
        return;
    }
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        Onsets floorOnsets;
        Onsets appOnsets;
        std::vector<Added> added;
        int missed = 0;
        uint64_t underruns = 0;
        int64_t beganUs = 0;
        {
            const quillon::bench::BusyThreads load(busy ? std::max(1u, std::thread::hardware_concurrency()) : 0u);
            ClickPlayer player;
            FloorRecorder floor(floorOnsets);
            AppPath app(appOnsets, realtime ? &raise : nullptr);
            if (player.pid() <= 0 || !floor.start(player.pid()) || !app.start()) {
                state.SkipWithError("the clicks, the floor recorder or the capture did not start");
                return;
            }
            beganUs = nowUs();
            std::this_thread::sleep_until(started + length);
            added = pair(floorOnsets.times(), appOnsets.times(), beganUs + kWarmUpUs, missed);
            underruns = app.underruns();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        std::vector<double> all = millis(added, 0, INT64_MAX);
        state.counters["clicks"] = double(all.size());
        state.counters["missed"] = missed;
        state.counters["underruns"] = double(underruns);
        state.counters["added_p50_ms"] = percentile(all, 0.5);
        state.counters["added_p99_ms"] = percentile(all, 0.99);
        state.counters["added_max_ms"] = all.empty() ? 0.0 : *std::max_element(all.begin(), all.end());
        state.counters["added_min_ms"] = all.empty() ? 0.0 : *std::min_element(all.begin(), all.end());
        if (length >= 120s && !added.empty()) {
            const int64_t firstUs = beganUs + kWarmUpUs;
            const int64_t lastUs = added.back().atUs;
            const double first = percentile(millis(added, firstUs, firstUs + 60'000'000), 0.5);
            const double last = percentile(millis(added, lastUs - 60'000'000, lastUs + 1), 0.5);
            state.counters["drift_p50_ms"] = last - first;
        }
    }
    if (realtime && !raise.granted)
        state.SkipWithError("real-time scheduling not granted (needs root or RLIMIT_RTPRIO)");
    state.SetLabel(quillon::bench::loadLabel(busy, realtime));
}

// 30 s of clicks, alone or beside one busy thread per core; with real time, the app's audio
// threads (pulse thread, capture and send queues) get what RealtimeKit grants on a desktop.
void addedLatencyRun(benchmark::State& state)
{
    addedLatency(state, 30s, state.range(0) != 0, state.range(1) != 0);
}
BENCHMARK(addedLatencyRun)->Apply([](auto* run) { quillon::bench::underLoads(run); });

// The soak, only on request: it runs for minutes.
const bool soakRegistered = [] {
    const char* minutes = std::getenv("QUILLON_BENCH_SOAK_MINUTES");
    if (minutes == nullptr)
        return false;
    const auto length = std::chrono::minutes(std::max(2, std::atoi(minutes)));
    benchmark::RegisterBenchmark("addedLatencySoak", [length](benchmark::State& state) {
        addedLatency(state, std::chrono::duration_cast<std::chrono::seconds>(length), true, true);
    })->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
