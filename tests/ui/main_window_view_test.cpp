/*
 * Drives the main window's view as a user would and checks what its toolbar, footer, sidebar,
 * notice banner and pages then show. A test builds the view over the fixture's shared model,
 * changes that model or clicks a widget, calls refreshViews so that the widgets catch up, and
 * reads them by object name. Notices run out on the fixture's clock, so a test sets the time
 * instead of waiting for it. Checks on visibility need the view shown first, since Qt reports the
 * children of a hidden window as not visible.
 */
#include "ui/button_face.h"
#include "ui/incoming_card.h"
#include "ui/incoming_cards.h"
#include "ui/main_window_view.h"
#include "ui/notice_banner.h"
#include "ui/section_title.h"
#include "ui/sidebar_list.h"
#include "ui/speakers_panel.h"
#include "ui/status_footer.h"
#include "ui_test.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace std::chrono_literals;
using namespace quillon;

namespace {

class MainWindowViewTest : public test::UiTest {
protected:
    // The callback reads roomsOn anew whenever it is called, so a test can switch rooms on after
    // the view exists. It holds the fixture's pointer, so the view must go before the fixture
    // does, as the tests' local unique_ptr ensures. The size is above the 860 x 600 minimum, so
    // resize takes it as given.
    std::unique_ptr<MainWindowView> makeView(std::vector<std::string> arguments = { "quillon" })
    {
        auto view = std::make_unique<MainWindowView>(*model, rx(), workspace, windows,
                                                     [this] { return roomsOn; }, arguments);
        view->resize(960, 700);
        return view;
    }

    // The header of the page shown.
    static SectionTitle* header(const MainWindowView& view)
    {
        // The page is looked up by name at each call, because a title kept from before setTab may
        // belong to a page no longer shown. The result is null when the page has no title.
        return child<QWidget>(view, "page")->findChild<SectionTitle*>();
    }

    void discover(int count)
    {
        for (int i = 0; i < count; ++i)
            fixture.discover("Phone " + std::to_string(i), "10.0.1." + std::to_string(i + 1), 8765,
                             { { "name", "Phone " + std::to_string(i) } });
    }

