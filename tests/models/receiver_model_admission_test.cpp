/*
 * Puts requests to play on this desktop to a ReceiverModel and checks who is listed, accepted,
 * refused or ignored, and what is sent and shown as a result. A phone asks explicitly with a
 * playRequest control message (ask), or implicitly by just sending audio (audioFrom); a hold-off
 * on its address silences the second but not the first. The fixture's virtual time is advanced by
 * hand, so waits are tested right at their edges. Trusted and blocked names are kept in the
 * settings, where a newly made model finds them. The last tests turn to AskGate, which spaces out
 * the asks of an address.
 */
#include "models/ask_gate.h"
#include "models/receiver_test.h"
#include "support/manual_clock.h"

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::FakeControlSender;
using quillon::test::FakeNotifier;
using quillon::test::ReceiverTest;

namespace {

using Ips = std::vector<std::string>;

class ReceiverAdmission : public ReceiverTest {
protected:
    // An explicit request: the text carries the name, then U+0001, then the kind, and both parts
    // may be absent.
    void ask(const std::string& ip, const std::string& text, uint16_t port = 8765)
    {
        rx().handleControl(ControlType::playRequest, text, ip, port);
    }
};

} // namespace

TEST_F(ReceiverAdmission, PlayRequestTextGivesNameAndKind)
{
    // Must be known before the fourth case asks, since that request has no name and takes this
    // label.
    phones.add("Kitchen", "10.0.0.9");
    const struct {
        std::string ip;
        // A \x escape swallows every hex digit after it. "\x01music" works because m is not one; a
        // kind starting with a to f would need the literal split in two after \x01.
        std::string text;
        std::string name;
        std::string kind;
    } cases[] = {
        { "10.0.0.2", "  Bob \t\x01voice", "Bob", "voice" },
        { "10.0.0.3", "Bob", "Bob", "" },
        { "10.0.0.4", "", "Another phone", "" },
        { "10.0.0.9", "\x01music", "Kitchen", "music" }, // no name: the discovered label
        { "10.0.0.5", "\u00a0Ann\u3000\x01music\x01x", "Ann", "music\x01x" }, // only the first U+0001 splits
        { "10.0.0.6", "Cy\n\x01", "Cy\n", "" },                               // line breaks are no blanks
    };
    for (const auto& c : cases) {
        ask(c.ip, c.text);
        ASSERT_FALSE(rx().incoming().empty());
        // The addresses all differ, so each ask appends an entry and back() is the new one. A
        // repeated address would be updated where it stands instead.
        const IncomingRequest& listed = rx().incoming().back();
        EXPECT_EQ(listed.ip, c.ip);
        EXPECT_EQ(listed.name, c.name) << c.text;
        EXPECT_EQ(listed.kind, c.kind) << c.text;
        EXPECT_EQ(listed.port, 8765);
    }
}

// Answers go twice to the asking port and, when that is not 8765, twice to 8765 as well; an
// acceptance also sends the host information, once, to 8765.
TEST_F(ReceiverAdmission, AnswersGoToTheAskingPortAndTo8765)
{
    using Sent = FakeControlSender::Sent;
    fixture.hostInfo.setName("Studio");
    // Both lists reach the settings, so they outlast this model and apply to the ones made in the
    // loop.
    rx().setTrustedList({ "Ann" });
    rx().setBlockedList({ "Eve" });
    const struct {
        std::string text;
        uint16_t port;
        // The last number of an entry is how many times that message is sent.
        std::vector<Sent> sent;
    } cases[] = {
        { "Ann\x01music", 9100,
          { { ControlType::accept, "", "10.0.0.2", 9100, 2 }, { ControlType::accept, "", "10.0.0.2", 8765, 2 },
            { ControlType::hostInfo, "100,1|Studio", "10.0.0.2", 8765, 1 } } },
        { "Eve\x01voice", 8765, { { ControlType::decline, "", "10.0.0.2", 8765, 2 } } },
        { "Eve\x01voice", 9100,
          { { ControlType::decline, "", "10.0.0.2", 9100, 2 }, { ControlType::decline, "", "10.0.0.2", 8765, 2 } } },
        { "Bob\x01voice", 9100, {} }, // listed: no answer until the user decides
    };
    for (const auto& c : cases) {
        // The cases share one address. Without a fresh model, Ann's phone would still be playing
        // when Eve and Bob ask from it, and a playing phone is not treated as a newcomer.
        model = makeModel();
        sender.sent.clear();
        ask("10.0.0.2", c.text, c.port);
        EXPECT_EQ(sender.sent, c.sent) << c.text << " from " << c.port;
    }
}

