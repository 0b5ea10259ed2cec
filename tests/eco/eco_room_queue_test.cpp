/*
 * Checks the texts that carry queue requests (owner|song|operation) and the queue itself
 * (number|index/total|items). A long queue is split into chunks of up to four items, and joining
 * the parsed chunks in order gives the items back. Chunk numbers are in base 36, and broken texts
 * yield nullopt.
 */
#include "eco/eco_room_queue.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace quillon {
namespace {

using namespace EcoRoom;

std::vector<QueueItem> numberedItems(size_t count)
{
    std::vector<QueueItem> items;
    for (size_t i = 0; i < count; ++i) {
        char song[7];
        // Six hex digits and the terminating zero fill the seven bytes exactly. Each item gets a
        // different song id, so a lost or reordered item shows.
        std::snprintf(song, sizeof song, "%06zx", i);
        items.push_back({ "ab12", song });
    }
    return items;
}

TEST(EcoRoomQueue, QueueRequests)
{
    EXPECT_EQ(encodeQueueOp({ "xvdm", "c0ffee", 'n' }), "xvdm|c0ffee|n");
    EXPECT_EQ(parseQueueOp("xvdm|c0ffee|n"), (QueueOp { "xvdm", "c0ffee", 'n' }));
    EXPECT_EQ(encodeQueueOp({ "xvdm", "C0FFEE", 'n' }), std::nullopt);
    EXPECT_EQ(encodeQueueOp({ "xvdm", "c0ffee", 'x' }), std::nullopt);
    EXPECT_EQ(encodeQueueOp({ "xvd", "c0ffee", 'a' }), std::nullopt);
    for (const char* text : { "xvdm|c0ffee|nn", "xvdm|c0ffee|", "xvdm|c0ffee|x", "xvdm|c0ffee", "XVDM|c0ffee|a" })
        EXPECT_EQ(parseQueueOp(text), std::nullopt) << text;
}

TEST(EcoRoomQueue, ChunksCarryFourItemsEach)
{
    const std::vector<QueueItem> queue { { "ab12", "c0ffee" }, { "xvdm", "00a1b2" }, { "ab12", "123456" },
                                         { "zz00", "abcdef" }, { "zz00", "fedcba" } };
    EXPECT_EQ(encodeQueueChunks(7, queue),
              (std::vector<std::string> { "7|1/2|ab12c0ffee,xvdm00a1b2,ab12123456,zz00abcdef", "7|2/2|zz00fedcba" }));
    // An empty queue still makes one chunk, with nothing after the last separator.
    EXPECT_EQ(encodeQueueChunks(0, {}), std::vector<std::string> { "0|1/1|" });

    const auto texts = encodeQueueChunks(2176782335, numberedItems(101));
    ASSERT_EQ(texts.size(), 25u);
    std::vector<QueueItem> carried;
    for (const std::string& text : texts) {
        // Longest case: zzzzzz is 6, p/p is 3, four items of 10 with three commas are 43, and two
        // separators make 54. The 101st item is dropped, as 25 chunks of 4 hold 100.
        EXPECT_LE(text.size(), 54u);
        const auto chunk = parseQueueChunk(text);
        ASSERT_TRUE(chunk) << text;
        EXPECT_EQ(chunk->total, 25);
        carried.insert(carried.end(), chunk->items.begin(), chunk->items.end());
    }
    EXPECT_EQ(carried, numberedItems(100));
}

TEST(EcoRoomQueue, ChunkParseRefusesBrokenFields)
{
    EXPECT_EQ(parseQueueChunk("7|1/2|ab12c0ffee"), (QueueChunk { 7, 1, 2, { { "ab12", "c0ffee" } } }));
    EXPECT_EQ(parseQueueChunk("7|1/1|"), (QueueChunk { 7, 1, 1, {} }));
    // q is 26, one more than the 25 chunks encoded above, and is accepted; 1/r below, a total of
    // 27, is refused.
    EXPECT_EQ(parseQueueChunk("zzzzzz|q/q|"), (QueueChunk { 2176782335, 26, 26, {} }));
    for (const char* text : { "7|0/2|ab12c0ffee", "7|3/2|ab12c0ffee", "7|1/r|ab12c0ffee", "7|1/2|ab12c0ffe",
                              "7|1/2|ab12c0ffee0", "7|1/2|ab12c0ffee,ab12c0ffee,ab12c0ffee,ab12c0ffee,ab12c0ffee",
                              "7|1/2|ab12c0ffee,", "7|1/2|AB12c0ffee", "7|1/2|ab12C0FFEE", "1234567|1/1|", "|1/1|",
                              "7|1/1", "7|1/1||" })
        EXPECT_EQ(parseQueueChunk(text), std::nullopt) << text;
}

} // namespace
} // namespace quillon
