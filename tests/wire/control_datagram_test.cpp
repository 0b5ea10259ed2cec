/*
 * Checks datagrams made of four 0xFF bytes, a type byte and up to 60 bytes of text. The expected
 * bytes come from a helper that does not use encode, so encode and parse are each checked alone
 * before the last test joins them. encode cuts by bytes and leaves the text as it is; parse takes
 * the same window, repairs broken UTF-8 and then trims U+0000 from both ends.
 */
#include "wire/control_datagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillon {
namespace {

// Unlike encode, this does not cut the text, which lets a test hand parse a datagram longer than
// 65 bytes.
std::vector<uint8_t> control(uint8_t type, std::string_view text)
{
    // The fill supplies the four marker bytes; everything from byte 4 on is overwritten.
    std::vector<uint8_t> bytes(5 + text.size(), 0xFF);
    bytes[4] = type;
    std::copy(text.begin(), text.end(), bytes.begin() + 5);
    return bytes;
}

TEST(ControlDatagram, TellsControlFromAudio)
{
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool isControl;
    } cases[] = {
        { "empty", {}, false },
        { "four marker bytes are audio", { 0xFF, 0xFF, 0xFF, 0xFF }, false },
        { "five bytes with the marker", { 0xFF, 0xFF, 0xFF, 0xFF, 0x21 }, true },
        { "timed audio header", { 0xFF, 0xFF, 0xFF, 0xFE, 0x21, 0x00 }, false },
        { "marker not at the start", { 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x21 }, false },
        { "plain audio", { 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC }, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ControlDatagram::isControl(c.bytes), c.isControl) << c.name;
        // parse must accept exactly the datagrams that isControl accepts.
        EXPECT_EQ(ControlDatagram::parse(c.bytes).has_value(), c.isControl) << c.name;
    }
}

TEST(ControlDatagram, ReadsTypeAndRepairedTrimmedText)
{
    // The letters cycle so that a window starting at the wrong byte would show; one repeated
    // letter would hide it.
    std::string long95(95, 'x');
    for (size_t i = 0; i < long95.size(); ++i)
        long95[i] = static_cast<char>('a' + i % 26);
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    // Texts holding U+0000 are built with an explicit length, since a literal alone would end at
    // its first zero byte. In the window case, 58 letters and two of the three bytes of the euro
    // sign fill the 60 bytes, and those two bytes become a single U+FFFD.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        uint8_t type;
        std::string text;
    } cases[] = {
        { "header only", control(0x21, ""), 0x21, "" },
        { "100-byte datagram keeps bytes 5 to 64", control(0x36, long95), 0x36, long95.substr(0, 60) },
        { "two-byte character cut at the end", control(0x36, "caf\xC3"), 0x36, "caf" + r },
        { "character cut by the 60-byte window", control(0x36, std::string(58, 'a') + "\xE2\x82\xAC!"),
          0x36, std::string(58, 'a') + r },
        { "U+0000 padding on both ends", control(0x27, std::string("\0\0song\0\0\0", 9)), 0x27, "song" },
        { "U+0000 inside kept", control(0x27, std::string("a\0b", 3)), 0x27, std::string("a\0b", 3) },
        { "only U+0000", control(0x27, std::string(3, '\0')), 0x27, "" },
        { "spaces and line breaks kept", control(0x27, " a\n"), 0x27, " a\n" },
        { "U+0000 trimmed after repair", control(0x27, std::string("\0\xFF\0", 3)), 0x27, r },
        { "type byte FF", control(0xFF, "x"), 0xFF, "x" },
    };
    for (const auto& c : cases) {
        const std::optional<ControlDatagram> parsed = ControlDatagram::parse(c.bytes);
        ASSERT_TRUE(parsed.has_value()) << c.name;
        EXPECT_EQ(parsed->type, c.type) << c.name;
        EXPECT_EQ(parsed->text, c.text) << c.name;
    }
}

TEST(ControlDatagram, EncodesAtMostSixtyTextBytesAsTheyStand)
{
    EXPECT_EQ(ControlDatagram::encode(0x21, ""), control(0x21, ""));
    EXPECT_EQ(ControlDatagram::encode(0x36, "hello"), control(0x36, "hello"));
    const std::string exact(60, 'q');
    EXPECT_EQ(ControlDatagram::encode(0x36, exact), control(0x36, exact));

    // A three-byte character over the 60th byte is cut in the middle, not dropped.
    const std::string straddling = std::string(59, 'a') + "\xE2\x82\xAC" + "tail";
    // 59 letters and the byte E2 make 60, and the 5 header bytes bring the datagram to 65. parse
    // then turns the lone E2 into U+FFFD.
    const std::vector<uint8_t> encoded = ControlDatagram::encode(0x36, straddling);
    ASSERT_EQ(encoded.size(), 65u);
    EXPECT_EQ(encoded, control(0x36, straddling.substr(0, 60)));
    EXPECT_EQ(ControlDatagram::parse(encoded)->text, std::string(59, 'a') + "\xEF\xBF\xBD");
}

TEST(ControlDatagram, RoundTripsTextsThatFit)
{
    // These texts come back unchanged because they are valid UTF-8, fit in 60 bytes and have no
    // U+0000 at either end.
    for (const std::string text : { "", "play", "Anna's iPhone\x01music", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB5" }) {
        const std::optional<ControlDatagram> parsed = ControlDatagram::parse(ControlDatagram::encode(0x23, text));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->type, 0x23);
        EXPECT_EQ(parsed->text, text);
    }
}

} // namespace
} // namespace quillon
