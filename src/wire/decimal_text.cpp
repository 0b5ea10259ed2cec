#include "wire/decimal_text.h"

#include <charconv>

namespace quillon {

std::optional<int64_t> parseDecimalInteger(std::string_view text)
{
    // One sign at most: what follows it must be a digit ("+-5" and "--5" fail).
    const bool hasSign = !text.empty() && (text.front() == '+' || text.front() == '-');
    const std::string_view digits = hasSign ? text.substr(1) : text;
    if (digits.empty() || digits.front() < '0' || digits.front() > '9')
        return std::nullopt;
    // from_chars takes a "-" itself, but no "+".
    const std::string_view number = text.front() == '+' ? digits : text;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

} // namespace quillon
