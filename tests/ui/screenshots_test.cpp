// Pictures of the windows in both appearances, for a look by eye; written under the build
// folder's screenshots/.
#include "ui/device_card_list.h"
#include "ui/display_view.h"
#include "ui/hero_card.h"
#include "ui/main_window_view.h"
#include "ui/menu_view.h"
#include "ui/mini_receive.h"
#include "ui/music_panel.h"
#include "ui/row_list_view.h"
#include "ui/phone_card.h"
#include "ui/recording_row.h"
#include "ui/recordings_panel.h"
#include "ui/speakers_panel.h"
#include "ui/theme.h"
#include "ui/tv_remote_card.h"
#include "ui/window_registry.h"
#include "ui_test.h"
#include "wire/control_type.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <fstream>

using namespace quillon;

namespace {

// Runs each test once per appearance. The parameter picks both the theme and the file name, and a
// test sets the theme before it builds its window, so no widget is created under the appearance
// left by the previous run.
class Screenshots : public test::UiTest, public ::testing::WithParamInterface<Appearance> {
protected:
    // Keeps the pictures of the two runs apart: the menu is written as "menu-light" and
    // "menu-dark" instead of one overwriting the other.
    QString suffix() const { return GetParam() == Appearance::dark ? QStringLiteral("-dark") : QStringLiteral("-light"); }

    // A busy moment: phones around, one playing here, one asking, a notice.
    void busy()
    {
        fixture.discover("Kitchen", "10.0.0.3", 8765, { { "name", "Kitchen" } });
        startStreaming("10.0.0.2", "Ann's phone");
        admit("10.0.0.4", "Living room");
        ask("10.0.0.7", "Bob's Pixel", "voice");
        model->show("Bob's Pixel said not now.");
    }

    // Hands a control message straight to the model as if it had come from this address, so the
    // state of a phone can be set up without a socket.
    void hear(const std::string& ip, ControlType type, const std::string& text)
    {
        model->handleControl(type, text, ip, 8765);
    }

    // Two phones and a TV: Ann plays the desktop's sound and her music, Bob idles in a room on
    // a low battery, the TV was told to mute.
    void phonesAround()
    {
        discoverPhone("Bob", "10.0.0.3");
        discoverPhone("Lounge", "10.0.0.5", "tv");
        startStreaming("10.0.0.2", "Ann");
        hear("10.0.0.2", ControlType::accept, "");
        hear("10.0.0.2", ControlType::hostInfo, "82,1|");
        hear("10.0.0.2", ControlType::title, "Blue in Green");
        hear("10.0.0.2", ControlType::playbackStatus, "playing,64");
        // The first number is the battery level and the text after the bar is the room: Bob has 18
        // and Kitchen, while Ann above has 82 and no room.
        hear("10.0.0.3", ControlType::hostInfo, "18,0|Kitchen");
        hear("10.0.0.3", ControlType::playbackStatus, "paused,40");
        hear("10.0.0.5", ControlType::title, "Moon River");
        model->toggleTVMute("10.0.0.5");
        refreshViews();
    }

    // Shown, and drawn inside `view` (not scrolled or clipped away).
    static bool onScreen(const QWidget& widget, const QWidget& view)
    {
        // The widget has to be a descendant of the view, as mapTo() requires, and must fit
        // completely. In a view 700 high, a widget 40 high at y 680 would end at 720 and fail,
        // although half of it shows. The tests therefore choose window heights that hold all they
        // check.
        const QRect area(widget.mapTo(&view, QPoint(0, 0)), widget.size());
        return widget.isVisible() && view.rect().contains(area);
    }
};


} // namespace

TEST_P(Screenshots, MainWindow)
{
    Theme::setAppearance(GetParam());
    busy();
    // The arguments stand in for a command line; "-tab" with a number chooses the page the window
    // opens on, here the phones page.
    MainWindowView view(*model, rx(), workspace, windows, [] { return true; },
                        { "quillon", "-tab", "0" });
    view.resize(960, 700);
    view.show();
    // Showing a window only queues its layout and paint work; this lets it run before the picture
    // is taken.
    QCoreApplication::processEvents();
    screenshot(view, "main-window" + suffix());

    view.setTab(MacTab::party);
    QCoreApplication::processEvents();
    screenshot(view, "main-window-party" + suffix());

    // The backdrop is the window background with its glows: one corner is not the plain colour.
    const QImage image = view.grab().toImage();
    // The position is counted from the size of the image, not of the view, so it stays 5 pixels
    // from the bottom right corner even when the picture has more pixels than the view has units.
    EXPECT_NE(image.pixelColor(image.width() - 5, image.height() - 5).rgb(), Theme::windowBackground().rgb());
}

