/*
 * Converts a room summary to and from its wire text, applying the same field limits in both
 * directions; either way, one bad field means no result at all rather than a partial one.
 */
#include "eco/eco_room_welcome.h"

#include "eco/eco_room_values.h"
#include "wire/eco_base36.h"

namespace quillon::EcoRoom {
namespace {

constexpr size_t kCountDigits = 3;
constexpr size_t kDigestDigits = 6;

} // namespace

std::optional<std::string> encodeWelcome(const Welcome& welcome)
{
    if (!isValidCode(welcome.code) || !Eco::isId(welcome.leaderId) || welcome.count < 0 || welcome.digest < 0)
        return std::nullopt;
    std::string count = Eco::base36(welcome.count);
    std::string digest = Eco::base36(welcome.digest);
    // Three digits reach 46655 and six reach 2176782335, so a count of 46656, which is "1000", is
    // refused rather than cut.
    if (count.size() > kCountDigits || digest.size() > kDigestDigits)
        return std::nullopt;
    return welcome.code + '|' + welcome.leaderId + '|' + count + '|' + digest;
}

std::optional<Welcome> parseWelcome(std::string_view text)
{
    const auto fields = Eco::splitFields(text);
    if (fields.size() != 4 || !isValidCode(fields[0]) || !Eco::isId(fields[1])
        || !Eco::isBase36(fields[2], kCountDigits) || !Eco::isBase36(fields[3], kDigestDigits))
        return std::nullopt;
    // Dereferencing the decoded numbers relies on the base-36 checks above.
    return Welcome { std::string(fields[0]), std::string(fields[1]), *Eco::decodeBase36(fields[2]),
                     *Eco::decodeBase36(fields[3]) };
}

} // namespace quillon::EcoRoom
