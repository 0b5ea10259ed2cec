#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillon {

// The 10-byte header of a timed audio datagram: FF FF FF FE, version 1, the low byte of the
// session id, the sequence number big-endian; the Opus packet follows. Its first bytes never
// read as a control datagram's marker.
struct TimedAudioHeader {
    static constexpr size_t kSize = 10;

    uint8_t sid = 0;                 // low 8 bits of the sender's session id
    uint32_t seq = 0;
    std::span<const uint8_t> packet; // the Opus packet, within the parsed bytes

    // Writes the header into the first kSize bytes of the caller's datagram; allocates nothing,
    // so the sender's tick can use it.
    static void encode(uint8_t sid, uint32_t seq, std::span<uint8_t, kSize> out);

    // The header and the packet behind it, or none when the bytes are not timed: fewer than 11
    // (a header needs at least one packet byte after it), another marker or another version.
    static std::optional<TimedAudioHeader> parse(std::span<const uint8_t> bytes);
};

} // namespace quillon
