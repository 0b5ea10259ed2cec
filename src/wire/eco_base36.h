#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The number form, the id and key rules and the field splitter that every device-sync and
// room text is built from. Pure functions, callable from any thread.
namespace quillon::Eco {

// Digit i is alphabet[i]. Only lower-case letters are digits: "A" is not one anywhere.
inline constexpr std::string_view alphabet = "0123456789abcdefghijklmnopqrstuvwxyz";

// n as lower-case base-36, most significant digit first, "0" for 0. n must be at least 0:
// every encoder checks its numbers before it formats them.
std::string base36(int64_t n);

// The value that 1 to 12 base-36 digits spell; nothing for an empty text, 13 or more
// characters or any character outside the alphabet. Twelve digits stay below 2^63.
std::optional<int64_t> decodeBase36(std::string_view text);

// Exactly 4 base-36 digits: device, member, writer and owner ids.
bool isId(std::string_view text);

// 1 to maxLength base-36 digits.
bool isBase36(std::string_view text, size_t maxLength);

// An audio format tag: 1 to 12 characters of 0-9 and a-z.
bool isFormat(std::string_view text);

// A register key: 1 to 8 characters of a-z, 0-9 and ".".
bool isKey(std::string_view text);

// The pieces between separators, empty ones kept: "" gives one empty field, "a||b" three,
// "a|" two. The views point into `text`, which must outlive them.
std::vector<std::string_view> splitFields(std::string_view text, char separator = '|');

} // namespace quillon::Eco
