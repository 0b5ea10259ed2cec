/*
 * Checks the queue card of the room page by what its rows read and which buttons they show, with a
 * real room engine behind the model. Songs reach the pool as control messages handed to the model;
 * queue changes start either as engine requests or as clicks on a row. The engine's answer shows
 * in the views only after settle(), or after advancing the simulated time where a phone leads, so
 * each change is followed by one of these before the rows are read. The last test paints the whole
 * window in both appearances and measures it.
 */
#include "eco/eco_room_values.h"
#include "room_ui_test.h"
#include "row_list_test.h"
#include "ui/button_face.h"
#include "ui/main_window_view.h"
#include "ui/room_panel.h"
#include "ui/room_queue_card.h"
#include "ui/theme.h"
#include "ui/themed_label.h"
#include "wire/control_type.h"

#include <QLabel>

using namespace quillon;
using namespace std::chrono_literals;

namespace {

class RoomQueueCardTest : public test::RoomUiTest {
protected:
    void SetUp() override
    {
        RoomUiTest::SetUp();
        // The sync layer runs, with no peer that announced itself.
        model->setLivePeers([this] { return peers; });
    }

    // Shown at once, because children of a hidden window report isVisible() as false and the row
    // clicks need a laid-out list.
    std::unique_ptr<RoomPanel> panel()
    {
        auto view = std::make_unique<RoomPanel>(*model, room(), windows);
        view->resize(720, 1400);
        view->show();
        return view;
    }

    // A room led here, on the page.
    std::unique_ptr<RoomPanel> leading()
    {
        // The engine is attached before the panel is built, so that the start button has an engine
        // to create the room on.
        attachEngine();
        auto view = panel();
        child<QPushButton>(*view, "startRoomButton")->click();
        settle();
        return view;
    }

    // Puts a song into the pool as if the phone at `ip` had sent it; the message is the id and the
    // title joined by a bar, as in "a1b2c3|One". It goes straight to the model, so it works with
    // or without an engine.
    void offer(const std::string& ip, const std::string& songId, const std::string& title)
    {
        model->handleControl(ControlType::poolSong, songId + "|" + title, ip, 8765);
        refreshViews();
    }

    static RoomQueueCard& card(const RoomPanel& view) { return *child<RoomQueueCard>(view, "queueCard"); }
    static QString text(const QWidget& view, const char* name) { return child<QLabel>(view, name)->text(); }

    static std::vector<QString> queued(const RoomPanel& view) { return test::rowTexts(card(view).queueList()); }
    // The buttons of a queue row, "-" for a disabled one.
    static std::string buttons(const RoomPanel& view, int row) { return test::rowButtons(card(view).queueList(), row); }
    // `button` is the id, not the place in the row: on the first queue row kRemove is the second
    // button shown. If the row lacks the button, the fatal assertion leaves only clickRowButton;
    // the test itself goes on without a click.
    static void click(const RoomPanel& view, int row, RoomQueueCard::QueueButton button)
    {
        test::clickRowButton(card(view).queueList(), row, button);
    }
    static void add(const RoomPanel& view, int row)
    {
        test::clickRowButton(card(view).poolList(), row, RoomQueueCard::kAddButton);
    }

    // Read through the lambda from SetUp on every call, so a test can change it at any time. Empty
    // means that sync runs but no phone has told its id.
    std::vector<EcoSync::PeerCaps> peers;
};

} // namespace

