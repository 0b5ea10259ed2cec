// The receive mixer under hostile traffic: arbitrary datagrams (bare and timed) from two phones,
// anchors and clock offsets from anywhere in 64 bits, wild output latencies and settings, with
// renders in between. Every render must give finite samples within -1 to 1.
//
// Input: one byte of start flags (bit 0: timed audio on), then records of an operation byte, a
// length (one byte, or two little-endian ones when the operation's top bit is set) and that many
// payload bytes (cut short at the end of the input).
#include "../tests/support/manual_clock.h"
#include "audio/mac_receiver.h"
#include "wire/eco_anchor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace {

using quillon::MacReceiver;
using quillon::RxPeer;
using quillon::test::ManualClock;

constexpr std::string_view kPhoneA = "10.0.0.2"; // plays on the system output ""
constexpr std::string_view kPhoneB = "10.0.0.3"; // plays on "b"
constexpr int kMaxRender = 8192;

// Reads little-endian integers from a payload, zeros past its end.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : m_bytes(bytes) { }
    uint64_t take(size_t size)
    {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i, ++m_at)
            value |= uint64_t { m_at < m_bytes.size() ? m_bytes[m_at] : uint8_t { 0 } } << (8 * i);
        return value;
    }
    int64_t takeSigned() { return static_cast<int64_t>(take(8)); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;
};

void render(MacReceiver& receiver, std::string_view uid, int count)
{
    static std::vector<float> out(kMaxRender);
    receiver.render(uid, out.data(), count);
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(out[size_t(i)]) || std::abs(out[size_t(i)]) > 1.0f)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    ManualClock clock;
    MacReceiver receiver(clock);
    receiver.accept(kPhoneA, "A", "");
    receiver.accept(kPhoneB, "B", "b");
    receiver.setEcoAudio((data[0] & 1) != 0);

    const std::span<const uint8_t> input(data + 1, size - 1);
    for (size_t at = 0; at + 1 < input.size();) {
        // With the top bit the length takes two bytes, for datagrams up to the reader's 2048.
        const uint8_t op = input[at];
        const size_t lengthBytes = op & 0x80 && at + 2 < input.size() ? 2 : 1;
        const size_t wanted = lengthBytes == 2 ? (input[at + 1] | size_t { input[at + 2] } << 8) % 2049 : input[at + 1];
        const size_t start = at + 1 + lengthBytes;
        const size_t length = std::min(wanted, input.size() - start);
        const std::span<const uint8_t> payload = input.subspan(start, length);
        at = start + length;
        Reader reader(payload);

        switch (op % 8) {
        case 0:
            receiver.handleAudio(payload, kPhoneA);
            break;
        case 1:
            receiver.handleAudio(payload, kPhoneB);
            break;
        case 2:
            receiver.setAnchor(kPhoneA,
                               quillon::Eco::Anchor::parse({ reinterpret_cast<const char*>(payload.data()), length }));
            break;
        case 3: {
            const bool other = reader.take(1) & 1;
            render(receiver, other ? "b" : "", static_cast<int>(reader.take(2) % (kMaxRender + 1)));
            break;
        }
        case 4: { // a probe exchange: any offset, a round trip the filter takes
            const int64_t offset = reader.takeSigned();
            const auto rtt = static_cast<int64_t>(reader.take(3));
            receiver.withPeer(op & 8 ? kPhoneB : kPhoneA,
                              [&](RxPeer& peer) { peer.clock.add(0, offset, offset, rtt); });
            break;
        }
        case 5:
            clock.us += static_cast<int64_t>(reader.take(3));
            clock.wall += 0.01;
            break;
        case 6:
            receiver.setEcoAudio(reader.take(1) & 1);
            receiver.setDelayMs(static_cast<int>(reader.take(2) % 500));
            receiver.setGateDb(-static_cast<float>(reader.take(1)));
            receiver.setGlobalMuted(reader.take(1) == 1);
            receiver.setOutLatencyUs(op & 8 ? "b" : "", reader.takeSigned());
            receiver.withPeer(kPhoneA, [&](RxPeer& peer) {
                peer.gain = static_cast<float>(reader.take(1)) / 128.0f;
                peer.muted = reader.take(1) == 1;
            });
            break;
        case 7: { // the microphone monitor, or phone B leaving and coming back
            if (op & 8) {
                receiver.remove(kPhoneB);
                receiver.accept(kPhoneB, "B", "b");
                break;
            }
            std::vector<float> samples(length);
            for (size_t i = 0; i < length; ++i)
                samples[i] = (static_cast<float>(payload[i]) - 128.0f) / 64.0f; // beyond full scale
            receiver.pushLocal(samples, op & 16 ? "b" : "");
            break;
        }
        }
    }
    receiver.healthReport();
    receiver.snapshot();
    return 0;
}
