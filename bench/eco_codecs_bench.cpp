// The device-sync texts and the per-datagram estimators: each parse and encode, the digest
// of a full register set, and the tracker and clock filter per call.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "wire/eco_anchor.h"
#include "wire/eco_caps.h"
#include "wire/eco_clock_filter.h"
#include "wire/eco_crc32.h"
#include "wire/eco_probe_text.h"
#include "wire/eco_register.h"
#include "wire/eco_seq_tracker.h"
#include "wire/eco_state_message.h"

namespace {

namespace Eco = quillon::Eco;

// Parses `text` with `parse` on every iteration.
template<typename Parse>
void parseEach(benchmark::State& state, Parse parse, const std::string& text)
{
    // The caller has already built the text, so encoding it stays out of the timing; the loop
    // covers the parse and the destruction of its result.
    for (auto _ : state) {
        auto parsed = parse(text);
        // Without this the result would be unused, and the optimiser could drop the work being
        // measured.
        benchmark::DoNotOptimize(parsed);
    }
}

// Encodes `record` on every iteration.
template<typename Record>
void encodeEach(benchmark::State& state, const Record& record)
{
    for (auto _ : state) {
        auto text = record.encode();
        benchmark::DoNotOptimize(text);
    }
}

const Eco::Anchor kAnchor { "1", 0, 5'120'000, "o48m10" };
const Eco::Caps kCaps { 1, 'm', 271, "ab12", true };
const Eco::Register kRegister { "fx", 3, "ab12", "Chipmunk" };
// Same stamp and id as the plain register, but the value holds one two-byte and two four-byte
// UTF-8 sequences, so the two parse figures can be set side by side.
const Eco::Register kUnicodeRegister { "name", 3, "ab12", "Caf\xc3\xa9 \xf0\x9f\x87\xab\xf0\x9f\x87\xb7" };
const std::array<int64_t, 4> kQuad { 12345, 987'654'321'000, 987'654'330'000, 987'654'331'000 };
const Eco::StateMessage kDigest { Eco::StateMessage::Digest { "1fa0u42", 16 } };
const Eco::StateMessage kPull { Eco::StateMessage::Pull { { "fx", "dj", "eq", "rx.eq" } } };

// The encode result is dereferenced unchecked, so the constant must stay encodable. The temporary
// lives until the call returns, which keeps the text reference valid throughout the loop.
void anchorParse(benchmark::State& state) { parseEach(state, Eco::Anchor::parse, *kAnchor.encode()); }
void anchorEncode(benchmark::State& state) { encodeEach(state, kAnchor); }
void capsParse(benchmark::State& state) { parseEach(state, Eco::Caps::parse, *kCaps.encode()); }
void capsEncode(benchmark::State& state) { encodeEach(state, kCaps); }
void registerParse(benchmark::State& state) { parseEach(state, Eco::Register::parse, *kRegister.encode()); }
void registerParseUnicode(benchmark::State& state) { parseEach(state, Eco::Register::parse, *kUnicodeRegister.encode()); }
void registerEncode(benchmark::State& state) { encodeEach(state, kRegister); }
void probeQuadParse(benchmark::State& state) { parseEach(state, Eco::parseIntQuad, *Eco::encodeIntQuad(kQuad)); }

void probeQuadEncode(benchmark::State& state)
{
    // The quad is a plain array without an encode member, so encodeEach cannot take it and the
    // loop is written out here.
    for (auto _ : state) {
        auto text = Eco::encodeIntQuad(kQuad);
        benchmark::DoNotOptimize(text);
    }
}

void stateDigestParse(benchmark::State& state) { parseEach(state, Eco::parseStateMessage, *kDigest.encode()); }
void statePullParse(benchmark::State& state) { parseEach(state, Eco::parseStateMessage, *kPull.encode()); }
void stateDigestEncode(benchmark::State& state) { encodeEach(state, kDigest); }

void registerDigest16(benchmark::State& state)
{
    std::vector<Eco::Register> registers;
    // Filled from key15 with stamp 1015 down to key0 with stamp 1000, so the digest is not handed
    // its registers in ascending order.
    for (int i = 15; i >= 0; --i)
        registers.push_back({ "key" + std::to_string(i), 1000 + i, "ab12", "value" });
    for (auto _ : state) {
        auto digest = Eco::registerDigest(registers);
        benchmark::DoNotOptimize(digest);
    }
}

void crc32Of60Bytes(benchmark::State& state)
{
    const std::string bytes(60, 'x');
    for (auto _ : state) {
        auto crc = Eco::crc32(bytes);
        benchmark::DoNotOptimize(crc);
    }
    // Set after the loop, when the iteration count is final. The 60 must match the length of the
    // string above: 1000 iterations report 60,000 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 60);
}

// One phone's stream: in order, arrival wobbling by up to 3 ms.
void seqTrackerUpdate(benchmark::State& state)
{
    // Kept outside the loop so that each update meets the state left by the earlier ones.
    quillon::EcoSeqTracker tracker;
    uint32_t seq = 0;
    int64_t at = 1'000'000;
    for (auto _ : state) {
        // The wobble runs from 0 to 3000 and falls back to 0, still less than the 10,000 step:
        // sequence 6 arrives at offset 63,000 and 7 at 70,000, so arrival times keep rising.
        auto result = tracker.update(1, seq, at + (seq % 7) * 500);
        benchmark::DoNotOptimize(result);
        ++seq;
        at += 10'000;
    }
}

// Steady state: both lists full, round trips varying so the best sample moves.
void clockFilterAdd(benchmark::State& state)
{
    quillon::EcoClockFilter filter;
    int64_t t1 = 1'000'000;
    int64_t n = 0;
    for (auto _ : state) {
        // Cycles through eleven even values from 4000 to 7000, so the halving below is exact.
        const int64_t rtt = 4000 + (n++ % 11) * 300;
        const int64_t t2 = t1 + 250'000 + rtt / 2;
        // First call: 1,000,000, 1,252,000, 1,252,100 and 1,004,100. Less the 100 spent between
        // the middle two, the round trip is 4000, and the offset is 250,000 on every call.
        benchmark::DoNotOptimize(filter.add(t1, t2, t2 + 100, t1 + rtt + 100));
        t1 += 1'000'000;
    }
}

} // namespace

// Registration is what makes a function run; one defined above but not listed here would be left
// out.
BENCHMARK(anchorParse);
BENCHMARK(anchorEncode);
BENCHMARK(capsParse);
BENCHMARK(capsEncode);
BENCHMARK(registerParse);
BENCHMARK(registerParseUnicode);
BENCHMARK(registerEncode);
BENCHMARK(probeQuadParse);
BENCHMARK(probeQuadEncode);
BENCHMARK(stateDigestParse);
BENCHMARK(statePullParse);
BENCHMARK(stateDigestEncode);
BENCHMARK(registerDigest16);
BENCHMARK(crc32Of60Bytes);
BENCHMARK(seqTrackerUpdate);
BENCHMARK(clockFilterAdd);

BENCHMARK_MAIN();
