/*
 * Writes and reads clock probe texts as fixed-size lists of base-36 numbers. One template parses
 * both sizes, and a single bad field rejects the whole text.
 */
#include "wire/eco_probe_text.h"

#include "wire/eco_base36.h"

#include <algorithm>

namespace quillon::Eco {
namespace {

template<size_t Count>
std::optional<std::array<int64_t, Count>> parseInts(std::string_view text)
{
    const auto fields = splitFields(text);
    // Empty pieces count as fields, so "1|2|" has three and is no pair.
    if (fields.size() != Count)
        return std::nullopt;
    std::array<int64_t, Count> numbers {};
    for (size_t i = 0; i < Count; ++i) {
        const auto number = decodeBase36(fields[i]);
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    return numbers;
}

} // namespace

std::optional<std::string> encodeIntQuad(const std::array<int64_t, 4>& numbers)
{
    // base36 needs numbers of at least 0, so this check must come first.
    if (std::any_of(numbers.begin(), numbers.end(), [](int64_t n) { return n < 0; }))
        return std::nullopt;
    return base36(numbers[0]) + '|' + base36(numbers[1]) + '|' + base36(numbers[2]) + '|' + base36(numbers[3]);
}

std::optional<std::array<int64_t, 2>> parseIntPair(std::string_view text)
{
    return parseInts<2>(text);
}

std::optional<std::array<int64_t, 4>> parseIntQuad(std::string_view text)
{
    return parseInts<4>(text);
}

} // namespace quillon::Eco
