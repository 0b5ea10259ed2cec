// Datagram throughput of the UDP endpoint on loopback, and the cost of the control datagram
// framing and the text cutting done for every control message.
#include "wire/control_datagram.h"
#include "wire/udp_endpoint.h"
#include "wire/utf8_text.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quillon::ControlDatagram;
using quillon::UDPEndpoint;

// One sender (the benchmark thread) sends 200-byte datagrams as fast as it can to a second
// endpoint on 127.0.0.1 whose reader only counts them. Loss shows where the reader or the
// socket buffer cannot keep up.
void BM_LoopbackDatagrams(benchmark::State& state)
{
    std::atomic<int64_t> received { 0 };
    auto receiver = std::make_shared<UDPEndpoint>("127.0.0.1");
    auto sender = std::make_shared<UDPEndpoint>("127.0.0.1");
    if (!receiver->start(0) || !sender->start(0)) {
        state.SkipWithError("cannot bind 127.0.0.1");
        return;
    }
    receiver->setOnPacket([&received](std::span<const uint8_t>, const std::string&, uint16_t) {
        received.fetch_add(1, std::memory_order_relaxed);
    });
    const std::vector<uint8_t> datagram(200, 0x5A);
    const std::string host = "127.0.0.1";
    const uint16_t port = receiver->port();

    int64_t sent = 0;
    for (auto _ : state) {
        sender->send(datagram, host, port);
        ++sent;
    }
    // Let the reader finish what is already queued before counting.
    for (int64_t last = -1; received.load() != last;) {
        last = received.load();
        std::this_thread::sleep_for(20ms);
    }
    receiver->stop();
    const auto arrived = static_cast<double>(received.load());
    state.counters["sent_per_s"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
    state.counters["received_per_s"] = benchmark::Counter(arrived, benchmark::Counter::kIsRate);
    state.counters["loss_pct"] = sent == 0 ? 0.0 : 100.0 * (1.0 - arrived / static_cast<double>(sent));
}
BENCHMARK(BM_LoopbackDatagrams)->UseRealTime()->MinTime(1.0);

// A 50-byte announcement-sized text with two- and four-byte characters.
const std::string kText = "Party at 9 \xE2\x80\x94 caf\xC3\xA9 \xF0\x9F\x8E\xB5 bring snacks & good vibes!";

void BM_ControlDatagramEncode(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ControlDatagram::encode(0x36, kText));
}
BENCHMARK(BM_ControlDatagramEncode);

void BM_ControlDatagramParse(benchmark::State& state)
{
    std::vector<uint8_t> bytes = ControlDatagram::encode(0x36, kText + kText);
    if (state.range(0) != 0)
        bytes[20] = 0xFF; // an invalid byte takes the repairing path
    for (auto _ : state)
        benchmark::DoNotOptimize(ControlDatagram::parse(bytes));
    state.SetLabel(state.range(0) != 0 ? "invalid byte" : "valid");
}
BENCHMARK(BM_ControlDatagramParse)->Arg(0)->Arg(1);

void BM_TruncatedToUTF8Bytes(benchmark::State& state)
{
    const std::string text = kText + kText + kText;
    const auto limit = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(quillon::truncatedToUTF8Bytes(text, limit));
    state.SetLabel(limit >= text.size() ? "fits" : "cut");
}
BENCHMARK(BM_TruncatedToUTF8Bytes)->Arg(40)->Arg(50)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