TEST_F(ReceiverAdmission, NewRequestIsListedWithNotificationOnlyInTheBackground)
{
    const struct {
        bool notify;
        bool active;
        bool notified;
    } cases[] = { { true, false, true }, { true, true, false }, { false, false, false } };
    // A new address for each case, because a repeat from a pending one only updates its entry and
    // posts nothing.
    int ip = 2;
    for (const auto& c : cases) {
        rx().setNotify(c.notify);
        fixture.appState.active = c.active;
        fixture.notifier.posted.clear();
        // The counter runs on through the cases, so only its growth is compared.
        const int attention = fixture.appState.attentionRequests;
        ask("10.0.0." + std::to_string(ip++), "Bob\x01music");
        if (c.notified)
            EXPECT_EQ(fixture.notifier.posted,
                      (std::vector<FakeNotifier::Posted> { { "Bob wants to play on this desktop", "Open Quillon to allow or deny." } }));
        else
            EXPECT_TRUE(fixture.notifier.posted.empty());
        EXPECT_EQ(fixture.appState.attentionRequests, attention + 1); // whatever the settings say
    }
    EXPECT_EQ(pendingIps(), (Ips { "10.0.0.2", "10.0.0.3", "10.0.0.4" }));
}

TEST_F(ReceiverAdmission, RepeatOfAPendingRequestUpdatesItInPlace)
{
    ask("10.0.0.2", "Bob\x01music", 9000);
    ask("10.0.0.3", "Ann\x01voice");
    // Kept from before the clock moves, to show below that the repeat leaves the time of the first
    // listing alone.
    const WallTime first = fixture.time.now();
    fixture.time.advance(5s);
    fixture.notifier.posted.clear();

    ask("10.0.0.2", "Bobby", 9001); // no kind: the old one stays, and so does the time
    audioFrom("10.0.0.3");          // implicit repeats change nothing
    ASSERT_EQ(pendingIps(), (Ips { "10.0.0.2", "10.0.0.3" }));
    // The port and the name come from the repeat (9001, Bobby), the kind and the time from the
    // first request.
    EXPECT_EQ(rx().incoming()[0], (IncomingRequest { "10.0.0.2", 9001, "Bobby", "music", first }));
    EXPECT_EQ(rx().incoming()[1].kind, "voice");
    EXPECT_TRUE(fixture.notifier.posted.empty());

    // Still expires 60 s after it was first listed, without a hold-off.
    fixture.time.advance(55s);
    // 5 s + 55 s is exactly 60 s, and the requests are still there: they go only once more than 60
    // s have passed, as the tick at 61 s shows.
    rx().tick();
    EXPECT_EQ(pendingIps(), (Ips { "10.0.0.2", "10.0.0.3" }));
    fixture.time.advance(1s);
    rx().tick();
    EXPECT_TRUE(pendingIps().empty());
    // Audio alone would be ignored during a hold-off, so being listed at once proves that expiry
    // starts none.
    audioFrom("10.0.0.2");
    EXPECT_EQ(pendingIps(), (Ips { "10.0.0.2" }));
}

TEST_F(ReceiverAdmission, AFullListLeavesNewcomersUnlistedUntilAPlaceIsFree)
{
    // In the background, so that a listed request also posts a notification and the two counts can
    // be compared.
    fixture.appState.active = false;
    rx().setTrusted("Friend", true);
    const auto ip = [](size_t i) { return "10.0.1." + std::to_string(i); };
    // Eight more than fit; the loop after it shows that senders of mere audio find no place
    // either.
    for (size_t i = 0; i < ReceiverModel::kMaxPending + 8; ++i)
        ask(ip(i), "Guest\x01music");
    for (size_t i = 0; i < 8; ++i)
        audioFrom("10.0.2." + std::to_string(i));
    ASSERT_EQ(rx().incoming().size(), ReceiverModel::kMaxPending);
    EXPECT_EQ(rx().incoming().back().ip, ip(ReceiverModel::kMaxPending - 1));
    // Only the listed ones notify and ask for attention.
    EXPECT_EQ(fixture.notifier.posted.size(), ReceiverModel::kMaxPending);
    EXPECT_EQ(fixture.appState.attentionRequests, static_cast<int>(ReceiverModel::kMaxPending));

    // The listed ones still change in place, and the other rules still answer at once.
    ask(ip(0), "Guest\x01voice");
    EXPECT_EQ(rx().incoming().front().kind, "voice");
    // Trust is decided before the list matters, so a full list does not keep this phone out.
    ask("10.0.3.1", "Friend");
    EXPECT_EQ(activeIps(), (Ips { "10.0.3.1" }));

    // One leaves: the next sender to ask again takes its place, at the end, with its notice.
    rx().decline(rx().incoming().front(), false);
    // This address was turned away above and left no trace, so it counts as new. It fills the only
    // free place, and the audio on the next line finds the list full again.
    ask(ip(ReceiverModel::kMaxPending + 3), "Late\x01music");
    audioFrom("10.0.2.1");
    ASSERT_EQ(rx().incoming().size(), ReceiverModel::kMaxPending);
    EXPECT_EQ(rx().incoming().back().ip, ip(ReceiverModel::kMaxPending + 3));
    EXPECT_EQ(fixture.notifier.posted.back().title, "Late wants to play on this desktop");
}

