#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon {

// A whole decimal integer: an optional "+" or "-", then one or more ASCII digits and nothing
// else; none when the text is anything else or the value does not fit 64 bits.
std::optional<int64_t> parseDecimalInteger(std::string_view text);

} // namespace quillon
