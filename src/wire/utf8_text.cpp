#include "wire/utf8_text.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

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

} // namespace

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

    icu::BreakIterator* iterator = characterIterator();
    if (iterator == nullptr)
        return {}; // ICU data missing: keeping nothing is the one cut that splits no character
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status))
        return {};
    iterator->setText(utext, status);
    size_t kept = 0;
    if (U_SUCCESS(status)) {
        // Boundaries are byte offsets into the UTF-8 text.
        for (int32_t boundary = iterator->following(0);
             boundary != icu::BreakIterator::DONE && static_cast<size_t>(boundary) <= limit;
             boundary = iterator->next())
            kept = static_cast<size_t>(boundary);
    }
    // The iterator keeps a pointer to the UText; point it at an empty text before closing ours.
    iterator->setText(icu::UnicodeString());
    utext_close(utext);
    return std::string(text.substr(0, kept));
}

} // namespace quillon
