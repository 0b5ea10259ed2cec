/*
 * Keeps the rules for the values that room messages carry, and brings typed text within them. Free
 * text is first repaired to valid UTF-8, then filtered, trimmed or mapped by grapheme cluster, so
 * an accent is judged together with its letter. Fixed fields such as addresses and song ids are
 * checked byte by byte instead. The two hashes rely on unsigned 32-bit wraparound, and a change to
 * their steps would change the ids and digests they give.
 */
#include "eco/eco_room_values.h"

#include "wire/eco_base36.h"
#include "wire/utf8_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace quillon::EcoRoom {
namespace {

// The Unicode scalars of valid UTF-8 text.
template <typename Visit>
void forEachScalar(std::string_view text, Visit visit)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < length;) {
        UChar32 scalar = 0;
        // The macro moves `at` forward itself, and a malformed sequence yields U+FFFD, so the loop
        // always ends.
        U8_NEXT_OR_FFFD(bytes, at, length, scalar);
        visit(scalar);
    }
}

// True for empty text, which is why isBlank accepts an empty string.
template <typename Predicate>
bool allScalars(std::string_view character, Predicate predicate)
{
    bool all = true;
    forEachScalar(character, [&](UChar32 scalar) { all = all && predicate(scalar); });
    return all;
}

// Drops whole characters at both ends while `isSpace` holds for them.
template <typename IsSpace>
std::vector<std::string_view> trimmed(std::vector<std::string_view> characters, IsSpace isSpace)
{
    const auto first = std::find_if_not(characters.begin(), characters.end(), isSpace);
    // The backward search stops at `first`. When everything is space, both ends meet there and the
    // result is empty instead of a reversed range.
    const auto last = std::find_if_not(characters.rbegin(), std::make_reverse_iterator(first), isSpace).base();
    return { first, last };
}

// The views point into `validText`, so the caller must keep that string alive while using them.
std::vector<std::string_view> charactersOf(const std::string& validText)
{
    // Valid UTF-8 only fails to break when ICU's data is missing; then no character is kept.
    return graphemeClusters(validText).value_or(std::vector<std::string_view> {});
}

// One code character from one typed character; 0 when it cannot be one.
char codeCharacter(std::string_view character)
{
    std::string upper;
    if (character.size() == 1) {
        upper = character;
        if (upper[0] >= 'a' && upper[0] <= 'z')
            upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    } else {
        // Full case mapping: "ß" becomes "SS" (two characters, refused), dotless "ı" becomes "I".
        icu::UnicodeString::fromUTF8(character).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    }
    if (upper.size() != 1)
        return 0;
    // Look-alikes fold after upper-casing, so a typed "l" becomes "L" and then "1", and "o"
    // becomes "0".
    char c = upper[0];
    if (c == 'O')
        c = '0';
    else if (c == 'I' || c == 'L')
        c = '1';
    return codeAlphabet.find(c) == std::string_view::npos ? 0 : c;
}

bool isControlCharacter(std::string_view character)
{
    // One byte decides, because cluster rules break around control characters. CR LF is the
    // exception: it forms one cluster and goes as a whole. The character must not be empty.
    const auto first = static_cast<uint8_t>(character.front());
    return first < 0x20 || first == 0x7F;
}

bool allOf(std::string_view text, std::string_view allowed)
{
    return std::all_of(text.begin(), text.end(), [&](char c) { return allowed.find(c) != std::string_view::npos; });
}

} // namespace

bool isRole(char letter)
{
    return letter != 0 && roles.find(letter) != std::string_view::npos;
}

bool isQueueOp(char letter)
{
    return letter != 0 && queueOps.find(letter) != std::string_view::npos;
}

std::string makeCode(uint64_t randomBits)
{
    std::string code(kCodeLength, '0');
    for (size_t group = 0; group < kCodeLength; ++group) {
        // Each character takes five bits, the highest group first: for six characters the shifts
        // run 25, 20, 15, 10, 5, 0, and bits above the lowest 30 are ignored. The mask yields 0 to
        // 31, so the alphabet needs at least 32 characters.
        const unsigned shift = static_cast<unsigned>(5 * (kCodeLength - 1 - group));
        code[group] = codeAlphabet[(randomBits >> shift) & 0x1F];
    }
    return code;
}

bool isValidCode(std::string_view text)
{
    return text.size() == kCodeLength && allOf(text, codeAlphabet);
}

std::string trimWhiteSpace(std::string_view text)
{
    const std::string valid = repairedUTF8(text);
    std::string kept;
    // Unlike the trim in sanitizeName, this one also removes tabs and line breaks. A space that
    // carries a combining mark is not all white space, so it stays.
    for (std::string_view character : trimmed(charactersOf(valid), [](std::string_view character) {
             return allScalars(character, [](UChar32 scalar) { return u_isUWhiteSpace(scalar) != 0; });
         }))
        kept.append(character);
    return kept;
}

