#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Well-formed UTF-8: no stray or missing continuation bytes, overlong forms, surrogates or code
// points past U+10FFFF.
bool isValidUTF8(std::string_view bytes);

// The bytes as UTF-8 text, each invalid or incomplete sequence replaced by one U+FFFD per
// maximal subpart (the practice of the Unicode standard and of the web's decoders), so a
// character cut at the end of a datagram becomes a single U+FFFD. Valid input comes back as is.
std::string repairedUTF8(std::string_view bytes);

// The longest prefix of whole user-perceived characters (extended grapheme clusters) whose
// UTF-8 length is at most `limit` bytes. Invalid input is repaired first, so the result is
// always valid UTF-8. Callable from any thread.
std::string truncatedToUTF8Bytes(std::string_view text, size_t limit);

// Without the horizontal space at both ends: spaces, tabs and Unicode's other blanks (U+00A0,
// U+3000, ...); line breaks stay. Trimming stops at an invalid sequence.
std::string trimmedHorizontalSpace(std::string_view text);

// Unicode's full lower-casing in the root locale (so also "\u212A", the Kelvin sign, becomes "k");
// invalid sequences come out as U+FFFD.
std::string lowercased(std::string_view text);

// The number of user-perceived characters (extended grapheme clusters) of `text`; none when it
// is not valid UTF-8 or ICU cannot break it. Callable from any thread.
std::optional<size_t> graphemeCount(std::string_view text);

// The user-perceived characters (extended grapheme clusters) of `text`, in order, as views into
// it; none when it is not valid UTF-8 or ICU cannot break it. Callable from any thread.
std::optional<std::vector<std::string_view>> graphemeClusters(std::string_view text);

} // namespace quillon
