/*
 * Joins and splits two strings at a U+0001 byte. In UTF-8 that byte never occurs inside a longer
 * character, so a plain byte search finds it.
 */
#include "wire/play_request.h"

#include "wire/utf8_text.h"

namespace quillon {
namespace {

constexpr char kSeparator = '\x01';

} // namespace

std::string PlayRequest::encode() const
{
    return name + kSeparator + kind;
}

PlayRequest PlayRequest::parse(std::string_view text)
{
    const size_t separator = text.find(kSeparator);
    if (separator == std::string_view::npos)
        return { trimmedHorizontalSpace(text), {} };
    return { trimmedHorizontalSpace(text.substr(0, separator)), std::string(text.substr(separator + 1)) };
}

} // namespace quillon
