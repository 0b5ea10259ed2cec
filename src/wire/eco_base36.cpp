/*
 * Formats and reads base-36 numbers, and checks and splits the text fields. One table, derived
 * from the alphabet, decides what counts as a digit for both checking and decoding, so decoding
 * needs no second test per character. The splitter only cuts; judging the pieces is left to its
 * callers.
 */
#include "wire/eco_base36.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace quillon::Eco {
namespace {

// Digit value of each byte, -1 for bytes outside the alphabet. Built at compile time, so it
// is ready before any thread asks.
constexpr std::array<int8_t, 256> kDigitValue = [] {
    std::array<int8_t, 256> table {};
    // 0 is the value of the digit "0", so unknown bytes need a different mark.
    table.fill(-1);
    for (size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    return table;
}();

constexpr size_t kMaxDecodedDigits = 12;

int digitValue(char c)
{
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    return kDigitValue[static_cast<uint8_t>(c)];
}

bool allDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return digitValue(c) >= 0; });
}

} // namespace

std::string base36(int64_t n)
{
    assert(n >= 0);
    // Unsigned, so a caller's bug cannot index outside the alphabet.
    auto rest = static_cast<uint64_t>(n);
    // Enough room: 64 bits need at most 13 base-36 digits.
    char digits[16];
    size_t count = 0;
    // Runs at least once, so 0 gives "0". Digits come out lowest first: 71 yields "z", then "1",
    // and the reversal makes "1z".
    do {
        digits[count++] = alphabet[rest % 36];
        rest /= 36;
    } while (rest != 0);
    std::string text(count, '0');
    std::reverse_copy(digits, digits + count, text.begin());
    return text;
}

std::optional<int64_t> decodeBase36(std::string_view text)
{
    if (!isBase36(text, kMaxDecodedDigits))
        return std::nullopt;
    int64_t value = 0;
    for (char c : text)
        value = value * 36 + digitValue(c);
    return value;
}

bool isId(std::string_view text)
{
    return text.size() == 4 && allDigits(text);
}

bool isBase36(std::string_view text, size_t maxLength)
{
    return !text.empty() && text.size() <= maxLength && allDigits(text);
}

bool isFormat(std::string_view text)
{
    return isBase36(text, 12);
}

bool isKey(std::string_view text)
{
    return !text.empty() && text.size() <= 8
        && std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || digitValue(c) >= 0; });
}

std::vector<std::string_view> splitFields(std::string_view text, char separator)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        fields.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    fields.push_back(text.substr(start));
    return fields;
}

} // namespace quillon::Eco