TEST_F(RoomQueueCardTest, LeaderPlaysNowNextAndRemoves)
{
    discoverPhone("Ann", "10.0.0.2");
    offer("10.0.0.2", "a1b2c3", "One");
    offer("10.0.0.2", "d4e5f6", "Two");
    auto view = leading();
    EXPECT_EQ(text(*view, "queueHeading"), QStringLiteral("Queue (0)"));
    EXPECT_TRUE(child<QWidget>(*view, "emptyQueue")->isVisible());
    EXPECT_EQ(text(*view, "emptyQueue"), QStringLiteral("Nothing queued yet. Add a song from the pool below."));

    // No peer is listed, so the id derived from the address is the one under which the pool songs
    // are found again.
    const std::string ann = EcoRoom::ownerId("10.0.0.2");
    for (const char* songId : { "a1b2c3", "d4e5f6" })
        engine->requestQueueOp(ann, songId, 'a');
    engine->requestQueueOp("zz99", "ffffff", 'a'); // no phone here offers it
    settle();
    EXPECT_EQ(text(*view, "queueHeading"), QStringLiteral("Queue (3)"));
    EXPECT_FALSE(child<QWidget>(*view, "emptyQueue")->isVisible());
    // The third item stays in the queue without a title. The first row has no "Play next", as it
    // is next already, and only the unavailable song has "Play now" disabled.
    EXPECT_EQ(queued(*view), (std::vector<QString> { "1 One", "2 Two", "3 (song not available now)" }));
    EXPECT_EQ(buttons(*view, 0), "Play now;Remove;");
    EXPECT_EQ(buttons(*view, 1), "Play now;Play next;Remove;");
    EXPECT_EQ(buttons(*view, 2), "-Play now;Play next;Remove;");
    // A screen reader finds the same buttons.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(test::accessibleRowButtons(card(*view).queueList(), row), buttons(*view, row)) << row;

    // Moves the item from row 2 to the front; One and Two keep their order behind it. There it
    // loses "Play next", while "Play now" stays disabled.
    click(*view, 2, RoomQueueCard::kPlayNext);
    settle();
    EXPECT_EQ(queued(*view), (std::vector<QString> { "1 (song not available now)", "2 One", "3 Two" }));
    EXPECT_EQ(buttons(*view, 0), "-Play now;Remove;");
    // A disabled button does nothing.
    click(*view, 0, RoomQueueCard::kPlayNow);
    // The click did land on the button: clickRowButton fails on an empty rectangle, so a disabled
    // button still takes its place in the row.
    settle();
    EXPECT_EQ(queued(*view).size(), 3u);

    click(*view, 0, RoomQueueCard::kRemove);
    settle();
    EXPECT_EQ(queued(*view), (std::vector<QString> { "1 One", "2 Two" }));

    // Playing asks the song's phone and, led here, takes the item out of the queue.
    click(*view, 1, RoomQueueCard::kPlayNow);
    settle();
    // Two stood on row 1 and is gone; One was not touched by playing the song behind it.
    EXPECT_EQ(queued(*view), (std::vector<QString> { "1 One" }));
    EXPECT_EQ(text(*view, "queueHeading"), QStringLiteral("Queue (1)"));
}

