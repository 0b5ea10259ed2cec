#include "wire/utf8_text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <climits>
#include <cstdint>
#include <memory>

namespace quillon {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `at`, or 0 when it is ill-formed; then `subpart` is the
// length of its maximal subpart (at least 1), the bytes that one U+FFFD stands for.
size_t sequenceLength(std::string_view bytes, size_t at, size_t& subpart)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const uint8_t lead = byte(at);
    subpart = 1;
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    uint8_t low = 0x80; // allowed range of the second byte; later ones are always 80..BF
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 0; // 80..C1 and F5..FF never start a character
    }
    for (size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size())
            return 0;
        const uint8_t next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
        subpart = i + 1;
    }
    return length;
}

// ICU's character break iterator is costly to build; each thread keeps one.
icu::BreakIterator* characterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

// Hands `visit` each character boundary after the start of valid UTF-8 `text`, as a byte
// offset, until it returns false. False when ICU cannot break the text.
template <typename Visit>
bool visitCharacterBoundaries(std::string_view text, Visit visit)
{
    icu::BreakIterator* iterator = characterIterator();
    if (iterator == nullptr) // ICU data missing
        return false;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status))
        return false;
    iterator->setText(utext, status);
    if (U_SUCCESS(status)) {
        for (int32_t boundary = iterator->following(0);
             boundary != icu::BreakIterator::DONE && visit(static_cast<size_t>(boundary));
             boundary = iterator->next()) {
        }
    }
    // The iterator keeps a pointer to the UText; point it at an empty text before closing ours.
    iterator->setText(icu::UnicodeString());
    utext_close(utext);
    return U_SUCCESS(status);
}

} // namespace

bool isValidUTF8(std::string_view bytes)
{
    size_t subpart = 0;
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = sequenceLength(bytes, at, subpart);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string lowercased(std::string_view text)
{
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    return lower;
}

std::string repairedUTF8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    size_t subpart = 0;
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = sequenceLength(bytes, at, subpart);
        if (length == 0) {
            text += kReplacement;
            at += subpart;
        } else {
            text.append(bytes.substr(at, length));
            at += length;
        }
    }
    return text;
}

std::string truncatedToUTF8Bytes(std::string_view text, size_t limit)
{
    if (!isValidUTF8(text))
        return truncatedToUTF8Bytes(repairedUTF8(text), limit);
    if (text.size() <= limit)
        return std::string(text);

    size_t kept = 0;
    // Failing ICU keeps nothing: the one cut that splits no character.
    visitCharacterBoundaries(text, [&](size_t boundary) {
        if (boundary > limit)
            return false;
        kept = boundary;
        return true;
    });
    return std::string(text.substr(0, kept));
}

std::string trimmedHorizontalSpace(std::string_view text)
{
    // ICU walks 32-bit offsets.
    if (text.size() > INT32_MAX)
        return std::string(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isblank(c))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isblank(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

std::optional<size_t> graphemeCount(std::string_view text)
{
    // ICU gives boundaries as 32-bit offsets.
    if (text.size() > INT32_MAX || !isValidUTF8(text))
        return std::nullopt;
    size_t count = 0;
    if (!visitCharacterBoundaries(text, [&](size_t) {
            ++count;
            return true;
        }))
        return std::nullopt;
    return count;
}

std::optional<std::vector<std::string_view>> graphemeClusters(std::string_view text)
{
    // ICU gives boundaries as 32-bit offsets.
    if (text.size() > INT32_MAX || !isValidUTF8(text))
        return std::nullopt;
    std::vector<std::string_view> clusters;
    size_t start = 0;
    if (!visitCharacterBoundaries(text, [&](size_t boundary) {
            clusters.push_back(text.substr(start, boundary - start));
            start = boundary;
            return true;
        }))
        return std::nullopt;
    return clusters;
}

} // namespace quillon
