/*
 * Writes and reads a room announcement as five fields joined by "|". Both directions check code
 * and leader with the same functions, so a bad field yields nothing instead of a partial record.
 */
#include "eco/eco_room_announce.h"

#include "eco/eco_room_values.h"
#include "wire/eco_base36.h"

namespace quillon::EcoRoom {
namespace {

constexpr int64_t kMaxCount = 999;
// The largest count sent, 999, is 27 * 36 + 27 and so needs two base-36 digits, within these
// three.
constexpr size_t kCountDigits = 3;

} // namespace

std::optional<std::string> Announce::encode() const
{
    if (!isValidCode(code) || !Eco::isId(leader) || count < 0 || count > kMaxCount)
        return std::nullopt;
    return code + '|' + leader + '|' + Eco::base36(count) + '|' + (open ? 'o' : 'l') + '|'
        + sanitizeName(name, kMaxNameBytes);
}

std::optional<Announce> Announce::parse(std::string_view text)
{
    const auto fields = Eco::splitFields(text);
    if (fields.size() != 5 || !isValidCode(fields[0]) || !Eco::isId(fields[1]) || !Eco::isBase36(fields[2], kCountDigits)
        || (fields[3] != "o" && fields[3] != "l") || !isNameField(fields[4]))
        return std::nullopt;
    // The decoded count is dereferenced untested because isBase36() has already accepted that
    // field.
    return Announce { std::string(fields[0]), std::string(fields[1]), *Eco::decodeBase36(fields[2]), fields[3] == "o",
                      std::string(fields[4]) };
}

} // namespace quillon::EcoRoom