TEST_F(RoomQueueCardTest, AddOffersTheFirstThirtyPoolSongsUnderTheirOwnersIds)
{
    auto view = leading();
    EXPECT_TRUE(child<QWidget>(*view, "emptyRoomPool")->isVisible());
    EXPECT_EQ(text(*view, "emptyRoomPool"),
              QStringLiteral("The song pool is empty. Open the Music & Pool tab and ask the phones for their songs."));
    EXPECT_EQ(card(*view).poolList().model()->rowCount(), 0);
    EXPECT_EQ(text(*view, "addSongHeading"), QStringLiteral("Add a song"));

    for (int i = 0; i < 45; ++i)
        offer(i % 2 ? "10.0.0.3" : "10.0.0.2", QStringLiteral("%1").arg(i, 6, 16, QLatin1Char('0')).toStdString(),
              "Song " + std::to_string(i));
    EXPECT_FALSE(child<QWidget>(*view, "emptyRoomPool")->isVisible());
    const std::vector<QString> rows = test::rowTexts(card(*view).poolList());
    // The rest of the 45 songs is left out. The order is that of arrival: sorted by title, "Song
    // 10" would stand before "Song 2".
    ASSERT_EQ(rows.size(), RoomQueueCard::kPoolOffered);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].toStdString(), "Song " + std::to_string(i));

    // Bob's phone announced its device id; Ann's did not.
    EcoSync::PeerCaps bob;
    bob.ip = "10.0.0.3";
    bob.id = "b0b1";
    // Set after the songs were offered, so the queue below is right only if the owner's id is
    // looked up later than the offer.
    peers = { bob };
    for (int i : { 0, 1 })
        add(*view, i);
    settle();
    ASSERT_TRUE(room().state());
    // Row 0 is Song 0 of the phone without an announced id and falls back to the id made from its
    // address; row 1 is Song 1 and carries "b0b1". Both forms must lead back to a title in the
    // queue rows.
    EXPECT_EQ(room().state()->queue,
              (std::vector<EcoRoom::QueueItem> { { EcoRoom::ownerId("10.0.0.2"), "000000" }, { "b0b1", "000001" } }));
    EXPECT_EQ(queued(*view), (std::vector<QString> { "1 Song 0", "2 Song 1" }));
    // A queued song is still offered.
    EXPECT_EQ(card(*view).poolList().model()->rowCount(), static_cast<int>(RoomQueueCard::kPoolOffered));

    // Without the sync layer "Add" does nothing.
    model->setLivePeers({});
    // No peer source at all differs from a source that gives an empty list: with the latter, as in
    // the member test, adding works.
    add(*view, 2);
    settle();
    EXPECT_EQ(room().state()->queue.size(), 2u);
}

TEST_F(RoomQueueCardTest, AMemberSeesNumberedTitlesAndAdds)
{
    // The phone leads here and `engine` stays null, so requests go through phone->engine.
    // leading() would attach another engine in place of the one on the simulated network.
    const EcoRoomState hosted = phoneHostsARoom();
    offer("10.0.0.9", "a1b2c3", "One");
    offer("10.0.0.9", "d4e5f6", "Two");
    // Queued before the desktop joins, so the desktop can know of it only from the state it gets
    // on joining.
    phone->engine->requestQueueOp(EcoRoom::ownerId("10.0.0.9"), "a1b2c3", 'a');
    auto view = panel();
    room().join(hosted.code, "code", { { "10.0.0.9", 8765 } }, 'c');
    // Join and answer travel over the simulated network, which moves only with this clock;
    // settle() alone runs just what is already due.
    fixture.time.advance(2s);
    refreshViews();
    ASSERT_EQ(queued(*view), (std::vector<QString> { "1 One" }));
    EXPECT_EQ(buttons(*view, 0), "");

    // Row 1 of the pool is Two. The request has to reach the leading phone and come back as new
    // room state before the row appears.
    add(*view, 1);
    fixture.time.advance(2s);
    refreshViews();
    EXPECT_EQ(queued(*view), (std::vector<QString> { "1 One", "2 Two" }));
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(buttons(*view, row), "");
}

namespace {

// Inherits the song and row helpers; the parameter is the appearance the window is painted in.
class RoomPageScreenshot : public RoomQueueCardTest, public ::testing::WithParamInterface<Appearance> {};

} // namespace

