// Recording cost: AAC encoding of a phone's stream against real time, the same through the
// recorder's own queue, reading a recording's length as the recordings list does per file, and
// the resident memory of 8 phones recorded for minutes.
#include "../tests/support/fixed_user_folders.h"
#include "../tests/support/opus_tone.h"
#include "../tests/support/program_process.h"
#include "../tests/support/temp_folder.h"
#include "../tests/support/test_signals.h"
#include "audio/audio_format.h"
#include "audio/mac_receiver.h"
#include "audio/mac_recorder.h"
#include "platform/linux/ffmpeg_aac_writer.h"
#include "platform/linux/ffmpeg_audio_file_info.h"
#include "platform/linux/linux_dispatch.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/thread_serial_queue.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quillon::AacFormat;
using quillon::FfmpegAacWriter;
using quillon::FfmpegAudioFileInfo;
using quillon::MacRecorder;
using quillon::test::TempFolder;

using quillon::AudioFormat::kSampleRate;

constexpr size_t kBlock = quillon::AudioFormat::kFrame; // one decoded 10 ms packet
constexpr double kSecondsPerRun = 10;                   // audio per iteration

// Speech-like material: two tones under a slow envelope, and a little noise.
std::vector<float> material(size_t count)
{
    std::vector<float> samples = quillon::signal::noise(count, 7);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        samples[i] = static_cast<float>((0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 1330 * t))
                                            * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t))
                                        + 0.02 * samples[i]);
    }
    return samples;
}

