/*
 * Trims by narrowing a view into the caller's text, and lower-cases into a new string.
 */
#include "platform/ascii_text.h"

#include <algorithm>

namespace quillon {

std::string_view trimmedOf(std::string_view text, std::string_view bytes)
{
    const size_t first = text.find_first_not_of(bytes);
    if (first == std::string_view::npos)
        return {};
    // A byte to keep exists here, so the second search succeeds too: " ab " gives first 1, last 2,
    // length 2.
    return text.substr(first, text.find_last_not_of(bytes) - first + 1);
}

std::string_view trimmedSpacesAndTabs(std::string_view text)
{
    return trimmedOf(text, " \t");
}

std::string asciiLowercased(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return asciiLowercased(c); });
    return lower;
}

} // namespace quillon
