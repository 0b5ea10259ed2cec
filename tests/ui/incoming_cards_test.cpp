/*
 * Checks the view that shows one card for each phone waiting to play on this desktop. The tests
 * put requests in with ask(), build IncomingCards on rx() and look cards up by IP address. An
 * answer is then checked on both sides: which cards are left, and what the active, trusted and
 * blocked lists of rx() hold. Requests made before the view is built have their cards at once;
 * after a change made past an existing view, the tests call refreshViews() before they look.
 */
#include "ui/button_face.h"
#include "ui/incoming_card.h"
#include "ui/incoming_cards.h"
#include "ui/reveal_slot.h"
#include "ui_test.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

using namespace quillon;

namespace {

class IncomingCardsTest : public test::UiTest {
protected:
    // Lists the addresses in the order of the cards, so one comparison checks both which cards
    // there are and their places.
    std::vector<std::string> cardIps(const IncomingCards& cards)
    {
        std::vector<std::string> ips;
        for (auto* card : cards.cards())
            ips.push_back(card->request().ip);
        return ips;
    }

    // Finds a button by its object name, not its text, so wording can change without touching
    // these tests.
    static QPushButton* button(const IncomingCard& card, const char* name) { return child<QPushButton>(card, name); }

    using Ips = std::vector<std::string>;
};

} // namespace

TEST_F(IncomingCardsTest, NothingPendingTakesNoRoom)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* cards = new IncomingCards(rx(), false, &page);
    layout->addWidget(cards);
    // The page must be shown for the next check to mean something: a child of a hidden page is
    // never visible.
    page.show();
    EXPECT_FALSE(cards->isVisible());
    EXPECT_TRUE(cards->cards().empty());
}

TEST_F(IncomingCardsTest, TextsFollowNameAndKindExactly)
{
    // The kind is matched exactly, upper and lower case included: "music" is named as music, while
    // "Music", an empty kind and an unknown one all fall back to "sound".
    const struct {
        const char* kind;
        const char* what;
    } kinds[] = {
        { "music", "music" }, { "voice", "its microphone" }, { "Music", "sound" }, { "", "sound" }, { "video", "sound" },
    };
    for (const auto& k : kinds)
        EXPECT_EQ(IncomingCard::detailText(k.kind),
                  QStringLiteral("It is sending %1. Allow it to hear it on your desktop's speakers.").arg(k.what))
            << k.kind;

    // Names stand as they came: no quoting, no trimming, no mnemonic ampersands.
    ask("10.0.0.2", "Tom  & \"Jerry\"", "music");
    IncomingCards cards(rx(), false);
    auto* card = cards.card("10.0.0.2");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(child<QLabel>(*card, "incomingTitle")->text(),
              QStringLiteral("Tom  & \"Jerry\" wants to play on this desktop"));
    EXPECT_EQ(child<QLabel>(*card, "incomingDetail")->text(),
              QStringLiteral("It is sending music. Allow it to hear it on your desktop's speakers."));
    auto* block = child<QAction>(*card, "blockAction");
    // Unless set apart, iconText() is the action's text with its mnemonic markers taken out. A
    // name put in with a bare "&" would lose it here.
    EXPECT_EQ(block->iconText(), QStringLiteral("Block Tom  & \"Jerry\""));
}

TEST_F(IncomingCardsTest, AnswersGoToTheModelWithTheCardsRequest)
{
    // Allow, Always allow, Deny and Block each answer one card and leave the others.
    ask("10.0.0.2", "Ann");
    ask("10.0.0.3", "Bob", "voice");
    ask("10.0.0.4", "Cy");
    ask("10.0.0.5", "Dee");
    IncomingCards cards(rx(), false);
    cards.show();
    EXPECT_EQ(cardIps(cards), (Ips { "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5" }));

    // Cards are looked up anew for every answer, because an answered card leaves the view.
    button(*cards.card("10.0.0.3"), "alwaysAllowButton")->click();
    EXPECT_EQ(cardIps(cards), (Ips { "10.0.0.2", "10.0.0.4", "10.0.0.5" }));
    ASSERT_EQ(rx().active().size(), 1u);
    EXPECT_EQ(rx().active()[0].ip, "10.0.0.3");
    // The trusted list holds names, not addresses.
    EXPECT_EQ(rx().trusted(), (std::vector<std::string> { "Bob" }));

    button(*cards.card("10.0.0.2"), "allowButton")->click();
    EXPECT_EQ(rx().active().size(), 2u);
    // A plain Allow makes Ann active but adds nobody to the trusted list, which still holds only
    // Bob.
    EXPECT_EQ(rx().trusted(), (std::vector<std::string> { "Bob" }));

    button(*cards.card("10.0.0.4"), "denyButton")->click();
    // Deny removes the card and blocks nobody, unlike Block below.
    EXPECT_TRUE(rx().blocked().empty());

    // The action is triggered directly, so no menu has to open.
    child<QAction>(*cards.card("10.0.0.5"), "blockAction")->trigger();
    EXPECT_EQ(rx().blocked(), (std::vector<std::string> { "Dee" }));
    EXPECT_TRUE(cards.cards().empty());
    EXPECT_TRUE(rx().incoming().empty());
    // Ann and Bob; neither Deny nor Block made a phone active.
    EXPECT_EQ(rx().active().size(), 2u);

    // The leaving cards shrink away; then the view takes no room.
    EXPECT_TRUE(cards.isVisible());
    // The list of cards is already empty, but the RevealSlot widgets stay until their animation
    // ends. This polls for up to 3000 ms instead of sleeping a fixed time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cards.isHidden(); }, 3000));
    EXPECT_TRUE(cards.findChildren<RevealSlot*>().empty());
}

