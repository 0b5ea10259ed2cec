#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Clock probe texts: a probe is n|t1, a reply n|t1|t2|t3, every number in base-36.
namespace quillon::Eco {

// The four numbers in base-36 joined by "|"; nothing when any is negative.
std::optional<std::string> encodeIntQuad(const std::array<int64_t, 4>& numbers);

// Exactly two fields of 1 to 12 base-36 digits each.
std::optional<std::array<int64_t, 2>> parseIntPair(std::string_view text);

// Exactly four fields of 1 to 12 base-36 digits each.
std::optional<std::array<int64_t, 4>> parseIntQuad(std::string_view text);

} // namespace quillon::Eco
