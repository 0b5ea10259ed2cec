/*
 * Drives SpeakersPanel through real model state fed by fake discovery, audio, settings and
 * workspace objects, and checks what the user would see. Each test changes a fake or clicks a
 * control, runs refreshViews so that the scheduled view updates happen at once, and then reads
 * child widgets by object name. The tests cover the empty state, the TV and phone lists, the reuse
 * of cards, the saved selection and the permission banner. Checks of vertical order also need the
 * layouts to have run, hence the processEvents calls before them.
 */
#include "ui/button_face.h"
#include "ui/device_card.h"
#include "ui/device_card_list.h"
#include "ui/empty_phones.h"
#include "ui/hero_card.h"
#include "ui/permission_banner.h"
#include "ui/section_title.h"
#include "ui/speakers_panel.h"
#include "ui/spinner.h"
#include "ui_test.h"

#include <QCheckBox>
#include <QLabel>

using namespace quillon;

namespace {

class SpeakersPanelTest : public test::UiTest {
protected:
    void SetUp() override
    {
        // The base has to run first: it creates the model that the next line dereferences, and
        // starts discovery.
        UiTest::SetUp();
        panel = std::make_unique<SpeakersPanel>(*model, workspace);
        panel->resize(712, 900);
        // Children count as visible only once the panel itself is shown, so every isVisible check
        // below rests on this call.
        panel->show();
    }

    // Gives the names in the list's own order, so comparing the result checks sorting as well as
    // membership. It reads the device name, not the label on the card.
    static std::vector<std::string> names(const DeviceCardList& list)
    {
        std::vector<std::string> names;
        for (const DeviceCard* card : list.cards())
            names.push_back(card->device().name);
        return names;
    }

    // Whether `upper` lies above `lower` on the page (both shown).
    static bool above(const QWidget& upper, const QWidget& lower)
    {
        // geometry() is relative to the parent, so this holds only for widgets that share one.
        // QRect's bottom() is top + height - 1: a widget at 0 that is 10 high ends at 9, and
        // passes against one that starts at 10.
        return upper.isVisible() && lower.isVisible() && upper.geometry().bottom() < lower.geometry().top();
    }

    SectionTitle& header() const { return *child<SectionTitle>(*panel, "phonesHeader"); }

    // As a member of the derived class it is destroyed before the base's model and workspace, on
    // which it was built.
    std::unique_ptr<SpeakersPanel> panel;
    using Names = std::vector<std::string>;
};

} // namespace

TEST_F(SpeakersPanelTest, NothingFoundShowsTheEmptyStateUnderABareHeader)
{
    // Lets the pending layout work run; the above() checks at the end compare geometry.
    QCoreApplication::processEvents();
    EXPECT_EQ(header().text(), QStringLiteral("Your phones"));
    EXPECT_EQ(header().detail(), std::nullopt);
    auto* empty = child<EmptyPhones>(*panel, "emptyPhones");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(child<QLabel>(*empty, "emptyTitle")->text(), QStringLiteral("No phones found yet"));
    EXPECT_EQ(child<QLabel>(*empty, "emptyHint")->text(),
              QStringLiteral("Open Quillon on your iPhone or Android phone and connect it to the same Wi-Fi as this "
                             "desktop. It will appear here by itself."));
    EXPECT_EQ(child<QLabel>(*empty, "searchingText")->text(), QStringLiteral("Searching…"));
    EXPECT_FALSE(panel->tvCards()->isVisible());
    EXPECT_FALSE(panel->phoneCards()->isVisible());
    EXPECT_FALSE(child<PermissionBanner>(*panel, "permissionBanner")->isVisible());
    EXPECT_TRUE(above(*panel->hero(), header()));
    EXPECT_TRUE(above(header(), *empty));
}

