/*
 * Pins crc32 to known checksums, including those of empty and binary input.
 */
#include "wire/eco_crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace Eco = quillon::Eco;

TEST(EcoCrc32, MatchesTheStandardCheckValues)
{
    EXPECT_EQ(Eco::crc32(""), 0u);
    EXPECT_EQ(Eco::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Eco::crc32("dj:a:zz00,fx:3:ab12"), 0xB8CF8E72u);
    // The explicit length keeps the leading zero byte.
    EXPECT_EQ(Eco::crc32(std::string("\0\xff", 2)), 0x6CDBFD72u); // bytes read as unsigned
}
