/*
 * Writes and reads a leave or kick as three fields joined by "|". The flag tells the two apart,
 * and reading accepts only "l" or "k", so another flag or an extra field yields nothing.
 */
#include "eco/eco_room_leave.h"

#include "eco/eco_room_values.h"
#include "wire/eco_base36.h"

namespace quillon::EcoRoom {

std::optional<std::string> encodeLeave(const Leave& leave)
{
    if (!isValidCode(leave.code) || !Eco::isId(leave.id))
        return std::nullopt;
    return leave.code + '|' + leave.id + '|' + (leave.kick ? 'k' : 'l');
}

std::optional<Leave> parseLeave(std::string_view text)
{
    const auto fields = Eco::splitFields(text);
    if (fields.size() != 3 || !isValidCode(fields[0]) || !Eco::isId(fields[1]) || (fields[2] != "l" && fields[2] != "k"))
        return std::nullopt;
    return Leave { std::string(fields[0]), std::string(fields[1]), fields[2] == "k" };
}

} // namespace quillon::EcoRoom
