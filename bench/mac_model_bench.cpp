// The main model's packet handler on the network queue: a control datagram is parsed and posted
// to the main queue (the hop every phone message takes), and audio from an unknown sender is
// rejected by the mixer and the rate gate without leaving the network queue.

#include <benchmark/benchmark.h>

#include "audio/mac_receiver.h"
#include "models/ask_gate.h"
#include "models/mac_model.h"
#include "platform/linux/system_clock.h"
#include "wire/control_datagram.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillon;

// A main queue that only counts: the cost measured is the parse and the post, not the work
// that runs later on the main thread.
class CountingQueue final : public Executor {
public:
    void post(Task task) override
    {
        benchmark::DoNotOptimize(task);
        ++posted;
    }
    void postAfter(std::chrono::microseconds, Task task) override { post(std::move(task)); }
    std::unique_ptr<RepeatingTimer> startTimer(std::chrono::microseconds, std::chrono::microseconds,
                                               std::chrono::microseconds, Task) override
    {
        return nullptr;
    }
    std::atomic<int64_t> posted { 0 };
};

struct Intake {
    SystemClock clock;
    MacReceiver receiver { clock };
    AskGate gate { clock };
    CountingQueue main;
    std::weak_ptr<MacModel> model; // gone: the posted tasks would do nothing
};

void BM_ControlDatagramParseAndPost(benchmark::State& state)
{
    Intake intake;
    const std::vector<uint8_t> status = ControlDatagram::encode('*', "playing,42");
    const std::string host = "10.0.0.2";
    for (auto _ : state)
        MacModel::handlePacket(status, host, 50000, intake.receiver, intake.gate, intake.model, intake.main);
    state.counters["posted"] = static_cast<double>(intake.main.posted.load());
}
BENCHMARK(BM_ControlDatagramParseAndPost);

// A stray phone's audio: no peer, and the gate lets one request through per 2 s, so in steady
// state nothing is posted.
void BM_AudioFromUnknownSenderRejected(benchmark::State& state)
{
    Intake intake;
    const std::vector<uint8_t> audio(160, 0x5A);
    const std::string host = "10.0.0.3";
    for (auto _ : state)
        MacModel::handlePacket(audio, host, 8765, intake.receiver, intake.gate, intake.model, intake.main);
    state.counters["posted"] = static_cast<double>(intake.main.posted.load());
}
BENCHMARK(BM_AudioFromUnknownSenderRejected);

} // namespace

BENCHMARK_MAIN();