TEST_F(IncomingCardsTest, CardsKeepTheirPlaceAndWidgetWhenTheListChanges)
{
    ask("10.0.0.2", "Ann");
    ask("10.0.0.3", "Bob");
    IncomingCards cards(rx(), false);
    cards.show();
    // Kept to compare addresses later: a rebuilt card could show the same text and still lose
    // focus or an open menu.
    auto* bob = cards.card("10.0.0.3");

    // A repeat from Bob updates his card in place; a new phone comes last.
    ask("10.0.0.3", "Bobby", "voice");
    ask("10.0.0.4", "Cy");
    refreshViews();
    EXPECT_EQ(cardIps(cards), (Ips { "10.0.0.2", "10.0.0.3", "10.0.0.4" }));
    EXPECT_EQ(cards.card("10.0.0.3"), bob);
    EXPECT_EQ(child<QLabel>(*bob, "incomingTitle")->text(), QStringLiteral("Bobby wants to play on this desktop"));
    // The card's stored request is renewed along with its text, so an answer carries the latest
    // one.
    EXPECT_EQ(bob->request().kind, "voice");

    // Ann answered elsewhere (another window): her card leaves, Bob's stays the same widget.
    rx().decline(rx().incoming().front(), false);
    // Ann asked first, so the front of the list is hers. The change went past the view, which
    // learns of it here.
    refreshViews();
    EXPECT_EQ(cardIps(cards), (Ips { "10.0.0.3", "10.0.0.4" }));
    EXPECT_EQ(cards.card("10.0.0.3"), bob);
}

TEST_F(IncomingCardsTest, CompactOnlyMakesTheControlsSmall)
{
    ask("10.0.0.2", "Ann");
    // Two views on one receiver, so that size is the only difference between them.
    IncomingCards regular(rx(), false);
    IncomingCards compact(rx(), true);
    for (const char* name : { "allowButton", "alwaysAllowButton", "denyButton", "moreButton" }) {
        EXPECT_EQ(lookOf<ThemedFace>(*button(*regular.card("10.0.0.2"), name)).size, ThemedFace::Size::regular) << name;
        EXPECT_EQ(lookOf<ThemedFace>(*button(*compact.card("10.0.0.2"), name)).size, ThemedFace::Size::small) << name;
    }
    // The title keeps its font in both forms; only the buttons shrink.
    EXPECT_EQ(child<QLabel>(*regular.card("10.0.0.2"), "incomingTitle")->font(),
              child<QLabel>(*compact.card("10.0.0.2"), "incomingTitle")->font());

    // Both forms answer the same list: an answer in one removes the card from the other.
    button(*compact.card("10.0.0.2"), "denyButton")->click();
    // The click was made in the compact view; the regular one catches up with this refresh.
    refreshViews();
    EXPECT_EQ(regular.card("10.0.0.2"), nullptr);
}

TEST_F(IncomingCardsTest, AllowIsTheProminentGreenButton)
{
    ask("10.0.0.2", "Ann");
    IncomingCards cards(rx(), false);
    auto* allow = button(*cards.card("10.0.0.2"), "allowButton");
    EXPECT_EQ(lookOf<ThemedFace>(*allow).style, ThemedFace::Style::prominent);
    EXPECT_GE(allow->sizeHint().width(), 54);
    // Deny is checked as the contrast, so a change that made every button prominent would fail.
    EXPECT_EQ(lookOf<ThemedFace>(*button(*cards.card("10.0.0.2"), "denyButton")).style, ThemedFace::Style::bordered);
    EXPECT_EQ(symbolOf(*button(*cards.card("10.0.0.2"), "moreButton")), "ellipsis.circle");
}