TEST_P(Screenshots, MenuWindow)
{
    Theme::setAppearance(GetParam());
    phonesAround();
    // The phones set up above include no pending request, so the asking phone and the notice are
    // added here; without them the request card and the notice label would have nothing to show.
    admit("10.0.0.4", "Living room");
    ask("10.0.0.7", "Bob's Pixel", "voice");
    model->show("Bob's Pixel said not now.");
    MenuView menu(*model, windows, workspace);
    menu.show();
    refreshViews();
    settleLayouts();
    screenshot(menu, "menu" + suffix());

    EXPECT_EQ(menu.width(), MenuView::kWidth);
    // The menu has a fixed width and chooses its own height, so this also checks that nothing from
    // the request card at one end to the quit button at the other is cut off.
    for (const char* name : { "incomingCard:10.0.0.7", "heroCard", "menuPicker", "menuArea", "menuNotice", "openWindowButton",
                              "stopAllButton", "quitButton" })
        EXPECT_TRUE(onScreen(*child<QWidget>(menu, name), menu)) << name;
    EXPECT_TRUE(onScreen(*menu.findChild<MiniReceive*>(), menu));
    EXPECT_EQ(child<QLabel>(menu, "menuNotice")->text(), QStringLiteral("Bob's Pixel said not now."));
    for (const char* name : { "openWindowButton", "stopAllButton", "quitButton" })
        EXPECT_TRUE(!child<QAbstractButton>(menu, name)->text().isEmpty()) << name;
    // The first cards of the area show: the TV's remote, at the top.
    auto* area = child<QWidget>(menu, "menuArea");
    auto* tv = area->findChild<QWidget*>(QStringLiteral("tvCards"));
    EXPECT_TRUE(onScreen(*tv, menu));
    // Zero relative to the area means that the TV cards come first and that the area has not been
    // scrolled.
    EXPECT_EQ(tv->mapTo(area, QPoint(0, 0)).y(), 0);
}

TEST_P(Screenshots, DisplayShell)
{
    Theme::setAppearance(GetParam());
    DisplayView display(*model, model->room());
    display.resize(1280, 720);
    display.show();
    QCoreApplication::processEvents();
    screenshot(display, "display" + suffix());
}