    bool roomsOn = false;
};

// One state of the desktop and the footer expected for it: the first three fields are set up by
// the test, the other four are compared.
struct FooterCase {
    bool streaming;
    int playingHere;
    int discovered;
    StatusDot::Light light;
    bool glowing;
    const char* word;
    const char* count;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case as "Idle / 0 phones
// on Wi-Fi", say, instead of dumping its bytes.
void PrintTo(const FooterCase& c, std::ostream* out)
{
    *out << c.word << " / " << c.count;
}

class Footer : public MainWindowViewTest, public ::testing::WithParamInterface<FooterCase> {};

} // namespace

TEST_P(Footer, TellsWhatTheDesktopDoes)
{
    const FooterCase& c = GetParam();
    auto view = makeView();
    discover(c.discovered);
    if (c.streaming)
        startStreaming("10.0.1.1", "Phone 0");
    // Guests get addresses in 10.0.2.x, apart from the discovered phones in 10.0.1.x, so that no
    // phone is in both groups.
    for (int i = 0; i < c.playingHere; ++i)
        admit("10.0.2." + std::to_string(i + 1), "Guest " + std::to_string(i));
    refreshViews();

    auto* dot = child<StatusDot>(*view, "statusDot");
    EXPECT_EQ(dot->light(), c.light);
    EXPECT_EQ(dot->glowing(), c.glowing);
    EXPECT_EQ(child<QLabel>(*view, "statusWord")->text(), QString::fromUtf8(c.word));
    EXPECT_EQ(child<QLabel>(*view, "statusCount")->text(), QString::fromUtf8(c.count));
}

// The light goes from amber with nothing found, over accent with phones found, to green once sound
// runs either way; it glows just in the streaming cases. Streaming also decides the word: with a
// stream and two guests the footer says "Playing", not "Receiving". The counts 0, 1 and 3 check
// the plural.
INSTANTIATE_TEST_SUITE_P(
    States, Footer,
    ::testing::Values(FooterCase { false, 0, 0, StatusDot::Light::amber, false, "Idle", "0 phones on Wi-Fi" },
                      FooterCase { false, 0, 1, StatusDot::Light::accent, false, "Idle", "1 phone on Wi-Fi" },
                      FooterCase { false, 0, 3, StatusDot::Light::accent, false, "Idle", "3 phones on Wi-Fi" },
                      FooterCase { false, 1, 0, StatusDot::Light::green, false, "Receiving", "1 playing here" },
                      FooterCase { true, 0, 1, StatusDot::Light::green, true, "Playing", "1 phone on Wi-Fi" },
                      // The phones playing here come first, even while streaming.
                      FooterCase { true, 2, 1, StatusDot::Light::green, true, "Playing", "2 playing here" }));

// Play is enabled when there is a phone to play to or a stream to stop, while mute follows the
// stream alone. The test walks through nothing found, a phone found, streaming, streaming with the
// phone gone, and stopped.
TEST_F(MainWindowViewTest, ToolbarFollowsStreamingAndTheDiscoveredPhones)
{
    auto view = makeView();
    auto* mute = child<QPushButton>(*view, "muteButton");
    auto* stopAll = child<QPushButton>(*view, "stopAllButton");
    auto* play = child<QPushButton>(*view, "playButton");
    EXPECT_EQ(mute->text(), QStringLiteral("Mute"));
    EXPECT_EQ(mute->toolTip(), QStringLiteral("Mute the stream (Ctrl+Alt+Super+M)"));
    EXPECT_EQ(stopAll->text(), QStringLiteral("Stop all speakers"));
    EXPECT_EQ(stopAll->toolTip(), QStringLiteral("Stop all speakers (Ctrl+Alt+Super+S)"));
    EXPECT_EQ(symbolOf(*stopAll), "speaker.slash.circle.fill");
    EXPECT_TRUE(play->toolTip().isEmpty());

    // Nothing around: nothing to play, nothing to mute; stopping all is always there.
    EXPECT_FALSE(play->isEnabled());
    EXPECT_EQ(play->text(), QStringLiteral("Play desktop sound"));
    EXPECT_EQ(symbolOf(*play), "play.circle.fill");
    EXPECT_FALSE(mute->isEnabled());
    EXPECT_EQ(symbolOf(*mute), "speaker.wave.2.fill");
    EXPECT_TRUE(stopAll->isEnabled());

    fixture.discover("Ann", "10.0.0.2", 8765, { { "name", "Ann" } });
    refreshViews();
    EXPECT_TRUE(play->isEnabled());
    model->toggleSelection(model->discovery().devices().front());
    play->click();
    // Runs what the click left on the fixture's clock; without it the stream might not have begun
    // when the ASSERT below looks.
    fixture.time.runReady();
    refreshViews();
    ASSERT_TRUE(model->isStreaming());
    EXPECT_EQ(play->text(), QStringLiteral("Stop"));
    EXPECT_EQ(symbolOf(*play), "stop.circle.fill");
    EXPECT_TRUE(mute->isEnabled());

    // The last phone goes: streaming can still be stopped.
    fixture.dnsSd.disappear("Ann");
    // Makes sure that the list is really empty, so that the enabled button below can come from the
    // stream alone.
    ASSERT_TRUE(model->discovery().devices().empty());
    refreshViews();
    EXPECT_TRUE(play->isEnabled());
    play->click();
    refreshViews();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_FALSE(play->isEnabled());
    EXPECT_EQ(play->text(), QStringLiteral("Play desktop sound"));
}

// Mute is a flag in the model that outlives a stream, while the button's enabled state follows the
// stream. After the stop the model is therefore still muted and the button still shows the slashed
// speaker, but it can't be clicked.
TEST_F(MainWindowViewTest, MuteStaysOffWhileNotStreamingAndStopAllStopsTheStream)
{
    auto view = makeView();
    auto* mute = child<QPushButton>(*view, "muteButton");
    auto* play = child<QPushButton>(*view, "playButton");
    startStreaming();
    mute->click();
    refreshViews();
    EXPECT_TRUE(model->muted());
    EXPECT_EQ(symbolOf(*mute), "speaker.slash.fill");

    // Stopping leaves the flag as it was; the button only waits for the next stream.
    play->click();
    refreshViews();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_TRUE(model->muted());
    EXPECT_FALSE(mute->isEnabled());
    EXPECT_EQ(symbolOf(*mute), "speaker.slash.fill");

    play->click();
    fixture.time.runReady();
    refreshViews();
    ASSERT_TRUE(model->isStreaming());
    // The second stream began with the flag still set, so this click turns mute off rather than
    // on.
    mute->click();
    refreshViews();
    EXPECT_FALSE(model->muted());
    EXPECT_EQ(symbolOf(*mute), "speaker.wave.2.fill");

    child<QPushButton>(*view, "stopAllButton")->click();
    refreshViews();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_EQ(model->notice(), "Stopped all speakers.");
}

// The second notice comes at 4 s and must last until 10 s. If the first one's end at 6 s still
// counted, the banner would be gone at the 9 s check.
TEST_F(MainWindowViewTest, NoticeBannerShowsTheLatestNoticeForSixSeconds)
{
    auto view = makeView();
    view->show();
    auto* banner = child<NoticeBanner>(*view, "noticeBanner");
    EXPECT_FALSE(banner->isVisible());

    model->show("first");
    refreshViews();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), QStringLiteral("first"));
    fixture.time.advance(4s);
    refreshViews();
    model->show("second");
    refreshViews();
    EXPECT_EQ(banner->text(), QStringLiteral("second"));
    fixture.time.advance(5s); // 9 s after the first, 5 s after the second
    refreshViews();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), QStringLiteral("second"));
    // Now 10 s in, exactly 6 s after the second notice: at the limit itself the banner is already
    // gone.
    fixture.time.advance(1s);
    refreshViews();
    EXPECT_FALSE(banner->isVisible());
}

