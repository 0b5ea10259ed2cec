/*
 * Feeds raw TXT record bytes to decodeTxtRecord and compares the items that come back. An entry is
 * one length byte followed by that many bytes, so \x06 stands before the six bytes of name=A. A
 * single parameterized test runs the whole table and prints a row's description when its
 * comparison fails.
 */
#include "platform/txt_record.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

struct TxtCase {
    const char* what;
    std::string record;
    quillon::TxtItems items;
};

class TxtRecordDecoding : public ::testing::TestWithParam<TxtCase> {};

TEST_P(TxtRecordDecoding, GivesTheItems)
{
    EXPECT_EQ(quillon::decodeTxtRecord(GetParam().record), GetParam().items) << GetParam().what;
}

// The s suffix keeps embedded zero bytes in the string. A literal is split after a length byte
// such as \x04 because the f of flag would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, TxtRecordDecoding,
    ::testing::Values(
        TxtCase { "pairs", "\x06name=A\x08role=Bob"s, { { "name", "A" }, { "role", "Bob" } } },
        TxtCase { "key without '=' is present and empty", "\x04" "flag"s, { { "flag", "" } } },
        TxtCase { "key with '=' and nothing after", "\x07" "device="s, { { "device", "" } } },
        TxtCase { "only the first '=' splits", "\x05" "a=b=c"s, { { "a", "b=c" } } },
        TxtCase { "first occurrence of a key wins", "\x03" "a=1\x03" "a=2"s, { { "a", "1" } } },
        TxtCase { "empty keys are ignored", "\x02=x\x01=\x03k=v"s, { { "k", "v" } } },
        TxtCase { "the empty record of no items", "\x00"s, {} },
        TxtCase { "nothing at all", ""s, {} },
        TxtCase { "value bytes stay raw", "\x06v=\xff\x00\xc3("s, { { "v", "\xff\x00\xc3("s } } },
        TxtCase { "a length past the end breaks the record", "\x03" "a=1\x09name=X"s, {} },
        TxtCase { "a full 255-byte entry", "\xff" "k="s + std::string(253, 'x'),
                  { { "k", std::string(253, 'x') } } }));

} // namespace
