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