// The encoder on the calling thread: "x_realtime" is seconds of audio per second of CPU.
void BM_AacEncode(benchmark::State& state)
{
    TempFolder scratch;
    const std::vector<float> audio = material(static_cast<size_t>(kSecondsPerRun * kSampleRate));
    int run = 0;
    for (auto _ : state) {
        std::error_code error;
        auto writer = FfmpegAacWriter::create(scratch.path() / (std::to_string(run++) + ".m4a"),
                                              AacFormat {}, error);
        if (!writer) {
            state.SkipWithError(error.message().c_str());
            return;
        }
        for (size_t at = 0; at < audio.size(); at += kBlock)
            writer->append(audio.data() + at, kBlock);
        writer->finish();
    }
    state.counters["x_realtime"] = benchmark::Counter(
        kSecondsPerRun * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AacEncode)->Unit(benchmark::kMillisecond);

// The recorder as the mixer uses it: 10 ms blocks handed over by copy, then the close. Wall
// time, since the work runs on the recorder's queue.
void BM_RecorderWriteAndClose(benchmark::State& state)
{
    TempFolder scratch;
    const quillon::test::FixedUserFolders folders(scratch.path(), scratch.path());
    quillon::SystemClock clock;
    quillon::ThreadSerialQueue main("quillon.bench", quillon::QueuePriority::unspecified);
    quillon::LinuxDispatch dispatch(main);
    const MacRecorder::Services services { folders, &FfmpegAacWriter::create, clock, dispatch };
    const std::vector<float> audio = material(static_cast<size_t>(kSecondsPerRun * kSampleRate));
    for (auto _ : state) {
        auto recorder = MacRecorder::create(services, "Bench");
        if (!recorder) {
            state.SkipWithError("cannot create the recording");
            return;
        }
        for (size_t at = 0; at < audio.size(); at += kBlock)
            recorder->write(std::vector<float>(audio.begin() + at, audio.begin() + at + kBlock));
        recorder->closeAndWait();
    }
    state.counters["x_realtime"] = benchmark::Counter(
        kSecondsPerRun * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecorderWriteAndClose)->UseRealTime()->Unit(benchmark::kMillisecond);

// The length of one recording of the given minutes, as each entry of the recordings list reads it.
void BM_RecordingLength(benchmark::State& state)
{
    TempFolder scratch;
    const fs::path path = scratch.path() / "long.m4a";
    {
        std::error_code error;
        auto writer = FfmpegAacWriter::create(path, AacFormat {}, error);
        if (!writer) {
            state.SkipWithError(error.message().c_str());
            return;
        }
        const std::vector<float> minute = material(60 * kSampleRate);
        for (int64_t m = 0; m < state.range(0); ++m)
            writer->append(minute.data(), minute.size());
    }
    const FfmpegAudioFileInfo info;
    for (auto _ : state)
        benchmark::DoNotOptimize(info.seconds(path));
}
BENCHMARK(BM_RecordingLength)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

// Real recorder queues that the benchmark can wait on, so that a backlog of blocks never counts
// as memory held by the recording itself.
class WaitableDispatch final : public quillon::Dispatch {
public:
    explicit WaitableDispatch(quillon::SerialQueue& main) : m_main(main) {}

    quillon::Executor& main() override { return m_main; }
    quillon::Executor& utility() override { return m_main; }
    std::unique_ptr<quillon::SerialQueue> makeSerialQueue(std::string label, quillon::QueuePriority priority) override
    {
        auto queue = std::make_unique<quillon::ThreadSerialQueue>(std::move(label), priority);
        m_queues.push_back(queue.get());
        return queue;
    }

    // Waits until every queue made so far ran what was posted to it. Only while they all exist.
    void drain()
    {
        for (quillon::SerialQueue* queue : m_queues)
            queue->sync([] {});
    }

private:
    quillon::SerialQueue& m_main;
    std::vector<quillon::SerialQueue*> m_queues; // not owned
};

// Eight phones recorded as the mixer records them (each datagram decoded, copied and handed to
// the phone's recorder), faster than real time: one second of every phone at a time, then the
// queues are waited on. Resident memory is read after a 30 s warm-up and at the end;
// "rss_growth_kb" is the difference, over the range's seconds less the warm-up.
void BM_RecordingMemory(benchmark::State& state)
{
    constexpr int kPhones = 8;
    constexpr int kWarmUpSeconds = 30;
    const int64_t seconds = state.range(0);
    TempFolder scratch;
    const quillon::test::FixedUserFolders folders(scratch.path(), scratch.path());
    quillon::SystemClock clock;
    quillon::ThreadSerialQueue main("quillon.bench", quillon::QueuePriority::unspecified);
    WaitableDispatch dispatch(main);
    const MacRecorder::Services services { folders, &FfmpegAacWriter::create, clock, dispatch };
    quillon::test::OpusTone tone(330, 0.4f);
    std::vector<std::vector<uint8_t>> second;
    for (int i = 0; i < 100; ++i)
        second.push_back(tone.nextPacket());
    const auto phone = [](int i) { return "10.0.2." + std::to_string(i + 1); };
    const auto resident = [] { return quillon::test::ProgramProcess::residentKbOf("self").value_or(0); };

    for (auto _ : state) {
        quillon::MacReceiver receiver(clock);
        for (int i = 0; i < kPhones; ++i) {
            receiver.accept(phone(i), "Phone", "");
            auto recorder = MacRecorder::create(services, "Phone " + std::to_string(i));
            if (!recorder) {
                state.SkipWithError("cannot create the recording");
                return;
            }
            receiver.setRecorder(phone(i), std::move(recorder));
        }
        long warm = 0;
        for (int64_t s = 1; s <= seconds; ++s) {
            for (const auto& packet : second)
                for (int i = 0; i < kPhones; ++i)
                    receiver.handleAudio(packet, phone(i));
            dispatch.drain();
            if (s == kWarmUpSeconds)
                warm = resident();
        }
        const long end = resident();
        state.counters["rss_growth_kb"] = static_cast<double>(end - warm);
        state.counters["rss_end_mb"] = static_cast<double>(end) / 1024.0;
        state.counters["audio_s_measured"] = static_cast<double>(seconds - kWarmUpSeconds);
        for (int i = 0; i < kPhones; ++i)
            receiver.remove(phone(i));
    }
}
BENCHMARK(BM_RecordingMemory)->Arg(300)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