TEST_F(ReceiverAdmission, PlayingPhoneIsNotListedAgain)
{
    admit("10.0.0.2", "Bob");
    // Drops what the admission itself posted, so that anything found below comes from the repeats.
    fixture.notifier.posted.clear();
    ask("10.0.0.2", "Bob\x01voice");
    audioFrom("10.0.0.2");
    EXPECT_TRUE(rx().incoming().empty());
    EXPECT_TRUE(fixture.notifier.posted.empty());
    EXPECT_EQ(activeIps(), (Ips { "10.0.0.2" }));
}

TEST_F(ReceiverAdmission, RefusalsHoldTheAddressOffForTwentySeconds)
{
    // Written straight to the settings, which the running model does not read again; hence the new
    // model on the next line.
    fixture.settings.setTextList("rx.blocked", { "Another phone", "Eve" });
    model = makeModel();

    audioFrom("10.0.0.2"); // no name, no discovered device: "Another phone", which is blocked
    ask("10.0.0.3", "Eve");
    EXPECT_TRUE(rx().incoming().empty());

    // With the name no longer blocked, only the hold-off can keep the next audio out.
    rx().removeBlocked("Another phone");
    fixture.time.advance(19s);
    audioFrom("10.0.0.2"); // held off: ignored
    ask("10.0.0.2", "Dan"); // explicit: listed
    EXPECT_EQ(pendingIps(), (Ips { "10.0.0.2" }));
    // Starts a new 20 s at 19 s. At 38 s the first hold-off would be long over, yet the audio is
    // still ignored; at 39 s it is listed.
    rx().decline(rx().incoming()[0], false);
    fixture.time.advance(19s);
    audioFrom("10.0.0.2");
    EXPECT_TRUE(rx().incoming().empty());
    fixture.time.advance(1s);
    audioFrom("10.0.0.2");
    EXPECT_EQ(pendingIps(), (Ips { "10.0.0.2" }));
}

TEST_F(ReceiverAdmission, DoNotDisturbDeclinesPendingAndNewRequests)
{
    // With three listed, a sweep that skipped entries while removing them would leave one behind.
    for (const char* ip : { "10.0.0.2", "10.0.0.3", "10.0.0.4" })
        ask(ip, "Bob");
    rx().setDnd(true);
    EXPECT_TRUE(rx().incoming().empty());
    EXPECT_TRUE(rx().blocked().empty()); // declined without blocking
    rx().setTrusted("Ann", true);
    ask("10.0.0.5", "Ann"); // do not disturb comes before trust
    EXPECT_TRUE(rx().incoming().empty());
    EXPECT_TRUE(rx().active().empty());

    // Switched off first, so that the silence below is due to the hold-offs, which began when the
    // requests were declined, and not to the setting.
    rx().setDnd(false);
    fixture.time.advance(19s);
    for (const char* ip : { "10.0.0.2", "10.0.0.3", "10.0.0.4" })
        audioFrom(ip); // still held off
    EXPECT_TRUE(rx().incoming().empty());
    fixture.time.advance(1s);
    audioFrom("10.0.0.3");
    EXPECT_EQ(pendingIps(), (Ips { "10.0.0.3" }));
}