bool isBlank(std::string_view text)
{
    // A line break is a control character and not a space separator, so text holding one is not
    // blank.
    return allScalars(repairedUTF8(text),
                      [](UChar32 scalar) { return scalar == '\t' || u_charType(scalar) == U_SPACE_SEPARATOR; });
}

std::optional<std::string> normalizeCode(std::string_view typed)
{
    const std::string text = trimWhiteSpace(typed);
    std::string code;
    for (std::string_view character : charactersOf(text)) {
        // Dashes and plain spaces are dropped wherever they stand and do not count towards the
        // length.
        if (character == "-" || character == " ")
            continue;
        const char c = codeCharacter(character);
        if (c == 0 || code.size() == kCodeLength) // a seventh character can only fail
            return std::nullopt;
        code.push_back(c);
    }
    if (code.size() != kCodeLength)
        return std::nullopt;
    return code;
}

std::string sanitizeName(std::string_view text, size_t limitBytes)
{
    const std::string valid = repairedUTF8(text);
    std::vector<std::string_view> kept;
    for (std::string_view character : charactersOf(valid)) {
        // The whole character goes, so a separator never survives inside a cluster.
        if (isControlCharacter(character) || character.find_first_of("|,") != std::string_view::npos)
            continue;
        kept.push_back(character);
    }
    // Trimming has to follow the filter, since dropping a character can expose a space: "Ann |"
    // becomes "Ann " and then "Ann".
    std::string name;
    for (std::string_view character : trimmed(std::move(kept), [](std::string_view character) {
             return allScalars(character, [](UChar32 scalar) { return u_charType(scalar) == U_SPACE_SEPARATOR; });
         }))
        name.append(character);
    // The limit counts bytes: 24 holds 24 ASCII letters but only 8 characters of three bytes each.
    return truncatedToUTF8Bytes(name, limitBytes);
}

bool isValidIPv4(std::string_view text)
{
    const auto parts = Eco::splitFields(text, '.');
    if (parts.size() != 4)
        return false;
    return std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
        // Three digits at most keep the value under 1000, so it cannot overflow. Leading zeros
        // pass: "010" counts as 10.
        if (part.empty() || part.size() > 3 || !allOf(part, "0123456789"))
            return false;
        int value = 0;
        for (char c : part)
            value = value * 10 + (c - '0');
        return value <= 255;
    });
}

bool isOwnerId(std::string_view text)
{
    return Eco::isId(text);
}

bool isValidSongId(std::string_view text)
{
    return text.size() == 6 && allOf(text, "0123456789abcdef");
}

std::string ownerId(std::string_view text)
{
    // The hash runs over UTF-16 units, not bytes or scalars, so a character outside the basic
    // plane adds two steps.
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    uint32_t h = 0;
    for (int32_t i = 0; i < units.length(); ++i)
        h = h * 31 + units.charAt(i);
    // 46656 is 36 cubed, so the remainder fits three base-36 digits and the padding length cannot
    // go negative. For "H" the hash is 72, or "20" in base-36, which gives "x020". Different texts
    // can share an id.
    const std::string digits = Eco::base36((h & 0xFFFFF) % 46656);
    return "x" + std::string(3 - digits.size(), '0') + digits;
}

int64_t rosterDigest(std::vector<std::string_view> ids)
{
    // Sorting makes the digest independent of roster order. An id listed twice is still hashed
    // twice.
    std::sort(ids.begin(), ids.end());
    constexpr uint32_t kPrime = 0x01000193;
    uint32_t h = 0x811C9DC5;
    for (std::string_view id : ids) {
        // These are FNV-1a steps, taken per scalar instead of per byte.
        forEachScalar(id, [&](UChar32 scalar) { h = (h ^ static_cast<uint32_t>(scalar)) * kPrime; });
        // Closing each id with a separator keeps "ab", "c" apart from "a", "bc".
        h = (h ^ static_cast<uint32_t>('|')) * kPrime;
    }
    // Keeps 30 bits, so the result lies between 0 and 1073741823.
    return h & 0x3FFFFFFF;
}

bool isNameField(std::string_view text)
{
    return text.size() <= kMaxNameBytes;
}

std::optional<std::pair<int, int>> parseIndexAndTotal(std::string_view text)
{
    const auto parts = Eco::splitFields(text, '/');
    if (parts.size() != 2 || !Eco::isBase36(parts[0], 2) || !Eco::isBase36(parts[1], 2))
        return std::nullopt;
    // How index and total relate is left to the callers, since index 0 is valid in a member record
    // but not in a queue chunk.
    return std::make_pair(static_cast<int>(*Eco::decodeBase36(parts[0])), static_cast<int>(*Eco::decodeBase36(parts[1])));
}

} // namespace quillon::EcoRoom
