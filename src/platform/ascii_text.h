#pragma once

#include <string>
#include <string_view>

namespace quillon {

// Text helpers that look only at ASCII, so that every other byte of UTF-8 passes untouched.

// Without the spaces and tabs at both ends; other white space (line breaks) stays.
std::string_view trimmedSpacesAndTabs(std::string_view text);

// A to Z lower-cased, whatever the locale; every other byte as it is.
std::string asciiLowercased(std::string_view text);

} // namespace quillon