TEST_F(ReceiverAdmission, TrustedNameIsAcceptedAtOnce)
{
    rx().setTrusted("Bob", true);
    phones.add("Bob", "10.0.0.7");
    audioFrom("10.0.0.7"); // implicit, named after the discovered device
    EXPECT_TRUE(rx().incoming().empty());
    ASSERT_EQ(activeIps(), (Ips { "10.0.0.7" }));
    EXPECT_EQ(rx().active()[0].name, "Bob");
    EXPECT_EQ(notice(), "Bob is playing on this desktop.");
    // Exactly one: acceptance by trust posts no "wants to play" notification beforehand.
    ASSERT_EQ(fixture.notifier.posted.size(), 1u);
    EXPECT_EQ(fixture.notifier.posted[0], (FakeNotifier::Posted { "Bob is playing on this desktop", "Voice" }));
}

TEST_F(ReceiverAdmission, AcceptAndDeclineFromTheCards)
{
    // Set before the acceptance, as the phone's route is taken from it then.
    rx().setOutputUID("usb-speakers");
    ask("10.0.0.2", "Bob\x01music");
    ask("10.0.0.3", "Eve");
    ask("10.0.0.4", "Ann");
    fixture.notifier.posted.clear();

    // True also remembers the name as trusted; in decline, true blocks it.
    rx().accept(rx().incoming()[0], true);
    EXPECT_EQ(pendingIps(), (Ips { "10.0.0.3", "10.0.0.4" }));
    EXPECT_EQ(rx().trusted(), (Ips { "Bob" }));
    EXPECT_EQ(fixture.settings.textList("rx.trusted"), (Ips { "Bob" }));
    ASSERT_EQ(rx().active().size(), 1u);
    EXPECT_EQ(rx().active()[0].route, "usb-speakers");
    EXPECT_FALSE(rx().active()[0].recording);
    EXPECT_EQ(fixture.notifier.posted.at(0), (FakeNotifier::Posted { "Bob is playing on this desktop", "Music" }));

    rx().decline(rx().incoming()[0], true);
    // This request was never listed. Its name is blocked already, and the list must not gain a
    // second Eve.
    rx().decline(IncomingRequest { "10.0.0.9", 8765, "Eve", "", 0 }, true);
    EXPECT_EQ(rx().blocked(), (Ips { "Eve" }));
    EXPECT_EQ(fixture.settings.textList("rx.blocked"), (Ips { "Eve" }));
    EXPECT_EQ(pendingIps(), (Ips { "10.0.0.4" }));
    // An explicit request gets past a hold-off, so it is the blocked name that keeps this one off
    // the list.
    ask("10.0.0.3", "Eve");
    EXPECT_EQ(pendingIps(), (Ips { "10.0.0.4" }));

    rx().accept(rx().incoming()[0], false);
    EXPECT_EQ(rx().trusted(), (Ips { "Bob" }));
    EXPECT_EQ(activeIps(), (Ips { "10.0.0.2", "10.0.0.4" }));
}

TEST_F(ReceiverAdmission, RecordEverythingRecordsEachAcceptedPhone)
{
    rx().setRecordAll(true);
    admit("10.0.0.2", "Bob");
    ASSERT_EQ(rx().active().size(), 1u);
    EXPECT_TRUE(rx().active()[0].recording);

    // Only the file fails: Ann is still admitted, and plays unrecorded.
    fixture.recordingsFail = true;
    admit("10.0.0.3", "Ann");
    EXPECT_EQ(notice(), "Could not create the recording file."); // not replaced by the admission's
    ASSERT_EQ(rx().active().size(), 2u);
    EXPECT_FALSE(rx().active()[1].recording);
}

// The notice line shows one notice: the failure comes last so that it stays, and a program
// without a window echoes it.
TEST_F(ReceiverAdmission, RecorderFailureIsTheNoticeLeftShowing)
{
    std::vector<std::string> echoed;
    rx().setFailureEcho([&](const std::string& text) { echoed.push_back(text); });
    rx().setRecordAll(true);
    fixture.recordingsFail = true;
    admit("10.0.0.3", "Ann");
    // The order matters, as the later notice replaces the earlier one on the line.
    EXPECT_EQ(notices.shown, (Ips { "Ann is playing on this desktop.", "Could not create the recording file." }));
    EXPECT_EQ(echoed, (Ips { "Could not create the recording file." }));
}

