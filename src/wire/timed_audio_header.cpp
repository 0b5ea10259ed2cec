/*
 * Writes and reads the fixed header byte by byte, so the result does not depend on the machine's
 * byte order.
 */
#include "wire/timed_audio_header.h"

#include <algorithm>
#include <array>

namespace quillon {
namespace {

constexpr std::array<uint8_t, 4> kMarker { 0xFF, 0xFF, 0xFF, 0xFE };
constexpr uint8_t kVersion = 1;

} // namespace

void TimedAudioHeader::encode(uint8_t sid, uint32_t seq, std::span<uint8_t, kSize> out)
{
    std::copy(kMarker.begin(), kMarker.end(), out.begin());
    out[4] = kVersion;
    out[5] = sid;
    out[6] = static_cast<uint8_t>(seq >> 24);
    out[7] = static_cast<uint8_t>(seq >> 16);
    out[8] = static_cast<uint8_t>(seq >> 8);
    out[9] = static_cast<uint8_t>(seq);
}

std::optional<TimedAudioHeader> TimedAudioHeader::parse(std::span<const uint8_t> bytes)
{
    // The size test comes first because the marker comparison and the indexed reads below need
    // those bytes to exist.
    if (bytes.size() <= kSize || !std::equal(kMarker.begin(), kMarker.end(), bytes.begin()) || bytes[4] != kVersion)
        return std::nullopt;
    const uint32_t seq =
        uint32_t { bytes[6] } << 24 | uint32_t { bytes[7] } << 16 | uint32_t { bytes[8] } << 8 | uint32_t { bytes[9] };
    // The packet is a view, not a copy: the caller's buffer must outlive its use.
    return TimedAudioHeader { bytes[5], seq, bytes.subspan(kSize) };
}

} // namespace quillon
