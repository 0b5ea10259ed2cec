// The main model's packet handler on the network queue: a control datagram is parsed and handed
// over to the main queue (the hop every phone message takes) or dropped when the hand-over is
// full, and audio from an unknown sender is rejected by the mixer and the rate gate without
// leaving the network queue.

#include <benchmark/benchmark.h>

#include "audio/mac_receiver.h"
#include "eco/mac_eco.h"
#include "models/ask_gate.h"
#include "models/mac_model.h"
#include "platform/bounded_hand_off.h"
#include "platform/linux/system_clock.h"
#include "wire/control_datagram.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillon;

// A main queue that runs each task at once, or never (a main thread that fell behind).
class InlineQueue final : public Executor {
public:
    explicit InlineQueue(bool runs) : m_runs(runs) {}
    void post(Task task) override
    {
        ++posted;
        if (m_runs)
            task();
    }
    void postAfter(std::chrono::microseconds, Task task) override { post(std::move(task)); }
    std::unique_ptr<RepeatingTimer> startTimer(std::chrono::microseconds, std::chrono::microseconds,
                                               std::chrono::microseconds, Task) override
    {
        return nullptr;
    }
    int64_t posted = 0;

private:
    const bool m_runs;
};

// The model is gone, so the tasks that reach the main queue do nothing: the cost measured is
// the parse and the hand-over.
struct Intake {
    explicit Intake(bool mainRuns) : main(mainRuns) {}

    SystemClock clock;
    InlineQueue main;
    MacModel::Intake partners { std::make_shared<MacReceiver>(clock), std::make_shared<AskGate>(clock),
                                std::make_shared<BoundedHandOff>(main, clock, MacModel::kIntakeCapacity,
                                                                 MacModel::kIntakeBatch, "bench"),
                                {}, {}, std::make_shared<PublishedPtr<MacEco>>(), &clock };
};

// One phone's playback status, once per iteration.
void sendStatuses(benchmark::State& state, Intake& intake)
{
    const std::vector<uint8_t> status = ControlDatagram::encode('*', "playing,42");
    const std::string host = "10.0.0.2";
    for (auto _ : state)
        MacModel::handlePacket(status, host, 50000, intake.partners);
}

void BM_ControlDatagramParseAndHandOver(benchmark::State& state)
{
    Intake intake(true);
    sendStatuses(state, intake);
    state.counters["posted"] = static_cast<double>(intake.main.posted);
}
BENCHMARK(BM_ControlDatagramParseAndHandOver);

// The main queue has fallen behind and the hand-over is full: what a flood datagram costs the
// network queue before it is dropped.
void BM_ControlDatagramDroppedWhenFull(benchmark::State& state)
{
    Intake intake(false);
    sendStatuses(state, intake);
    state.counters["dropped"] = static_cast<double>(intake.partners.toMain->dropped());
}
BENCHMARK(BM_ControlDatagramDroppedWhenFull);

// A stray phone's audio: no peer, and the gate lets one request through per 2 s, so in steady
// state nothing is handed over.
void BM_AudioFromUnknownSenderRejected(benchmark::State& state)
{
    Intake intake(true);
    const std::vector<uint8_t> audio(160, 0x5A);
    const std::string host = "10.0.0.3";
    for (auto _ : state)
        MacModel::handlePacket(audio, host, 8765, intake.partners);
    state.counters["posted"] = static_cast<double>(intake.main.posted);
}
BENCHMARK(BM_AudioFromUnknownSenderRejected);

} // namespace

BENCHMARK_MAIN();
