#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// A control datagram: FF FF FF FF, one type byte, then up to 60 bytes of UTF-8 text with no
// terminator. Every other datagram is audio.
class ControlDatagram {
public:
    static constexpr size_t kHeaderSize = 5;
    static constexpr size_t kMaxTextBytes = 60;

    uint8_t type = 0;
    std::string text; // repaired UTF-8, U+0000 trimmed from both ends

    // At least the five header bytes, starting FF FF FF FF.
    static bool isControl(std::span<const uint8_t> bytes);

    // The header and at most the first 60 bytes of `text` as they stand; the last character
    // may be cut in the middle. Messages with shorter limits cut on characters first
    // (truncatedToUTF8Bytes).
    static std::vector<uint8_t> encode(uint8_t type, std::string_view text);

    // The type and the text of bytes 5..64 (later bytes are ignored), or none for audio.
    static std::optional<ControlDatagram> parse(std::span<const uint8_t> bytes);
};

} // namespace quillon
