/*
 * Checks the 10-byte header in front of a timed audio packet: four marker bytes, a version byte of
 * 1, the session byte and a big-endian 32-bit sequence number. encode fills a caller's buffer, and
 * parse gives back the fields with a view of the packet behind them, or nothing for a datagram
 * that is not timed.
 */
#include "wire/timed_audio_header.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace quillon {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(TimedAudioHeader, WritesMarkerVersionSessionByteAndBigEndianSequence)
{
    std::array<uint8_t, TimedAudioHeader::kSize> header {};
    TimedAudioHeader::encode(0xA7, 0x01020304, header);
    EXPECT_EQ(Bytes(header.begin(), header.end()),
              (Bytes { 0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0xA7, 0x01, 0x02, 0x03, 0x04 }));

    // Only the header's bytes are written; the packet room behind them is the caller's.
    Bytes datagram(TimedAudioHeader::kSize + 2, 0x55);
    TimedAudioHeader::encode(0, 0xFFFFFFFF, std::span(datagram).first<TimedAudioHeader::kSize>());
    EXPECT_EQ(datagram, (Bytes { 0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0x55 }));
}

TEST(TimedAudioHeader, ReadsWhatItWritesWithThePacketBehind)
{
    // The last two have the top bit set, so a sign slip while joining the bytes would show.
    for (const uint32_t seq : { 0u, 1u, 0x80000000u, 0xFFFFFFFFu }) {
        Bytes datagram(TimedAudioHeader::kSize);
        TimedAudioHeader::encode(7, seq, std::span(datagram).first<TimedAudioHeader::kSize>());
        datagram.insert(datagram.end(), { 0xF8, 0xFF, 0xFE });
        // Parsed only after the insert, which may move the vector's storage; the view points into
        // datagram and lasts no longer than it.
        const auto parsed = TimedAudioHeader::parse(datagram);
        ASSERT_TRUE(parsed) << seq;
        EXPECT_EQ(parsed->sid, 7);
        EXPECT_EQ(parsed->seq, seq);
        EXPECT_EQ(Bytes(parsed->packet.begin(), parsed->packet.end()), (Bytes { 0xF8, 0xFF, 0xFE }));
        EXPECT_EQ(parsed->packet.data(), datagram.data() + TimedAudioHeader::kSize); // a view, no copy
    }
}

TEST(TimedAudioHeader, TellsTimedFromBare)
{
    const Bytes header { 0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0x07, 0x00, 0x00, 0x00, 0x05 };
    // Copies the header, replaces the byte at `at` and adds packet bytes; with(9, 0x05, 1) puts
    // back the value already there, so it only makes the datagram 11 bytes long.
    const auto with = [&](size_t at, uint8_t value, size_t packetBytes) {
        Bytes bytes = header;
        bytes[at] = value;
        bytes.resize(bytes.size() + packetBytes, 0xF0);
        return bytes;
    };
    const struct {
        const char* name;
        Bytes bytes;
        bool timed;
    } cases[] = {
        { "empty", {}, false },
        { "header alone (10 bytes)", header, false },
        { "header and one packet byte (11 bytes)", with(9, 0x05, 1), true },
        { "version 0", with(4, 0x00, 1), false },
        { "version 2", with(4, 0x02, 1), false },
        { "control marker FF FF FF FF", with(3, 0xFF, 1), false },
        { "marker FE FF FF FE", with(0, 0xFE, 1), false },
        { "bare Opus packet", Bytes(40, 0x78), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimedAudioHeader::parse(c.bytes).has_value(), c.timed) << c.name;

    // The datagram is a temporary that ends with this statement, so below only the packet's size
    // is read, not its bytes.
    const auto eleven = TimedAudioHeader::parse(with(9, 0x05, 1));
    ASSERT_TRUE(eleven);
    EXPECT_EQ(eleven->sid, 7);
    EXPECT_EQ(eleven->seq, 5u);
    EXPECT_EQ(eleven->packet.size(), 1u);
}

} // namespace
} // namespace quillon
