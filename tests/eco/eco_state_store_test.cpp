/*
 * Checks a store of versioned registers in which merge() decides by version and writer whether an
 * incoming value replaces the stored one. The value ~ deletes a key but stays as a tombstone,
 * which value() hides while get(), registers() and summary() still count it. prune() drops old
 * tombstones, whose age follows the manual clock's microsecond counter, moved by hand in the
 * tests.
 */
#include "eco/eco_state_store.h"

#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

using Eco::Register;

class EcoStateStoreTest : public ::testing::Test {
protected:
    void passSeconds(int64_t seconds) { clock.us += seconds * 1'000'000; }
    std::vector<std::string> keysOf(const std::vector<Register>& registers)
    {
        std::vector<std::string> keys;
        for (const Register& reg : registers)
            keys.push_back(reg.key);
        return keys;
    }

    // Must stay above store: members are built in declaration order, and store takes the clock in
    // its initializer.
    test::ManualClock clock;
    EcoStateStore store { clock };
};

TEST_F(EcoStateStoreTest, EmptyStoreHasNothingAndDigestZero)
{
    EXPECT_EQ(store.get("fx"), std::nullopt);
    EXPECT_EQ(store.value("fx"), std::nullopt);
    EXPECT_TRUE(store.registers().empty());
    EXPECT_EQ(store.summary().digest, "0");
    EXPECT_EQ(store.summary().count, 0u);
}

// The version decides first and the writer id breaks a tie: cc00 beats bb00, aa00 does not. An
// equal pair is refused, so a writer must raise the version to change its own value.
TEST_F(EcoStateStoreTest, LastWriterWinsByVersionThenWriter)
{
    struct Case {
        int64_t ver;
        const char* writer;
        const char* value;
        bool taken;
    };
    // Each against a stored ("fx", 5, "bb00").
    const Case cases[] = {
        { 4, "zz00", "a", false }, // older version
        { 5, "aa00", "a", false }, // same version, smaller writer
        { 5, "bb00", "other", false }, // same version and writer, even with another value
        { 5, "cc00", "a", true }, // same version, greater writer
        { 6, "aa00", "a", true }, // newer version
    };
    for (const Case& c : cases) {
        EcoStateStore fresh(clock);
        ASSERT_TRUE(fresh.merge({ "fx", 5, "bb00", "stored" }));
        EXPECT_EQ(fresh.merge({ "fx", c.ver, c.writer, c.value }), c.taken) << c.ver << " " << c.writer;
        EXPECT_EQ(fresh.value("fx"), c.taken ? c.value : "stored");
    }
}

TEST_F(EcoStateStoreTest, RefusesInvalidKeysAndWriters)
{
    for (const Register& reg : std::vector<Register> { { "FX", 1, "aa00", "v" }, { "abcdefghi", 1, "aa00", "v" },
                                                       { "", 1, "aa00", "v" }, { "fx", 1, "AB12", "v" },
                                                       { "fx", 1, "ab1", "v" } })
        EXPECT_FALSE(store.merge(reg)) << reg.key << " " << reg.writer;
    EXPECT_TRUE(store.registers().empty());
}

TEST_F(EcoStateStoreTest, TombstoneIsKeptForSixHundredSecondsThenForgotten)
{
    ASSERT_TRUE(store.merge({ "fx", 6, "bb00", "loud" }));
    ASSERT_TRUE(store.merge({ "fx", 7, "cc00", "~" }));
    EXPECT_EQ(store.value("fx"), std::nullopt);
    EXPECT_EQ(store.get("fx")->value, "~");
    EXPECT_EQ(keysOf(store.registers()), std::vector<std::string> { "fx" });

    passSeconds(600);
    // At exactly 600 s the tombstone stays; at 601 s it goes. Afterwards version 1 is accepted
    // although the key had reached 7.
    store.prune();
    EXPECT_TRUE(store.get("fx"));
    passSeconds(1);
    store.prune();
    EXPECT_FALSE(store.get("fx"));
    // Nothing remembers the key: any version writes it again.
    EXPECT_TRUE(store.merge({ "fx", 1, "aa00", "soft" }));
}

TEST_F(EcoStateStoreTest, RevivedKeyIsNeverPruned)
{
    ASSERT_TRUE(store.merge({ "dj", 1, "aa00", "~" }));
    passSeconds(300);
    // The newer value ends the tombstone. Had its age been kept, prune() at 1300 s would drop a
    // live key.
    ASSERT_TRUE(store.merge({ "dj", 2, "aa00", "order" }));
    passSeconds(1000);
    store.prune();
    EXPECT_EQ(store.value("dj"), "order");
}

TEST_F(EcoStateStoreTest, TombstoneAgeIgnoresWallClockSteps)
{
    ASSERT_TRUE(store.merge({ "fx", 1, "aa00", "~" }));
    clock.wall += 3600; // the wall clock jumps an hour; the tombstone is still fresh
    store.prune();
    EXPECT_TRUE(store.get("fx"));
}

TEST_F(EcoStateStoreTest, SixtyFiveKeysAreRefusedButKnownKeysStillUpdate)
{
    for (int i = 0; i < 63; ++i)
        ASSERT_TRUE(store.merge({ "k" + std::to_string(i), 1, "aa00", "v" }));
    // 63 live keys and this tombstone reach the limit of 64. A new key is then refused, while an
    // update of k0 needs no new slot, and pruning the tombstone after 601 s makes room for extra.
    ASSERT_TRUE(store.merge({ "gone", 1, "aa00", "~" })); // tombstones count
    EXPECT_FALSE(store.merge({ "extra", 1, "aa00", "v" }));
    EXPECT_TRUE(store.merge({ "k0", 2, "aa00", "w" }));
    EXPECT_EQ(store.summary().count, 64u);
    passSeconds(601);
    store.prune();
    EXPECT_TRUE(store.merge({ "extra", 1, "aa00", "v" }));
}

TEST_F(EcoStateStoreTest, RegistersFollowTheListOrSortAll)
{
    ASSERT_TRUE(store.merge({ "fx", 1, "aa00", "a" }));
    ASSERT_TRUE(store.merge({ "dj", 1, "aa00", "b" }));
    const std::vector<std::string> asked { "dj", "zz", "fx", "dj" };
    // With a list, the order and repeats of the request are kept and the unknown zz is skipped;
    // without one, the result is sorted by key.
    EXPECT_EQ(keysOf(store.registers(asked)), (std::vector<std::string> { "dj", "fx", "dj" }));
    EXPECT_EQ(keysOf(store.registers()), (std::vector<std::string> { "dj", "fx" }));
}

TEST_F(EcoStateStoreTest, SummaryDigestFollowsVersionsNotValues)
{
    ASSERT_TRUE(store.merge({ "fx", 1, "aa00", "a" }));
    const std::string first = store.summary().digest;
    EcoStateStore other(clock);
    // Key, version and writer match and only the value differs, yet the digest is the same, so
    // equal digests do not prove equal values.
    ASSERT_TRUE(other.merge({ "fx", 1, "aa00", "different" }));
    EXPECT_EQ(other.summary().digest, first);
    ASSERT_TRUE(store.merge({ "fx", 2, "aa00", "a" }));
    EXPECT_NE(store.summary().digest, first);
}

} // namespace
} // namespace quillon
