#include "audio/spsc_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace quillon {
namespace {

std::vector<uint32_t> counting(uint32_t from, size_t count)
{
    std::vector<uint32_t> values(count);
    std::iota(values.begin(), values.end(), from);
    return values;
}

TEST(SpscRing, BlocksGoInAndComeOutWholeAcrossTheWrap)
{
    SpscRing<uint32_t> ring(6);
    ASSERT_EQ(ring.capacity(), 8u) << "rounded up to a power of two";
    ASSERT_TRUE(ring.push(counting(0, 5)));
    EXPECT_FALSE(ring.push(counting(5, 4))) << "4 do not fit in 3: nothing goes in";
    EXPECT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring.room(), 3u);

    std::vector<uint32_t> out(4);
    ASSERT_TRUE(ring.pop(out));
    EXPECT_EQ(out, counting(0, 4));
    ASSERT_TRUE(ring.push(counting(5, 6))); // wraps around the storage's end
    EXPECT_EQ(ring.room(), 1u);

    std::vector<uint32_t> tooMany(8);
    EXPECT_FALSE(ring.pop(tooMany)) << "7 are there: nothing comes out";
    std::vector<uint32_t> rest(7);
    ASSERT_TRUE(ring.pop(rest));
    EXPECT_EQ(rest, counting(4, 7));
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_TRUE(ring.push({}));
    EXPECT_TRUE(ring.pop({}));
}

// Writing in place: a block that would straddle the storage's end goes to its beginning, both
// sides pass over the same items, and nothing shows before commit.
TEST(SpscRing, AReservedBlockLiesInOneRunAndPassesOverTheStoragesEnd)
{
    SpscRing<uint32_t> ring(8);
    size_t skip = 99;
    std::span<uint32_t> run = ring.reserve(5, skip);
    ASSERT_EQ(run.size(), 5u);
    EXPECT_EQ(skip, 0u);
    std::iota(run.begin(), run.end(), 0u);
    EXPECT_EQ(ring.size(), 0u) << "nothing is visible before commit";
    EXPECT_TRUE(ring.peek(0, 5).empty());
    ring.commit(5);
    ASSERT_EQ(ring.size(), 5u);
    std::span<const uint32_t> read = ring.peek(0, 5);
    EXPECT_EQ(std::vector<uint32_t>(read.begin(), read.end()), counting(0, 5));
    ring.release(5);

    EXPECT_TRUE(ring.reserve(9, skip).empty()) << "more than the capacity";
    // 3 items remain before the end: a block of 4 starts at the beginning instead.
    run = ring.reserve(4, skip);
    ASSERT_EQ(run.size(), 4u);
    EXPECT_EQ(skip, 3u);
    std::iota(run.begin(), run.end(), 10u);
    ring.commit(skip + run.size());
    EXPECT_EQ(ring.room(), 1u);
    EXPECT_TRUE(ring.reserve(2, skip).empty()) << "1 free item";
    EXPECT_TRUE(ring.peek(3, 5).empty()) << "only 4 follow the passed-over items";
    read = ring.peek(3, 4);
    EXPECT_EQ(std::vector<uint32_t>(read.begin(), read.end()), counting(10, 4));
    ring.release(3 + 4);
    EXPECT_EQ(ring.size(), 0u);

    // A block that exactly fills the run to the end passes nothing over.
    ring.reserve(4, skip);
    EXPECT_EQ(skip, 0u);
}

// One producer and one consumer on their own threads, neither ever waiting on the other: every
// block arrives once, whole and in order, whatever the interleaving. Under ThreadSanitizer this
// also shows the release and acquire pairs cover the copies.
TEST(SpscRing, AProducerAndAConsumerThreadHandOverEveryBlockInOrder)
{
    constexpr uint32_t kBlocks = 20'000;
    constexpr size_t kLongest = 13;
    const auto sizeOf = [](uint32_t block) { return size_t { block % kLongest }; };
    SpscRing<uint32_t> ring(64);

    std::thread producer([&] {
        uint32_t next = 0;
        for (uint32_t block = 0; block < kBlocks;) {
            const std::vector<uint32_t> values = counting(next, sizeOf(block));
            if (ring.push(values)) {
                next += static_cast<uint32_t>(values.size());
                ++block;
            } else {
                std::this_thread::yield();
            }
        }
    });

    uint32_t expected = 0;
    bool inOrder = true;
    for (uint32_t block = 0; block < kBlocks;) {
        std::vector<uint32_t> values(sizeOf(block));
        if (!ring.pop(values)) {
            std::this_thread::yield();
            continue;
        }
        inOrder = inOrder && values == counting(expected, values.size());
        expected += static_cast<uint32_t>(values.size());
        ++block;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.size(), 0u);
    uint32_t total = 0;
    for (uint32_t block = 0; block < kBlocks; ++block)
        total += static_cast<uint32_t>(sizeOf(block));
    EXPECT_EQ(expected, total);
}

} // namespace
} // namespace quillon
