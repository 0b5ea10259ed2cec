#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillon::Eco {

// One replicated last-writer-wins register. Wire text: key|ver|writer|value, the version in
// base-36.
struct Register {
    std::string key; // 1 to 8 of a-z, 0-9, "."
    int64_t ver = 0; // at least 0; at most 6 base-36 digits on the wire
    std::string writer; // id of the device that wrote this version
    std::string value; // 1 to 36 user-perceived characters, no "|"; "~" marks a deleted key

    // Nothing when a field breaks its rule or the text would pass 60 UTF-8 bytes.
    std::optional<std::string> encode() const;
    // Nothing unless the text has exactly four valid fields. The byte length is not limited
    // here; control datagrams carry at most 60 bytes anyway.
    static std::optional<Register> parse(std::string_view text);

    bool operator==(const Register&) const = default;
};

// A summary of the registers' keys, versions and writers (not their values), whatever their
// order: the base-36 CRC-32 of "key:ver:writer" items sorted by key and joined by ",".
// "0" for no registers.
std::string registerDigest(std::span<const Register> registers);

} // namespace quillon::Eco
