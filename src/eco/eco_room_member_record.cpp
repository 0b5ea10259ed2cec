/*
 * Turns a roster record into wire text and back under the same limits on index, total, id, address
 * and role. Only the name differs: encoding sanitises it, while parsing checks its byte length
 * alone.
 */
#include "eco/eco_room_member_record.h"

#include "eco/eco_room_values.h"
#include "wire/eco_base36.h"

namespace quillon::EcoRoom {
namespace {

constexpr int kMaxTotal = 999;

bool isRecordRole(char role, int index)
{
    // A numbered record lists someone who is present, so "x" passes at index 0 and fails at index
    // 3.
    return isRole(role) || (role == kRemovedRole && index == 0);
}

} // namespace

std::optional<std::string> Member::encode() const
{
    if (index < 0 || total < 1 || total > kMaxTotal || index > total || !Eco::isId(id) || !isValidIPv4(ip)
        || !isRecordRole(role, index))
        return std::nullopt;
    return Eco::base36(index) + '/' + Eco::base36(total) + '|' + id + '|' + ip + '|' + role + '|'
        + sanitizeName(name, kMaxNameBytes);
}

std::optional<Member> Member::parse(std::string_view text)
{
    const auto fields = Eco::splitFields(text);
    if (fields.size() != 5)
        return std::nullopt;
    const auto numbers = parseIndexAndTotal(fields[0]);
    if (!numbers)
        return std::nullopt;
    const auto [index, total] = *numbers;
    // Two base-36 digits reach 1295, so the total still has to be held to 999 here.
    if (total < 1 || total > kMaxTotal || index > total || !Eco::isId(fields[1]) || !isValidIPv4(fields[2])
        || fields[3].size() != 1 || !isRecordRole(fields[3][0], index) || !isNameField(fields[4]))
        return std::nullopt;
    return Member { index, total, std::string(fields[1]), std::string(fields[2]), fields[3][0], std::string(fields[4]) };
}

} // namespace quillon::EcoRoom
