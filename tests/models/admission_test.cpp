/*
 * Runs a table of requests through Admission::decide() against two fixed name lists. Taken
 * together, the rows settle which rule wins when several apply: a playing address that asks is
 * accepted again even if blocked or under do not disturb, do not disturb beats trust, and trust
 * beats both a hold-off and a full list when the address asks. The rules and the standing are
 * passed in with the request, so a row sets up its whole situation by itself.
 */
#include "models/admission.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillon;
using Admission::Decision;
using Admission::Verdict;

// Every rule of admission as one table: a request from an address, the user's rules and what is
// known of the address, and what the model is to do.
TEST(AdmissionDecision, RulesAndHoldOffsDecideEachRequest)
{
    const std::vector<std::string> trusted { "Ann" };
    const std::vector<std::string> blocked { "Eve" };
    const struct {
        const char* what;
        std::string name;
        // True when the address asks, false when its audio simply arrives. A hold-off stops the
        // second but not the first: Bob held off is ignored for audio and listed when he asks.
        bool isExplicit;
        bool dnd;
        // Empty braces leave the defaults, for an address with no history. The limit is tried from
        // both sides: at kMaxPending - 1 Bob is listed, at kMaxPending he is ignored.
        Admission::Standing standing;
        // A row that names only a verdict expects the default answer. For a blocked name the
        // hold-off matters: Eve's first audio expects true, her audio while held off false, and
        // asking while held off true again.
        Decision decision;
    } cases[] = {
        { "a stranger asks", "Bob", true, false, {}, { Verdict::list } },
        { "a stranger's audio", "Bob", false, false, {}, { Verdict::list } },
        { "a trusted name", "Ann", true, false, {}, { Verdict::accept } },
        { "a trusted name's audio", "Ann", false, false, {}, { Verdict::accept } },
        { "a trusted name held off asks", "Ann", true, false, { .heldOff = true }, { Verdict::accept } },
        { "a trusted name held off sends audio", "Ann", false, false, { .heldOff = true }, { Verdict::ignore } },
        { "a blocked name asks", "Eve", true, false, {}, { Verdict::decline, true } },
        { "a blocked name asks again while held off", "Eve", true, false, { .heldOff = true }, { Verdict::decline, true } },
        { "a blocked name's first audio", "Eve", false, false, {}, { Verdict::decline, true } },
        { "a blocked name's audio goes on", "Eve", false, false, { .heldOff = true }, { Verdict::decline, false } },
        { "do not disturb", "Bob", true, true, {}, { Verdict::decline, true } },
        { "do not disturb beats trust", "Ann", true, true, {}, { Verdict::decline, true } },
        { "do not disturb, audio goes on", "Bob", false, true, { .heldOff = true }, { Verdict::decline, false } },
        { "held off, audio", "Bob", false, false, { .heldOff = true }, { Verdict::ignore } },
        { "held off, asks", "Bob", true, false, { .heldOff = true }, { Verdict::list } },
        { "playing asks", "Bob", true, false, { .playing = true }, { Verdict::acceptAgain } },
        { "playing sends audio", "Bob", false, false, { .playing = true }, { Verdict::ignore } },
        { "playing, now blocked", "Eve", true, true, { .playing = true }, { Verdict::acceptAgain } },
        { "listed asks again", "Bob", true, false, { .pending = true, .pendingCount = 1 }, { Verdict::updatePending } },
        { "listed sends audio", "Bob", false, false, { .pending = true, .pendingCount = 1 }, { Verdict::ignore } },
        { "listed while the list is full", "Bob", true, false, { .pending = true, .pendingCount = 32 },
          { Verdict::updatePending } },
        { "a full list", "Bob", true, false, { .pendingCount = Admission::kMaxPending }, { Verdict::ignore } },
        { "one place left", "Bob", true, false, { .pendingCount = Admission::kMaxPending - 1 }, { Verdict::list } },
        { "a full list, trusted", "Ann", true, false, { .pendingCount = Admission::kMaxPending }, { Verdict::accept } },
        { "a full list, blocked", "Eve", true, false, { .pendingCount = Admission::kMaxPending },
          { Verdict::decline, true } },
    };
    for (const auto& c : cases) {
        const Decision decision = Admission::decide({ c.name, c.isExplicit }, { trusted, blocked, c.dnd }, c.standing);
        // EXPECT lets the loop go on after a wrong row, and what names the row that failed.
        EXPECT_EQ(decision.verdict, c.decision.verdict) << c.what;
        EXPECT_EQ(decision.answer, c.decision.answer) << c.what;
    }
}
