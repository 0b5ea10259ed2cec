/*
 * Writes and reads a query and its delay in milliseconds, joined by a bar.
 */
#include "wire/delay_answer.h"

#include "wire/decimal_text.h"

namespace quillon {

std::string DelayAnswer::encode() const
{
    return query + '|' + std::to_string(delayMs);
}

std::optional<DelayAnswer> DelayAnswer::parse(std::string_view text)
{
    // The last bar separates the delay, so the query may contain bars: "a|b|120" gives "a|b" and
    // 120.
    const size_t bar = text.rfind('|');
    if (bar == std::string_view::npos)
        return std::nullopt;
    const auto delay = parseDecimalInteger(text.substr(bar + 1));
    if (!delay)
        return std::nullopt;
    return DelayAnswer { std::string(text.substr(0, bar)), *delay };
}

} // namespace quillon
