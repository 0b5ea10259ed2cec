/*
 * Drives the card of receiving rules through its widgets and checks both directions: a click has
 * to reach the receiver behind rx() and the stored settings, and the receiver's name lists have to
 * reach the card's rows. A test prepares the receiver first, then builds the card, clicks and
 * reads back. Widgets are found by object name, so renaming one in the card breaks the lookups
 * here. After a change to the lists the views are refreshed before they are read.
 */
#include "ui/button_face.h"
#include "ui/incoming_cards.h"
#include "ui/rules_card.h"
#include "ui/switch_row.h"
#include "ui/toggle_switch.h"
#include "ui_test.h"

#include <QLabel>

using namespace quillon;

namespace {

class RulesCardTest : public test::UiTest {
protected:
    std::unique_ptr<RulesCard> makeCard()
    {
        auto card = std::make_unique<RulesCard>(rx());
        card->resize(680, 500);
        card->show();
        return card;
    }

    // A label counts only if its direct parent is not hidden, so a removed row that still exists
    // as a hidden widget is left out. The order is that of the widget tree.
    static QStringList names(const QWidget& list)
    {
        QStringList names;
        for (auto* label : list.findChildren<QLabel*>(QStringLiteral("name")))
            if (!label->parentWidget()->isHidden())
                names << label->text();
        return names;
    }
    // The assertion leaves only this helper when the row is missing: the failure is recorded, but
    // the calling test goes on to its next check.
    static void remove(const QWidget& list, const char* name)
    {
        auto* row = list.findChild<QWidget*>(QStringLiteral("nameRow:") + QString::fromUtf8(name));
        ASSERT_NE(row, nullptr) << name;
        child<QPushButton>(*row, "removeButton")->click();
        refreshViews();
    }
    // isVisible() also needs every ancestor to be visible, so this is meaningful only because
    // makeCard() shows the card.
    static bool shown(const QWidget& card, const char* name) { return child<QWidget>(card, name)->isVisible(); }
};

} // namespace

TEST_F(RulesCardTest, NothingSavedShowsTheDefaultsAndNoLists)
{
    auto card = makeCard();
    const struct {
        const char* row;
        const char* title;
        const char* detail;
        bool on;
    } rows[] = {
        { "dndRow", "Do not disturb", "Politely say “not now” to every phone.", false },
        { "notifyRow", "Notifications",
          "Tell me when a phone asks or starts playing and this app is in the background.", true },
        { "recordAllRow", "Record everything automatically", "Each phone that plays here is saved to Recordings.",
          false },
    };
    for (const auto& r : rows) {
        auto* row = child<SwitchRow>(*card, r.row);
        EXPECT_EQ(row->title(), QString::fromUtf8(r.title));
        EXPECT_EQ(row->detail(), QString::fromUtf8(r.detail));
        EXPECT_EQ(row->isOn(), r.on) << r.row;
    }
    EXPECT_FALSE(shown(*card, "listsDivider"));
    EXPECT_FALSE(shown(*card, "trustedList"));
    EXPECT_FALSE(shown(*card, "blockedList"));
}

TEST_F(RulesCardTest, SwitchesWriteAndSaveTheirRule)
{
    auto card = makeCard();
    child<SwitchRow>(*card, "recordAllRow")->toggle()->click();
    child<SwitchRow>(*card, "notifyRow")->toggle()->click();
    EXPECT_TRUE(rx().recordAll());
    EXPECT_FALSE(rx().notify());
    EXPECT_EQ(fixture.settings.flag("rx.recordAll"), true);
    EXPECT_EQ(fixture.settings.flag("rx.notify"), false);
    // This second click on the row turns notifications back on. The count of 1 also proves that
    // turning them off, further up, asked for nothing.
    child<SwitchRow>(*card, "notifyRow")->toggle()->click();
    EXPECT_EQ(fixture.notifier.permissionRequests, 1) << "turning notifications on asks for permission";
}

TEST_F(RulesCardTest, DoNotDisturbDeclinesEveryPendingRequestWithoutBlocking)
{
    ask("10.0.0.2", "Ann");
    ask("10.0.0.3", "Ben");
    // The request cards exist before the switch is flipped, so the test sees two of them go away
    // rather than never appear.
    IncomingCards cards(rx(), false);
    auto card = makeCard();
    child<SwitchRow>(*card, "dndRow")->toggle()->click();
    refreshViews();
    EXPECT_TRUE(rx().dnd());
    EXPECT_EQ(fixture.settings.flag("rx.dnd"), true);
    EXPECT_TRUE(rx().incoming().empty());
    EXPECT_TRUE(cards.cards().empty());
    EXPECT_TRUE(rx().blocked().empty());
    EXPECT_FALSE(shown(*card, "blockedList"));
}

TEST_F(RulesCardTest, ListsShowTheirNamesAndRemoveThem)
{
    rx().setTrusted("Ann", true);
    rx().setTrusted("Both", true);
    rx().setBlockedList({ "Both", "Eve" });
    auto card = makeCard();
    const auto& trusted = *child<QWidget>(*card, "trustedList");
    const auto& blocked = *child<QWidget>(*card, "blockedList");
    EXPECT_TRUE(shown(*card, "listsDivider"));
    EXPECT_EQ(names(trusted), (QStringList { "Ann", "Both" }));
    EXPECT_EQ(names(blocked), (QStringList { "Both", "Eve" }));

    // A name in both lists leaves one and stays in the other.
    remove(blocked, "Both");
    EXPECT_EQ(rx().blocked(), std::vector<std::string> { "Eve" });
    EXPECT_EQ(fixture.settings.textList("rx.blocked"), rx().blocked());
    EXPECT_EQ(names(trusted), (QStringList { "Ann", "Both" }));
    EXPECT_EQ(names(blocked), (QStringList { "Eve" }));

    // The blocked list is now empty and hides, but the divider has to stay as long as the trusted
    // list still has names.
    remove(blocked, "Eve");
    EXPECT_FALSE(shown(*card, "blockedList"));
    EXPECT_TRUE(shown(*card, "listsDivider"));
    remove(trusted, "Ann");
    remove(trusted, "Both");
    EXPECT_TRUE(rx().trusted().empty());
    EXPECT_EQ(fixture.settings.textList("rx.trusted"), std::vector<std::string>());
    EXPECT_FALSE(shown(*card, "trustedList"));
    EXPECT_FALSE(shown(*card, "listsDivider")) << "the card ends with the last switch";
}