TEST_F(SpeakersPanelTest, WithoutTheAvahiDaemonTheEmptyStateSaysWhyNoPhoneAppears)
{
    auto* empty = child<EmptyPhones>(*panel, "emptyPhones");
    auto* searching = child<QLabel>(*empty, "searchingText");
    // The fake only changes its state here. The text and the spinner follow at the refresh, which
    // is why each change is paired with one.
    fixture.dnsSd.setReachable(false);
    refreshViews();
    EXPECT_EQ(searching->text(), QStringLiteral("Phone discovery is off: the Avahi daemon is not running. Start it "
                                                "with: sudo systemctl start avahi-daemon"));
    EXPECT_FALSE(empty->findChild<Spinner*>()->isVisible());

    fixture.dnsSd.setReachable(true);
    refreshViews();
    EXPECT_EQ(searching->text(), QStringLiteral("Searching…"));
    EXPECT_TRUE(empty->findChild<Spinner*>()->isVisible());
    // discoverPhone refreshes the views itself, so the empty state can be checked straight away.
    discoverPhone("Ann", "10.0.0.2");
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(SpeakersPanelTest, TVsFirstThenEveryDeviceTVsIncluded)
{
    discoverPhone("Bob", "10.0.0.3");
    discoverPhone("Lounge", "10.0.0.5", "tv");
    discoverPhone("Ann", "10.0.0.2");
    QCoreApplication::processEvents();
    EXPECT_EQ(header().detail(), QStringLiteral("Switch on the phones that should play your desktop's sound. Each phone "
                                                "is asked to allow it."));
    EXPECT_FALSE(child<EmptyPhones>(*panel, "emptyPhones")->isVisible());
    // The platform "tv" given to Lounge puts it in this list, and it stays in the full list below
    // as well.
    EXPECT_EQ(names(*panel->tvCards()), (Names { "Lounge" }));
    // Found in the order Bob, Lounge, Ann, but listed by name.
    EXPECT_EQ(names(*panel->phoneCards()), (Names { "Ann", "Bob", "Lounge" }));
    EXPECT_TRUE(above(header(), *panel->tvCards()));
    EXPECT_TRUE(above(*panel->tvCards(), *panel->phoneCards()));
}

TEST_F(SpeakersPanelTest, RowsKeepTheirCardsWhileDevicesComeGoAndChange)
{
    discoverPhone("Bob", "10.0.0.3");
    discoverPhone("Cy", "10.0.0.4");
    // The raw pointers serve as identities: a card that was rebuilt instead of moved would fail
    // the comparisons below.
    DeviceCard* bob = panel->phoneCards()->card("Bob");
    DeviceCard* cy = panel->phoneCards()->card("Cy");
    ASSERT_NE(bob, nullptr);

    discoverPhone("Ann", "10.0.0.2");
    EXPECT_EQ(names(*panel->phoneCards()), (Names { "Ann", "Bob", "Cy" }));
    // Ann was inserted in front of both, so their positions changed while the card objects stayed.
    EXPECT_EQ(panel->phoneCards()->card("Bob"), bob);
    EXPECT_EQ(panel->phoneCards()->card("Cy"), cy);

    fixture.dnsSd.disappear("Bob");
    refreshViews();
    // Bob's pointer must not be used from here on, as his card has left the list.
    EXPECT_EQ(names(*panel->phoneCards()), (Names { "Ann", "Cy" }));
    EXPECT_EQ(panel->phoneCards()->card("Cy"), cy);

    // Cy turns up at another address under a new label: the same card, new values.
    fixture.discover("Cy", "10.0.0.8", 8765, { { "name", "Zed" } });
    refreshViews();
    // The card is keyed by the discovered name, "Cy", while "Zed" is only its label. Identity and
    // sort order therefore stay as they were.
    EXPECT_EQ(names(*panel->phoneCards()), (Names { "Ann", "Cy" }));
    EXPECT_EQ(panel->phoneCards()->card("Cy"), cy);
    EXPECT_EQ(cy->device().host, "10.0.0.8");
    EXPECT_EQ(child<QLabel>(*cy, "deviceLabel")->text(), QStringLiteral("Zed"));

    fixture.dnsSd.disappear("Ann");
    fixture.dnsSd.disappear("Cy");
    refreshViews();
    EXPECT_TRUE(panel->phoneCards()->cards().empty());
    // With the last device gone the panel falls back to the empty state it had at the start.
    EXPECT_TRUE(child<EmptyPhones>(*panel, "emptyPhones")->isVisible());
}

TEST_F(SpeakersPanelTest, TickingAPhoneSavesTheSelection)
{
    discoverPhone("Ann", "10.0.0.2");
    discoverPhone("Bob", "10.0.0.3");
    child<QCheckBox>(*panel->phoneCards()->card("Bob"), "selectSwitch")->click();
    // Read before any refresh: the click itself writes the selection to the settings, and only the
    // hero's text has to wait for the views.
    EXPECT_EQ(fixture.settings.textList("selectedPhones"), (std::vector<std::string> { "Bob" }));
    refreshViews();
    EXPECT_EQ(child<QLabel>(*panel->hero(), "heroSubtitle")->text(), QStringLiteral("1 phone ready"));
}

TEST_F(SpeakersPanelTest, PermissionBannerOffersNoButtonWithoutSoundSettings)
{
    // Emptied before the banner is built, so the banner finds no installed program from the start.
    workspace.installed.clear();
    PermissionBanner banner(workspace);
    // A child of a hidden widget is never visible. Without this call the check on the button would
    // pass for the wrong reason, and the one on the detail text would fail.
    banner.show();
    EXPECT_FALSE(child<QPushButton>(banner, "openSettingsButton")->isVisible());
    EXPECT_TRUE(child<QLabel>(banner, "permissionDetail")->isVisible());
}

TEST_F(SpeakersPanelTest, PermissionBannerComesWithARefusedCaptureAndOpensItsSettings)
{
    // Leaves a ticked phone and a failed start behind, but does not refresh after the failure, so
    // the banner needs the next line to appear.
    refuseCapture();
    refreshViews();
    QCoreApplication::processEvents();
    auto* banner = child<PermissionBanner>(*panel, "permissionBanner");
    EXPECT_TRUE(above(*panel->hero(), *banner));
    EXPECT_TRUE(above(*banner, header()));
    EXPECT_EQ(child<QLabel>(*banner, "permissionTitle")->text(), QStringLiteral("Quillon can't record the desktop's sound"));
    EXPECT_EQ(child<QLabel>(*banner, "permissionDetail")->text(),
              QStringLiteral("The sound server (PulseAudio or PipeWire) is not running or does not let it record. Start "
                             "the sound server, then press Play again."));

    child<QPushButton>(*banner, "openSettingsButton")->click();
    // The workspace records settings panes apart from other things it opens: exactly one pane, and
    // nothing in the other list.
    EXPECT_EQ(workspace.openedSettings, std::vector<SettingsPane> { SettingsPane::sound });
    EXPECT_TRUE(workspace.opened.empty());

    // The next capture that starts takes the banner away.
    fixture.systemAudio.startError.reset();
    // The refused start left streaming off, so this toggle tries again, now with no error set. The
    // start is complete only after the fake time has run its ready work.
    model->toggleStreaming();
    fixture.time.runReady();
    refreshViews();
    EXPECT_TRUE(model->isStreaming());
    EXPECT_FALSE(banner->isVisible());
}
