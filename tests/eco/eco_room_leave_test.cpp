/*
 * Checks the shared text of leaving and kicking, where one flag selects the last letter, "l" or
 * "k", and both directions refuse malformed codes and ids.
 */
#include "eco/eco_room_leave.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using namespace EcoRoom;

TEST(EcoRoomLeave, LeaveAndKick)
{
    EXPECT_EQ(encodeLeave({ "ABC102", "ab12", false }), "ABC102|ab12|l");
    EXPECT_EQ(encodeLeave({ "ABC102", "ab12", true }), "ABC102|ab12|k");
    EXPECT_EQ(parseLeave("ABC102|ab12|k"), (Leave { "ABC102", "ab12", true }));
    EXPECT_EQ(parseLeave("ABC102|ab12|l"), (Leave { "ABC102", "ab12", false }));
    EXPECT_EQ(encodeLeave({ "abc102", "ab12", false }), std::nullopt);
    EXPECT_EQ(encodeLeave({ "ABC102", "", false }), std::nullopt);
    // Wrong case, an empty letter, a field too many, an id of three characters and a lower-case
    // code.
    for (const char* text : { "ABC102|ab12|L", "ABC102|ab12|", "ABC102|ab12|k|", "ABC102|ab1|k", "abc102|ab12|k" })
        EXPECT_EQ(parseLeave(text), std::nullopt) << text;
}

} // namespace
} // namespace quillon
