/*
 * Builds and reads control datagrams; parse relies on isControl to tell them from audio.
 */
#include "wire/control_datagram.h"

#include "platform/ascii_text.h"
#include "wire/utf8_text.h"

#include <algorithm>

namespace quillon {
namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr size_t kMarkerSize = 4;

} // namespace

bool ControlDatagram::isControl(std::span<const uint8_t> bytes)
{
    // The size is tested first, so the marker check cannot read past a short datagram.
    return bytes.size() >= kHeaderSize
           && std::all_of(bytes.begin(), bytes.begin() + kMarkerSize,
                          [](uint8_t byte) { return byte == kMarker; });
}

std::vector<uint8_t> ControlDatagram::encode(uint8_t type, std::string_view text)
{
    const size_t textSize = std::min(text.size(), kMaxTextBytes);
    // Filling everything with the marker writes the first four bytes; type and text then overwrite
    // the rest. The text "50" gives 7 bytes.
    std::vector<uint8_t> bytes(kHeaderSize + textSize, kMarker);
    bytes[kMarkerSize] = type;
    std::copy_n(text.begin(), textSize, bytes.begin() + kHeaderSize);
    return bytes;
}

std::optional<ControlDatagram> ControlDatagram::parse(std::span<const uint8_t> bytes)
{
    if (!isControl(bytes))
        return std::nullopt;
    // isControl has ensured at least five bytes, so the subtraction cannot wrap; exactly five give
    // an empty text.
    const auto textBytes = bytes.subspan(kHeaderSize, std::min(bytes.size() - kHeaderSize, kMaxTextBytes));
    const std::string text = repairedUTF8(
        std::string_view(reinterpret_cast<const char*>(textBytes.data()), textBytes.size()));
    // U+0000 is the single byte 00 in UTF-8, so trimming bytes trims exactly those characters.
    return ControlDatagram { bytes[kMarkerSize], std::string(trimmedOf(text, std::string_view("\0", 1))) };
}

} // namespace quillon
