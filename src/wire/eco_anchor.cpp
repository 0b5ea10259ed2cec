/*
 * Converts a timing anchor to and from its bar-separated text. Both directions check sid and
 * format tag with the shared base-36 rules, and a failed check yields nothing.
 */
#include "wire/eco_anchor.h"

#include "wire/eco_base36.h"

namespace quillon::Eco {

namespace {
constexpr size_t kMaxSidDigits = 8;
}

std::optional<std::string> Anchor::encode() const
{
    if (!isBase36(sid, kMaxSidDigits) || seq0 < 0 || t0 < 0 || !isFormat(fmt))
        return std::nullopt;
    return sid + '|' + base36(seq0) + '|' + base36(t0) + '|' + fmt;
}

std::optional<Anchor> Anchor::parse(std::string_view text)
{
    const auto fields = splitFields(text);
    if (fields.size() != 4 || !isBase36(fields[0], kMaxSidDigits) || !isFormat(fields[3]))
        return std::nullopt;
    const auto seq0 = decodeBase36(fields[1]);
    const auto t0 = decodeBase36(fields[2]);
    // Tests for an absent value, not for zero: "0" is accepted.
    if (!seq0 || !t0)
        return std::nullopt;
    return Anchor { std::string(fields[0]), *seq0, *t0, std::string(fields[3]) };
}

} // namespace quillon::Eco
