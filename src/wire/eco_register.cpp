#include "wire/eco_register.h"

#include "wire/eco_base36.h"
#include "wire/eco_crc32.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <tuple>
#include <vector>

namespace quillon::Eco {
namespace {

constexpr size_t kMaxVersionDigits = 6;
constexpr size_t kMaxValueCharacters = 36;
constexpr size_t kMaxTextBytes = 60;

bool isWellFormedUTF8(std::string_view text)
{
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(text.data(), at, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

// One ICU character break iterator per thread: opening one loads rules, so it is kept.
class CharacterBreaks {
public:
    CharacterBreaks()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) {
            ubrk_close(m_iterator);
            m_iterator = nullptr;
        }
    }
    ~CharacterBreaks() { ubrk_close(m_iterator); }
    CharacterBreaks(const CharacterBreaks&) = delete;
    CharacterBreaks& operator=(const CharacterBreaks&) = delete;

    // Extended grapheme clusters in well-formed UTF-8 `text`, counted no further than
    // limit + 1; nothing when ICU cannot count.
    std::optional<size_t> count(std::string_view text, size_t limit)
    {
        if (m_iterator == nullptr)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        UText utext = UTEXT_INITIALIZER;
        utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
        ubrk_setUText(m_iterator, &utext, &status);
        std::optional<size_t> clusters;
        if (U_SUCCESS(status)) {
            clusters = 0;
            while (*clusters <= limit && ubrk_next(m_iterator) != UBRK_DONE)
                ++*clusters;
        }
        // The iterator still points at `utext`; it is read again only after the next setUText.
        utext_close(&utext);
        return clusters;
    }

private:
    UBreakIterator* m_iterator = nullptr;
};

// A register value: 1 to 36 user-perceived characters of well-formed UTF-8. Ill-formed bytes
// never arrive from the network (the framing repairs them), so they are refused, not guessed.
bool isValue(std::string_view value)
{
    if (value.empty() || value.size() > INT32_MAX || !isWellFormedUTF8(value))
        return false;
    thread_local CharacterBreaks breaks;
    const auto clusters = breaks.count(value, kMaxValueCharacters);
    return clusters && *clusters >= 1 && *clusters <= kMaxValueCharacters;
}

} // namespace

std::optional<std::string> Register::encode() const
{
    if (!isKey(key) || ver < 0 || !isId(writer) || value.find('|') != std::string::npos || !isValue(value))
        return std::nullopt;
    std::string version = base36(ver);
    if (version.size() > kMaxVersionDigits)
        return std::nullopt;
    std::string text = key + '|' + version + '|' + writer + '|' + value;
    if (text.size() > kMaxTextBytes)
        return std::nullopt;
    return text;
}

std::optional<Register> Register::parse(std::string_view text)
{
    const auto fields = splitFields(text);
    if (fields.size() != 4 || !isKey(fields[0]) || !isBase36(fields[1], kMaxVersionDigits) || !isId(fields[2])
        || !isValue(fields[3]))
        return std::nullopt;
    return Register { std::string(fields[0]), *decodeBase36(fields[1]), std::string(fields[2]), std::string(fields[3]) };
}

std::string registerDigest(std::span<const Register> registers)
{
    std::vector<const Register*> sorted;
    sorted.reserve(registers.size());
    for (const Register& item : registers)
        sorted.push_back(&item);
    // Keys are unique in a store; the tie-breaks only keep the digest order-free if they are not.
    std::sort(sorted.begin(), sorted.end(), [](const Register* a, const Register* b) {
        return std::tie(a->key, a->ver, a->writer) < std::tie(b->key, b->ver, b->writer);
    });
    std::string joined;
    for (const Register* item : sorted) {
        if (!joined.empty())
            joined += ',';
        joined += item->key + ':' + base36(item->ver) + ':' + item->writer;
    }
    return base36(crc32(joined));
}

} // namespace quillon::Eco
