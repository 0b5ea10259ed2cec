// The timed audio header on arbitrary datagrams. What parses is never a control datagram, its
// packet is the rest of the datagram, and encoding its fields gives back the first ten bytes.
#include "wire/control_datagram.h"
#include "wire/timed_audio_header.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using quillon::TimedAudioHeader;
    const std::span<const uint8_t> bytes(data, size);
    const auto header = TimedAudioHeader::parse(bytes);
    if (!header) {
        check(size <= TimedAudioHeader::kSize || data[0] != 0xFF || data[1] != 0xFF || data[2] != 0xFF
              || data[3] != 0xFE || data[4] != 1);
        return 0;
    }
    check(!quillon::ControlDatagram::isControl(bytes));
    check(header->packet.data() == data + TimedAudioHeader::kSize);
    check(header->packet.size() == size - TimedAudioHeader::kSize && !header->packet.empty());

    std::array<uint8_t, TimedAudioHeader::kSize> encoded {};
    TimedAudioHeader::encode(header->sid, header->seq, encoded);
    check(std::equal(encoded.begin(), encoded.end(), data));
    return 0;
}