// The window title and the navigation title share one text; the page's own header differs from it
// on the Phones page alone. A null subtitle stands for no detail at all, which the comparison of
// optionals tells apart from an empty one.
TEST_F(MainWindowViewTest, PagesHaveTheirHeadersAndTheWindowTheirTitle)
{
    const struct {
        MacTab tab;
        const char* title;
        const char* header;   // the Phones panel's own
        const char* subtitle; // none for the Phones page without phones
    } pages[] = {
        { MacTab::speakers, "Phones", "Your phones", nullptr },
        { MacTab::receive, "Receive", "Receive", "Let phones play their microphone or music on this desktop." },
        { MacTab::music, "Music & Pool", "Music & Pool", "Control the song pool and playback on every phone." },
        { MacTab::party, "Party", "Party", "Auto DJ, announcements and one-tap stop." },
        { MacTab::recordings, "Recordings", "Recordings", "Everything you recorded from phones playing on this desktop." },
        { MacTab::settings, "Settings", "Settings", "Shortcuts, audio, permissions and about." },
        { MacTab::room, "Party room", "Party room", "Start a room or join one. Everyone adds songs to a shared queue." },
    };
    auto view = makeView();
    for (const auto& page : pages) {
        view->setTab(page.tab);
        SCOPED_TRACE(page.title);
        EXPECT_EQ(view->windowTitle(), QString::fromUtf8(page.title));
        EXPECT_EQ(child<QLabel>(*view, "navigationTitle")->text(), QString::fromUtf8(page.title));
        // Compares two truth values, so it fails both when the Phones page lacks its panel and
        // when another page holds one.
        EXPECT_EQ(child<QWidget>(*view, "page")->findChild<SpeakersPanel*>() != nullptr, page.tab == MacTab::speakers);
        ASSERT_NE(header(*view), nullptr);
        EXPECT_EQ(header(*view)->text(), QString::fromUtf8(page.header));
        EXPECT_EQ(header(*view)->detail(),
                  page.subtitle ? std::optional<QString>(QString::fromUtf8(page.subtitle)) : std::nullopt);
    }
}

// The number after "-tab" counts the pages from 0, so 3 is Party. Text that is no number and the
// joined form "-tab=3" both leave the view on Phones.
TEST_F(MainWindowViewTest, FirstPageComesFromTheLaunchArguments)
{
    const struct {
        std::vector<std::string> arguments;
        MacTab tab;
    } cases[] = {
        { { "quillon", "-tab", "3" }, MacTab::party },
        { { "quillon", "-tab", "x" }, MacTab::speakers },
        { { "quillon", "-tab=3" }, MacTab::speakers },
    };
    for (const auto& c : cases) {
        auto view = makeView(c.arguments);
        EXPECT_EQ(view->tab(), c.tab) << ::testing::PrintToString(c.arguments);
        // The sidebar has to agree with the page from the start, without a click or a refresh in
        // between.
        EXPECT_TRUE(view->findChild<SidebarList*>()->row(c.tab)->selected());
    }
}

TEST_F(MainWindowViewTest, PartyRoomRowOnlyWhileRoomsAreOn)
{
    // "-tab 6" opens the room page even while the sidebar has no row for it.
    auto view = makeView({ "quillon", "-tab", "6" });
    view->show();
    auto* sidebar = view->findChild<SidebarList*>();
    EXPECT_EQ(view->tab(), MacTab::room);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Party room"));
    EXPECT_EQ(sidebar->shownTitles(),
              (QStringList { "Phones", "Receive", "Music & Pool", "Party", "Recordings", "Settings" }));
    // row() gives a widget for the room tab even while that row is hidden, so the loop can ask for
    // all tabs. With the room page open, no visible row may look selected.
    for (MacTab tab : kAllMacTabs)
        EXPECT_EQ(sidebar->row(tab)->isVisible() && sidebar->row(tab)->selected(), false);

    // The flag is asked again at the next redraw.
    roomsOn = true;
    // Setting roomsOn tells the view nothing by itself; a change in the model brings the redraw
    // that calls the callback.
    model->show("anything that redraws");
    refreshViews();
    // Party room goes in right after Party, although its tab number, 6, comes after that of
    // Settings, 5.
    EXPECT_EQ(sidebar->shownTitles(),
              (QStringList { "Phones", "Receive", "Music & Pool", "Party", "Party room", "Recordings", "Settings" }));
    EXPECT_TRUE(sidebar->row(MacTab::room)->isVisible());
    EXPECT_TRUE(sidebar->row(MacTab::room)->selected());
}

