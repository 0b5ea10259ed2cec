/*
 * Checks the messages a desktop sends to a group of phones, and the playing of a pooled song on
 * the one phone that offers it. An operation on the model sends a first copy and leaves later
 * copies to timers, so each test advances the virtual clock and then compares the complete list of
 * texts a phone received. Comparing whole lists catches missing copies, extra copies and wrong
 * text at once.
 */
#include "models/mac_model.h"
#include "support/model_loopback.h"
#include "support/simulated_phone.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::SimulatedPhone;

namespace {

using MacModelParty = quillon::test::ModelLoopback;

// Keeps the order of arrival and the repeated copies, since the tests compare both.
std::vector<std::string> texts(const std::vector<SimulatedPhone::Received>& received)
{
    std::vector<std::string> all;
    for (const auto& datagram : received)
        all.push_back(datagram.text());
    return all;
}

} // namespace

// Phones advertised on another port still hear these on 8765.
TEST_F(MacModelParty, FanOutReachesEveryDiscoveredPhoneOnPort8765)
{
    SimulatedPhone ann("127.0.0.3");
    SimulatedPhone bob("127.0.0.4");
    fixture.discover("ann", "127.0.0.3", 9000, { { "name", "Ann" } });
    fixture.discover("bob", "127.0.0.4", 8765, { { "name", "Bob" } });
    const struct {
        std::function<void()> operation;
        ControlType type;
        std::string text;
        size_t copies;
    } cases[] = {
        { [&] { model->refreshSongPool(); }, ControlType::poolRefresh, "", 2 },
        { [&] { model->setDJ("shuffle"); }, ControlType::autoDj, "shuffle", 2 },
        { [&] { model->sendAnnouncement("Cake!"); }, ControlType::announcement, "Cake!", 2 },
        { [&] { model->stopAllSpeakers(); }, ControlType::stopAll, "", 3 },
    };
    for (const auto& c : cases) {
        c.operation();
        // Lets all delayed copies of this operation go out before the next one starts, so copies
        // of different operations do not mix.
        fixture.time.advance(1s);
        for (SimulatedPhone* phone : { &ann, &bob }) {
            ASSERT_TRUE(phone->waitForControl(c.type, c.copies)) << toByte(c.type);
            EXPECT_EQ(texts(phone->receivedControl(c.type)), std::vector<std::string>(c.copies, c.text)) << toByte(c.type);
        }
    }
    EXPECT_EQ(model->dj(), "shuffle");
    std::this_thread::sleep_for(50ms);
    // Each phone gets 2 + 2 + 2 + 3 = 9 datagrams over the four operations.
    EXPECT_EQ(ann.received().size(), 9u); // no extra copy of anything
}

TEST_F(MacModelParty, AnnouncementsAreTrimmedAndCutOnWholeCharacters)
{
    SimulatedPhone phone("127.0.0.3");
    fixture.discover("ann", "127.0.0.3", 8765, { { "name", "Ann" } });
    const std::string a47(47, 'a');
    const std::string a48(48, 'a');
    // The limit is 50 bytes of UTF-8, not 50 characters. 48 letters plus a 2-byte character make
    // exactly 50 and pass whole; with one more letter they make 51, so the character is dropped
    // and 49 remain. In the accent cases 47 + 1 + 2 = 50 fits, while 48 + 1 + 2 = 51 loses the
    // letter along with its accent. Trimming comes before the cut, or the two leading spaces would
    // use up part of the 50, and it also covers the wide and no-break spaces.
    const struct {
        std::string typed;
        std::string sent; // empty: nothing goes out and no notice shows
    } cases[] = {
        { " \t Doors open\n\r\n", "Doors open" },
        { " \n\t\u3000\u00a0\r\n", "" },
        { "", "" },
        { std::string(60, 'x'), std::string(50, 'x') },
        { a48 + "\u00e9", a48 + "\u00e9" },              // ends exactly on 50 bytes
        { a48 + "a\u00e9", a48 + "a" },                   // the 2-byte character would cross 50
        { a48 + "\u20ac", a48 },                          // so would a 3-byte one
        { "  " + a47 + "e\u0301z", a47 + "e\u0301" },     // a letter and its accent stay together
        { a48 + "e\u0301", a48 },
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        model->sendAnnouncement(c.typed);
        EXPECT_EQ(model->notice(), c.sent.empty() ? std::nullopt : std::optional<std::string>("Announcement sent."))
            << c.typed;
        if (!c.sent.empty())
            expected.insert(expected.end(), 2, c.sent);
        fixture.time.advance(7s); // the second copy goes, the notice clears
    }
    // A last known text closes the list, so a datagram wrongly sent for one of the blank inputs
    // would sit before it and break the comparison.
    model->sendAnnouncement("end");
    fixture.time.advance(1s);
    expected.insert(expected.end(), 2, "end");
    ASSERT_TRUE(phone.waitForControl(ControlType::announcement, expected.size()));
    EXPECT_EQ(texts(phone.receivedControl(ControlType::announcement)), expected);
}

TEST_F(MacModelParty, PoolSongsPlayOnTheirPhoneOnlyWithTheSyncParticipant)
{
    SimulatedPhone phone("127.0.0.3");
    phone.sendControl(ControlType::poolSong, "abc123|Tune", kDesktop);
    ASSERT_TRUE(pumpUntil([&] { return !model->songs().empty(); }));

    // The song is in the pool, but no live peer has the id a001 yet, so there is no address to
    // send to.
    model->playPoolSong("a001", "abc123");
    EXPECT_EQ(model->notice(), "That song's phone is not here right now.");

    model->setLivePeers([] { return std::vector<EcoSync::PeerCaps> { { .ip = "127.0.0.3", .id = "a001" } }; });
    // This id is not in the pool, so nothing may go out for it. The final comparison shows that,
    // as it covers datagrams of every type and allows just three with "abc123".
    model->playPoolSong("a001", "abc999");
    model->playPoolSong("a001", "abc123");
    fixture.time.advance(1s);
    ASSERT_TRUE(phone.waitForControl(ControlType::playSong, 3));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(texts(phone.received()), std::vector<std::string>(3, "abc123"));
}
