#pragma once

#include <string>
#include <string_view>

namespace quillon {

// Text helpers that look only at ASCII, so that every other byte of UTF-8 passes untouched.

// Without any of the bytes `bytes` at both ends.
std::string_view trimmedOf(std::string_view text, std::string_view bytes);

// Without the spaces and tabs at both ends; other white space (line breaks) stays.
std::string_view trimmedSpacesAndTabs(std::string_view text);

// A to Z lower-cased, whatever the locale; every other byte as it is.
constexpr char asciiLowercased(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string asciiLowercased(std::string_view text);

} // namespace quillon