// Control-click on the selected row leaves tab() empty. That differs from choosing Phones: the
// page is the same, but no row is selected.
TEST_F(MainWindowViewTest, SidebarClicksChooseThePageAndControlClickClearsIt)
{
    auto view = makeView();
    view->show();
    auto* sidebar = view->findChild<SidebarList*>();
    QTest::mouseClick(sidebar->row(MacTab::recordings), Qt::LeftButton);
    EXPECT_EQ(view->tab(), MacTab::recordings);
    EXPECT_EQ(header(*view)->text(), QStringLiteral("Recordings"));

    QTest::mouseClick(sidebar->row(MacTab::recordings), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(view->tab(), std::nullopt);
    // No page chosen: the Phones page and its title.
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Phones"));
    EXPECT_NE(child<QWidget>(*view, "page")->findChild<SpeakersPanel*>(), nullptr);
    EXPECT_EQ(header(*view)->text(), QStringLiteral("Your phones"));
    for (MacTab tab : kAllMacTabs)
        EXPECT_FALSE(sidebar->row(tab)->selected());
}

TEST_F(MainWindowViewTest, RequestCardsStandAboveEveryPageButReceive)
{
    // The request is made before the view, so the cards must show what is already pending and not
    // just what arrives later.
    ask("10.0.0.7", "Bob");
    auto view = makeView();
    view->show();
    for (MacTab tab : kAllMacTabs) {
        view->setTab(tab);
        auto* page = child<QWidget>(*view, "page");
        auto* cards = page->findChild<IncomingCards*>();
        SCOPED_TRACE(std::string(rawValue(tab)));
        ASSERT_NE(cards, nullptr);
        QCoreApplication::processEvents(); // lays the new page out
        EXPECT_TRUE(cards->isVisible());
        // The Receive page carries its own, under its title.
        const QPoint cardsTop = cards->mapTo(page, QPoint(0, 0));
        if (tab == MacTab::receive)
            EXPECT_GT(cardsTop.y(), header(*view)->geometry().bottom());
        else
            EXPECT_LT(cards->geometry().bottom(), header(*view)->geometry().top());
        // Exactly one: the Receive page must not also get the cards that stand above the other
        // pages.
        EXPECT_EQ(page->findChildren<IncomingCards*>().size(), 1u);
    }
}

TEST_F(MainWindowViewTest, KeepsItsMinimumSize)
{
    auto view = makeView();
    EXPECT_EQ(view->minimumSize(), QSize(860, 600));
    // QWidget::resize clamps each side to the minimum size, so 500 x 300 ends as 860 x 600.
    view->resize(500, 300);
    EXPECT_EQ(view->size(), QSize(860, 600));
}

// The pages share one scroll bar, so a page's position has to be kept when it is left and put back
// when it returns. Settings is left at 300 and Phones at 200; both values come back, and Party,
// not opened before, starts at 0.
TEST_F(MainWindowViewTest, EachPageKeepsItsOwnScrollPosition)
{
    discover(8); // a long Phones page
    auto view = makeView({ "quillon", "-tab", "5" });
    // The smallest window leaves the most of a page to scroll, which gives the bar the range
    // needed below.
    view->resize(MainWindowView::kMinimumWidth, MainWindowView::kMinimumHeight);
    view->show();
    settleLayouts();
    QScrollBar* bar = child<QScrollArea>(*view, "pageScroll")->verticalScrollBar();
    // setValue clamps to the maximum, so on a shorter page the bar would stop before 300 and the
    // later check for 300 could not hold.
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(300);

    view->setTab(MacTab::speakers);
    // The bar's range depends on the height of the page once laid out, so the layouts settle
    // before the value is read or set.
    settleLayouts();
    EXPECT_EQ(bar->value(), 0) << "a page not scrolled yet opens at its top";
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(200);

    view->setTab(MacTab::settings);
    settleLayouts();
    EXPECT_EQ(bar->value(), 300);
    view->setTab(MacTab::speakers);
    settleLayouts();
    EXPECT_EQ(bar->value(), 200);
    view->setTab(MacTab::party);
    settleLayouts();
    EXPECT_EQ(bar->value(), 0);
}