TEST_P(Screenshots, RecordingsAndSettingsPages)
{
    Theme::setAppearance(GetParam());
    const auto folder = rx().recordingsFolder();
    // The two lengths probe the formatting in the pictures: 3725 seconds is 1 hour, 2 minutes and
    // 5 seconds, and 59.99 lies just under a full minute.
    for (const auto& [name, seconds] : std::vector<std::pair<std::string, double>> {
             { "Ann's phone 2024-05-01 10.00.00.m4a", 3725 }, { "Kitchen 2024-05-01 09.12.30.m4a", 59.99 } }) {
        // The files hold 180,000 filler bytes and no audio. They only need to exist with a size;
        // the length comes from the fake reader, which is keyed by file name. Both must be in
        // place before the window is built and the queued work runs.
        std::ofstream(folder / name) << std::string(180'000, 'x');
        fixture.audioFileInfo.durations[name] = seconds;
    }
    MainWindowView view(*model, rx(), workspace, windows, [] { return true; }, { "quillon" });
    view.resize(960, 700);
    view.setTab(MacTab::recordings);
    view.show();
    fixture.time.runReady(); // the lengths, read off the main queue
    refreshViews();
    settleLayouts();
    screenshot(view, "recordings" + suffix());
    auto* panel = view.findChild<RecordingsPanel*>();
    ASSERT_NE(panel, nullptr);
    // An assertion rather than an expectation, because the loop below would pass without checking
    // anything if the list were empty.
    ASSERT_EQ(panel->rows().size(), 2u);
    for (auto* row : panel->rows())
        EXPECT_TRUE(onScreen(*row, view));
    EXPECT_EQ(child<QLabel>(view, "recordingsCount")->text(), QStringLiteral("2 recordings"));

    view.setTab(MacTab::settings);
    // The settings page is taller than the recordings page. The window grows to 1300 so that each
    // card down to the links fits without scrolling, which onScreen() demands.
    view.resize(960, 1300);
    refreshViews();
    settleLayouts();
    screenshot(view, "settings" + suffix());
    for (const char* name : { "generalCard", "shortcutsCard", "audioCard", "permissionsCard", "aboutCard", "versionText",
                              "quitButton", "privacyLink", "supportLink" })
        EXPECT_TRUE(onScreen(*child<QWidget>(view, name), view)) << name;
}

TEST_P(Screenshots, PhonesPageWithTwoPhonesAndATV)
{
    Theme::setAppearance(GetParam());
    phonesAround();
    MainWindowView view(*model, rx(), workspace, windows, [] { return true; },
                        { "quillon", "-tab", "0" });
    // Tall enough for the hero card, the TV remote and three phone cards to fit at once; a lower
    // window would make the checks on the last cards fail.
    view.resize(960, 1160);
    view.show();
    QCoreApplication::processEvents();
    screenshot(view, "phones" + suffix());

    auto* panel = view.findChild<SpeakersPanel*>();
    ASSERT_NE(panel, nullptr);
    const struct {
        const char* name;
        const char* text;
    } labels[] = {
        { "heroTitle", "Playing on phones" },
        { "heroSubtitle", "Your desktop's sound is playing on 1 phone" },
        { "sectionTitleText", "Your phones" },
    };
    for (const auto& label : labels) {
        auto* shown = panel->findChild<QLabel*>(QString::fromLatin1(label.name));
        ASSERT_NE(shown, nullptr) << label.name;
        EXPECT_EQ(shown->text(), QString::fromUtf8(label.text));
        EXPECT_TRUE(onScreen(*shown, view)) << label.name;
    }
    EXPECT_TRUE(onScreen(*panel->hero()->controls(), view));
    // The TV appears twice on this page: once as a remote here, and once more as the last of the
    // phone cards below.
    ASSERT_EQ(panel->tvCards()->cards().size(), 1u);
    const auto* tv = panel->tvCards()->cards().front();
    EXPECT_TRUE(onScreen(*tv, view));
    EXPECT_EQ(tv->findChild<QLabel*>(QStringLiteral("tvTitle"))->text(), QStringLiteral("Lounge · Apple TV"));
    std::vector<QString> cards;
    for (const auto* card : panel->phoneCards()->cards()) {
        EXPECT_TRUE(onScreen(*card, view)) << card->device().name;
        cards.push_back(card->findChild<QLabel*>(QStringLiteral("deviceLabel"))->text());
    }
    // The order matters to the rest of the test, which takes the first card to be Ann's, the one
    // with the link text, the song and the outline.
    EXPECT_EQ(cards, (std::vector<QString> { "Ann", "Bob", "Lounge" }));
    const auto* ann = panel->phoneCards()->cards().front();
    EXPECT_EQ(ann->findChild<QLabel*>(QStringLiteral("linkText"))->text(), QStringLiteral("Playing your desktop's sound"));
    EXPECT_TRUE(onScreen(*ann->findChild<QWidget*>(QStringLiteral("nowPlaying")), view));

    // The card stands on its green-blue gradient, the selected phone on its accent outline.
    const QImage image = view.grab().toImage();
    // A spot 30 in from the right edge and 12 down, meant to hit bare background instead of text
    // or buttons. View coordinates are used directly as image pixels, which agrees at a device
    // pixel ratio of 1.
    const QPoint heroInside = panel->hero()->mapTo(&view, QPoint(panel->hero()->width() - 30, 12));
    const QColor hero = image.pixelColor(heroInside);
    // Compares channels instead of an exact colour, so one check serves both appearances. A margin
    // of 0.2 is about 51 steps of 255: green 100 against red 40 passes, a neutral grey does not.
    EXPECT_GT(hero.greenF(), hero.redF() + 0.2f);
    // The middle of the card's topmost pixel row, where the outline of a selected card runs.
    const QPoint outline = ann->mapTo(&view, QPoint(ann->width() / 2, 0));
    const QColor accent = image.pixelColor(outline);
    EXPECT_GT(accent.blueF(), accent.redF() + 0.2f);
}

TEST_P(Screenshots, PhonesPageEmptyWithThePermissionBanner)
{
    Theme::setAppearance(GetParam());
    // A refused capture, then the only phone went away.
    discoverPhone("Ann", "10.0.0.2");
    // The order matters: Ann has to be present and ticked when streaming is attempted, and the
    // queued work has to run so that the refusal reaches the model. Only then does she disappear,
    // leaving the banner together with an empty page.
    tick("Ann");
    fixture.systemAudio.startError = "not allowed";
    model->toggleStreaming();
    fixture.time.runReady();
    fixture.dnsSd.disappear("Ann");
    refreshViews();
    MainWindowView view(*model, rx(), workspace, windows, [] { return true; }, { "quillon" });
    view.resize(960, 800);
    view.show();
    QCoreApplication::processEvents();
    screenshot(view, "phones-empty" + suffix());

    for (const char* name : { "permissionBanner", "permissionTitle", "openSettingsButton", "emptyPhones", "emptyTitle",
                              "emptyHint", "searchingText", "heroPlayButton" })
        EXPECT_TRUE(onScreen(*child<QWidget>(view, name), view)) << name;
    // With no phone left there is nothing to play to, so the button stays in sight but cannot be
    // pressed.
    EXPECT_FALSE(child<QWidget>(view, "heroPlayButton")->isEnabled());
}

TEST_P(Screenshots, CompactCards)
{
    Theme::setAppearance(GetParam());
    phonesAround();
    // A column of the compact cards, as the menu-bar window will place them, on the window's
    // material (the application palette's window colour).
    QWidget column;
    column.setAutoFillBackground(true);
    column.setFixedWidth(400);
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    // Created without a parent: adding a widget to the layout hands it to the column, which
    // deletes its children when it leaves scope at the end of the test.
    auto* hero = new HeroCard(*model, true);
    layout->addWidget(hero);
    for (const auto& device : model->tvDevices())
        layout->addWidget(new TVRemoteCard(*model, device, true));
    // The TV is among these devices too, so it gets a phone card in addition to its remote above.
    for (const auto& device : model->discovery().devices())
        layout->addWidget(new PhoneCard(*model, device, true));
    // Only the width is fixed. The column takes its height from the layout, so a label outside it
    // would point to a card that is too wide or squeezed.
    column.show();
    QCoreApplication::processEvents();
    screenshot(column, "phones-compact" + suffix());
    EXPECT_TRUE(onScreen(*hero->controls(), column));
    for (auto* label : column.findChildren<QLabel*>(QStringLiteral("deviceLabel")))
        EXPECT_TRUE(onScreen(*label, column)) << label->text().toStdString();
}

TEST_P(Screenshots, MusicPage)
{
    Theme::setAppearance(GetParam());
    discoverPhone("Ann", "10.0.0.2");
    for (const auto& [id, title] : { std::pair { "a1", "Blue in Green" }, { "a2", "So What" }, { "a3", "Freddie Freeloader" } })
        hear("10.0.0.2", ControlType::poolSong, std::string(id) + "|" + title);
    // This song comes from an address that was never discovered as a phone, and it still has to be
    // listed: three songs from Ann and this one make the four rows expected below.
    hear("10.0.0.9", ControlType::poolSong, "b1|Moon River");
    MainWindowView view(*model, rx(), workspace, windows, [] { return true; },
                        { "quillon", "-tab", "2" });
    view.resize(960, 800);
    view.show();
    settleLayouts();
    screenshot(view, "main-window-music" + suffix());
    // Every row at its full height, not squeezed.
    const RowListView& songs = view.findChild<MusicPanel*>()->songList();
    ASSERT_EQ(songs.model()->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_GE(songs.visualRect(songs.model()->index(row, 0)).height(), 50);
    // The list is as tall as its rows.
    EXPECT_EQ(songs.height(), songs.visualRect(songs.model()->index(3, 0)).bottom() + 1);
    for (const char* name : { "transportCard", "playPauseButton", "refreshPoolButton", "poolList" })
        EXPECT_TRUE(onScreen(*child<QWidget>(view, name), view)) << name;
}

TEST_P(Screenshots, RoomPageWithoutEngine)
{
    Theme::setAppearance(GetParam());
    MainWindowView view(*model, rx(), workspace, windows, [] { return true; },
                        { "quillon", "-tab", "6" });
    view.resize(960, 600);
    view.show();
    QCoreApplication::processEvents();
    screenshot(view, "main-window-room" + suffix());
    // The page has to explain itself when the room cannot be offered, instead of staying blank.
    EXPECT_TRUE(onScreen(*child<QWidget>(view, "unavailableText"), view));
}

// Names the runs by appearance instead of by index, so a failure reads "MenuWindow/Dark" and a
// single appearance can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Appearances, Screenshots, ::testing::Values(Appearance::light, Appearance::dark),
                         [](const auto& info) { return info.param == Appearance::dark ? "Dark" : "Light"; });
