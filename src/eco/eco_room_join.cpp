/*
 * Writes and reads a join request as four fields joined by "|", with the same checks on code, id
 * and role in both directions.
 */
#include "eco/eco_room_join.h"

#include "eco/eco_room_values.h"
#include "wire/eco_base36.h"

namespace quillon::EcoRoom {

std::optional<std::string> Join::encode() const
{
    if (!isValidCode(code) || !Eco::isId(id) || !isRole(role))
        return std::nullopt;
    return code + '|' + id + '|' + sanitizeName(name, kMaxNameBytes) + '|' + role;
}

std::optional<Join> Join::parse(std::string_view text)
{
    const auto fields = Eco::splitFields(text);
    // The role's length is tested before its character is read, because an empty field has none.
    if (fields.size() != 4 || !isValidCode(fields[0]) || !Eco::isId(fields[1]) || !isNameField(fields[2])
        || fields[3].size() != 1 || !isRole(fields[3][0]))
        return std::nullopt;
    return Join { std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), fields[3][0] };
}

} // namespace quillon::EcoRoom