TEST_P(RoomPageScreenshot, LeadingDesktopWithAQueue)
{
    // Set before the window exists, so that everything in it is built in this appearance.
    Theme::setAppearance(GetParam());
    attachEngine();
    engine->create();
    settle();
    phoneJoins("a001", "10.0.0.2", "Ann");
    phoneJoins("a002", "10.0.0.3", "", 'd');
    const struct {
        const char* ip;
        const char* songId;
        const char* title;
    } songs[] = { { "10.0.0.2", "a1b2c3", "Blue in Green" },
                  { "10.0.0.2", "d4e5f6", "So What" },
                  { "10.0.0.3", "0a0b0c", "Freddie Freeloader" },
                  { "10.0.0.3", "0d0e0f", "Moon River" } };
    for (const auto& song : songs) {
        offer(song.ip, song.songId, song.title);
        // Compared as a string_view, since two char pointers would compare addresses. Moon River
        // stays in the pool only: three songs are queued here and the unknown one below makes
        // four.
        if (std::string_view(song.title) != "Moon River")
            engine->requestQueueOp(EcoRoom::ownerId(song.ip), song.songId, 'a');
    }
    engine->requestQueueOp("zz99", "ffffff", 'a');
    settle();
    MainWindowView view(*model, rx(), workspace, windows, [] { return true; },
                        { "quillon", "-tab", "6" });
    view.resize(960, 1240);
    view.show();
    settleLayouts();
    screenshot(view, GetParam() == Appearance::dark ? QStringLiteral("main-window-room-queue-dark")
                                                    : QStringLiteral("main-window-room-queue-light"));

    const RoomQueueCard& queue = *child<RoomQueueCard>(view, "queueCard");
    EXPECT_EQ(text(view, "queueHeading"), QStringLiteral("Queue (4)"));
    // Fatal, because the loops below read rows 0 to 3 of both lists.
    ASSERT_EQ(queue.queueList().model()->rowCount(), 4);
    ASSERT_EQ(queue.poolList().model()->rowCount(), 4);
    EXPECT_EQ(test::rowTexts(queue.queueList()).back(), QStringLiteral("4 (song not available now)"));
    for (const char* name : { "roomCode", "membersCard", "addSongHeading", "queueRows", "poolRows" }) {
        const QWidget* widget = child<QWidget>(view, name);
        // isVisible() stays true for a widget that is scrolled or pushed out of sight, so its
        // rectangle is checked in window coordinates too.
        const QRect area(widget->mapTo(&view, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(widget->isVisible() && view.rect().contains(area) && !area.isEmpty()) << name;
    }
    // Every button of every row within the window.
    for (RowListView* list : { &queue.queueList(), &queue.poolList() })
        for (int row = 0; row < 4; ++row)
            for (const RowDelegate::Button& button : list->buttons(row)) {
                // Given in the viewport's coordinates, hence the mapping to the window before
                // comparing.
                const QRect rect = list->buttonRect(row, button.id);
                EXPECT_TRUE(view.rect().contains(QRect(list->viewport()->mapTo(&view, rect.topLeft()), rect.size())))
                    << row << " " << button.name.toStdString();
            }
    // The unavailable song's title is dimmed, the others are not: their pixels differ.
    const QImage picture = view.grab().toImage();
    // Finds the pixel that stands out most from the background in a strip across the row's text.
    // It starts at the background's end of the scale, black in dark and white in light, and keeps
    // the lighter or darker pixel; a dimmed title never gets as far as a normal one.
    const auto inkOf = [&](int row) {
        const RowListView& list = queue.queueList();
        const QRect shown = list.visualRect(list.model()->index(row, 0));
        const QRect line(list.viewport()->mapTo(&view, shown.topLeft()), shown.size());
        QColor darkest = Theme::appearance() == Appearance::dark ? QColor(Qt::black) : QColor(Qt::white);
        for (int x = line.left() + 30; x < line.left() + 120; ++x)
            for (int y = line.top(); y <= line.bottom(); ++y) {
                const QColor pixel = picture.pixelColor(x, y);
                const bool stronger = Theme::appearance() == Appearance::dark ? pixel.lightness() > darkest.lightness()
                                                                              : pixel.lightness() < darkest.lightness();
                if (stronger)
                    darkest = pixel;
            }
        return darkest;
    };
    // Row 3 is the unavailable song, row 0 Blue in Green.
    EXPECT_NE(inkOf(3), inkOf(0));
}

INSTANTIATE_TEST_SUITE_P(Appearances, RoomPageScreenshot, ::testing::Values(Appearance::light, Appearance::dark),
                         [](const auto& info) { return info.param == Appearance::dark ? "Dark" : "Light"; });
