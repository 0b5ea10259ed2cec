/*
 * Checks the one-line text of a room member, index/total|id|ip|role|name, by encoding records and
 * parsing them back. Both directions refuse broken fields, but an overlong name is cut when
 * encoding and refused when parsing.
 */
#include "eco/eco_room_member_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

using EcoRoom::Member;

TEST(EcoRoomMemberRecord, EncodesAndParsesBack)
{
    const Member member { 1, 3, "ab12", "192.168.1.20", 'c', "Ann" };
    EXPECT_EQ(member.encode(), "1/3|ab12|192.168.1.20|c|Ann");
    EXPECT_EQ(Member::parse("1/3|ab12|192.168.1.20|c|Ann"), member);
    EXPECT_EQ(Member::parse("0/1|ab12|10.0.0.2|x|"), (Member { 0, 1, "ab12", "10.0.0.2", 'x', "" }));
    EXPECT_EQ((Member { 0, 3, "ab12", "10.0.0.2", 'x', "" }.encode()), "0/3|ab12|10.0.0.2|x|");
    const Member longest { 999, 999, "zzzz", "255.255.255.255", 'd', std::string(30, 'n') };
    // 5 for rr/rr (999 in base 36), 4 for the id, 15 for the address, 1 for the role, 24 for the
    // name and 4 separators make 53, so the 30-byte name was cut to 24.
    EXPECT_EQ(longest.encode()->size(), 53u);
    EXPECT_EQ(Member::parse(*longest.encode())->total, 999);
}

TEST(EcoRoomMemberRecord, RefusesBrokenFields)
{
    const auto encodes = [](Member member) { return member.encode().has_value(); };
    EXPECT_FALSE(encodes({ 2, 3, "ab12", "10.0.0.2", 'x', "" })); // removal only as a single change
    EXPECT_FALSE(encodes({ 1, 0, "ab12", "10.0.0.2", 'r', "" }));
    EXPECT_FALSE(encodes({ 1, 1000, "ab12", "10.0.0.2", 'r', "" }));
    EXPECT_FALSE(encodes({ 4, 3, "ab12", "10.0.0.2", 'r', "" }));
    EXPECT_FALSE(encodes({ -1, 3, "ab12", "10.0.0.2", 'r', "" }));
    EXPECT_FALSE(encodes({ 1, 3, "ab12", "10.0.0", 'r', "" }));
    EXPECT_FALSE(encodes({ 1, 3, "Ab12", "10.0.0.2", 'r', "" }));
    // 1/rs means a total of 1000, one above the limit. Role x needs index 0, and an empty name
    // still needs its separator.
    for (const std::string& text : std::vector<std::string> { "4/3|ab12|10.0.0.2|r|", "1/rs|ab12|10.0.0.2|r|", "1/0|ab12|10.0.0.2|r|",
                                    "1/3|ab12|10.0.0.2|x|", "1/3|ab12|10.0.0.256|r|", "1/3|ab12|10.0.0.2|rc|",
                                    "1/3|ab12|10.0.0.2|r", "1/3/4|ab12|10.0.0.2|r|", "001/3|ab12|10.0.0.2|r|",
                                    "1/3|ab12|10.0.0.2|r|" + std::string(25, 'n') })
        EXPECT_EQ(Member::parse(text), std::nullopt) << text;
}

} // namespace
} // namespace quillon