TEST_F(ReceiverAdmission, StoppedSendingEndsThePhoneAndItsRequest)
{
    admit("10.0.0.2", "Bob");
    rx().handleControl(ControlType::stopPlaying, "", "10.0.0.2", 8765);
    EXPECT_TRUE(rx().active().empty());
    EXPECT_EQ(notice(), "Bob stopped sending.");

    ask("10.0.0.3", "Ann");
    // Removes Bob's notice, so that an empty list means Ann's stop showed nothing.
    notices.shown.clear();
    rx().handleControl(ControlType::stopPlaying, "", "10.0.0.3", 8765);
    EXPECT_TRUE(rx().incoming().empty());
    EXPECT_TRUE(notices.shown.empty()); // no peer: no notice

    // Its leftover audio lists nothing for 8 s; an explicit request does.
    fixture.time.advance(7s);
    audioFrom("10.0.0.2");
    EXPECT_TRUE(rx().incoming().empty());
    ask("10.0.0.2", "Bob");
    EXPECT_EQ(pendingIps(), (Ips { "10.0.0.2" }));
}

// One address gains a better source at each step, and the name must follow. An address with no
// source at all reads "A phone", not the "Another phone" of a nameless request.
TEST_F(ReceiverAdmission, DisplayNamePrefersThePlayingPhoneThenTheRequestThenTheBrowser)
{
    phones.add("Browsed", "10.0.0.2");
    EXPECT_EQ(rx().displayName("10.0.0.2"), "Browsed");
    EXPECT_EQ(rx().displayName("10.0.0.8"), "A phone");
    ask("10.0.0.2", "Asked");
    EXPECT_EQ(rx().displayName("10.0.0.2"), "Asked");
    admit("10.0.0.2", "Playing");
    EXPECT_EQ(rx().displayName("10.0.0.2"), "Playing");
}

TEST_F(ReceiverAdmission, GateLetsEachAddressAskOnceEveryTwoSeconds)
{
    AskGate gate(fixture.time);
    EXPECT_TRUE(gate.shouldAsk("10.0.0.2"));
    EXPECT_TRUE(gate.shouldAsk("10.0.0.3"));
    fixture.time.advance(1999ms);
    // A refused ask does not restart the wait: 1 ms later, 2 s after the granted one, the address
    // may ask again. That grant does start a new wait.
    EXPECT_FALSE(gate.shouldAsk("10.0.0.2"));
    fixture.time.advance(1ms);
    EXPECT_TRUE(gate.shouldAsk("10.0.0.2"));
    EXPECT_FALSE(gate.shouldAsk("10.0.0.2"));
}

// Wall time and uptime are moved separately here, which shows that the gate measures by uptime: 2
// s of it suffice although the wall clock went back, and a wall clock two hours ahead frees
// nobody.
TEST(AskGateClock, AWallClockSetBackHoldsNoAddressBeyondItsTwoSeconds)
{
    test::ManualClock clock;
    AskGate gate(clock);
    EXPECT_TRUE(gate.shouldAsk("10.0.0.2"));
    clock.wall -= 3600; // the clock is corrected by an hour
    clock.us += 2'000'000;
    EXPECT_TRUE(gate.shouldAsk("10.0.0.2"));
    clock.wall += 7200;
    EXPECT_FALSE(gate.shouldAsk("10.0.0.2"));
}

TEST_F(ReceiverAdmission, TablesOfAddressesForgetWhatHasRunOut)
{
    // A flood of senders, each new address once: the gate keeps only the last 2 s of them.
    AskGate gate(fixture.time);
    for (int i = 0; i < 100'000; ++i) {
        EXPECT_TRUE(gate.shouldAsk("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "."
                                   + std::to_string(i % 256)));
        fixture.time.advance(1ms);
    }
    // At 1 ms per address, 2000 are within their 2 s. The bound allows as many expired ones again
    // and 64 more, so expired entries may linger a while, but 100,000 may not pile up.
    EXPECT_LE(gate.size(), 2 * 2000u + 64u);

    // Sweeping the hold-offs keeps those still running: a refused address stays held off while
    // a crowd of stopped phones comes and goes.
    rx().decline(IncomingRequest { "10.9.9.9", 8765, "Eve", "", 0 }, false);
    // 1000 stops 10 ms apart take 10 s: long enough for the first stop's hold-off to end, but only
    // half of the 20 s that the refusal lasts.
    for (int i = 0; i < 1000; ++i) {
        const std::string ip = "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        rx().stopPhone(ip, false);
        fixture.time.advance(10ms);
    }
    audioFrom("10.9.9.9");
    EXPECT_TRUE(rx().incoming().empty());
    audioFrom("10.1.3.231"); // stopped 0.01 s ago
    audioFrom("10.1.0.0");   // stopped 10 s ago: over
    EXPECT_EQ(pendingIps(), (Ips { "10.1.0.0" }));
}
