/*
 * Pins parseDecimalInteger to texts that are a number from end to end: at most one sign, then
 * digits, within int64_t. Other input gives nullopt, not a partial value.
 */
#include "wire/decimal_text.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(DecimalText, WholeIntegersWithOneSignAtMost)
{
    // INT64_MIN must parse although its digits without the sign exceed INT64_MAX by one.
    const struct {
        std::string_view text;
        std::optional<int64_t> value;
    } cases[] = {
        { "42", 42 },
        { "+42", 42 },
        { "-42", -42 },
        { "007", 7 },
        { "-9223372036854775808", INT64_MIN },
        { "9223372036854775807", INT64_MAX },
        { "9223372036854775808", std::nullopt },
        { "+-5", std::nullopt },
        { "-+5", std::nullopt },
        { "--5", std::nullopt },
        { "+", std::nullopt },
        { "", std::nullopt },
        { " 42", std::nullopt },
        { "42 ", std::nullopt },
        { "4.2", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDecimalInteger(c.text), c.value) << c.text;
}

} // namespace
} // namespace quillon
