#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::EcoRoom {

// A link that joins a party room: the room code and, when known, where the leader can be
// reached and its name. The leading desktop shows, copies and draws it as a QR code; people type
// or paste it (or just the code) to join. Pure functions, callable from any thread.
//
// Text: a base, the code, then "?" and the items "ip=", "p=" and "n=" joined by "&", each only
// when present, values form-encoded.
struct JoinLink {
    std::string code;                // a valid room code
    std::optional<std::string> ip;   // a valid IPv4 address
    std::optional<uint16_t> port;    // 1 to 65535
    std::optional<std::string> name; // 1 to 24 bytes, cleaned like every room name

    static constexpr std::string_view kAppBase = "tessaline://join/";
    static constexpr size_t kMaxTypedCharacters = 400;

    // "https://", the maker's web host (a setting of the build), "/get/r/".
    static std::string webBase();

    // Nothing unless `code` is a valid room code as it stands. An invalid address, a port
    // outside 1 to 65535 or a blank name is left out; a name is written cleaned.
    static std::optional<std::string> build(std::string_view code, std::optional<std::string_view> ip,
                                            std::optional<int> port, std::optional<std::string_view> name,
                                            bool useAppScheme);

    // A web link (also with "www." before the host), an app link or a bare code, with white
    // space around it; nothing when the text yields no valid code, is empty or is longer than
    // 400 characters. Broken or unknown query items are skipped one by one.
    static std::optional<JoinLink> parse(std::string_view text);

    bool operator==(const JoinLink&) const = default;
};

// The application/x-www-form-urlencoded form of the text's bytes: "+" for a space, ASCII
// letters, digits and ".-*_" as they are, every other byte as "%" and two upper-case
// hexadecimal digits.
std::string formEncode(std::string_view text);

} // namespace quillon::EcoRoom
