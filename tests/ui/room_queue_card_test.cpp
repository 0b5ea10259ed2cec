#include "eco/eco_room_values.h"
#include "ui/main_window_view.h"
#include "ui/room_panel.h"
#include "ui/room_queue_card.h"
#include "ui/theme.h"
#include "ui/themed_button.h"
#include "ui/themed_label.h"
#include "room_ui_test.h"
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
        attachEngine();
        auto view = panel();
        child<ThemedButton>(*view, "startRoomButton")->click();
        settle();
        return view;
    }

    void offer(const std::string& ip, const std::string& songId, const std::string& title)
    {
        model->handleControl(ControlType::poolSong, songId + "|" + title, ip, 8765);
        refreshViews();
    }

    static RoomQueueCard& card(const RoomPanel& view) { return *child<RoomQueueCard>(view, "queueCard"); }
    static QString text(const QWidget& view, const char* name) { return child<QLabel>(view, name)->text(); }

    static std::vector<QString> queued(const RoomPanel& view)
    {
        std::vector<QString> titles;
        for (QWidget* row : card(view).queueRows())
            titles.push_back(text(*row, "queuedNumber") + " " + text(*row, "queuedTitle"));
        return titles;
    }

    // The visible buttons of a queue row, "-" for a disabled one.
    static std::string buttons(const QWidget& row)
    {
        std::string shown;
        for (const char* name : { "playNowButton", "playNextButton", "removeQueuedButton" }) {
            auto* button = child<ThemedButton>(row, name);
            if (button->isVisible())
                shown += (button->isEnabled() ? "" : "-") + button->text().toStdString() + ";";
        }
        return shown;
    }

    static ThemedButton* rowButton(const RoomPanel& view, size_t row, const char* name)
    {
        return child<ThemedButton>(*card(view).queueRows().at(row), name);
    }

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

    const std::string ann = EcoRoom::ownerId("10.0.0.2");
    for (const char* songId : { "a1b2c3", "d4e5f6" })
        engine->requestQueueOp(ann, songId, 'a');
    engine->requestQueueOp("zz99", "ffffff", 'a'); // no phone here offers it
    settle();
    EXPECT_EQ(text(*view, "queueHeading"), QStringLiteral("Queue (3)"));
    EXPECT_FALSE(child<QWidget>(*view, "emptyQueue")->isVisible());
    EXPECT_EQ(queued(*view), (std::vector<QString> { "1 One", "2 Two", "3 (song not available now)" }));
    const auto rows = card(*view).queueRows();
    EXPECT_EQ(buttons(*rows[0]), "Play now;Remove;");
    EXPECT_EQ(buttons(*rows[1]), "Play now;Play next;Remove;");
    EXPECT_EQ(buttons(*rows[2]), "-Play now;Play next;Remove;");

    rowButton(*view, 2, "playNextButton")->click();
    settle();
    EXPECT_EQ(queued(*view), (std::vector<QString> { "1 (song not available now)", "2 One", "3 Two" }));
    EXPECT_EQ(buttons(*card(*view).queueRows()[0]), "-Play now;Remove;");

    rowButton(*view, 0, "removeQueuedButton")->click();
    settle();
    EXPECT_EQ(queued(*view), (std::vector<QString> { "1 One", "2 Two" }));

    // Playing asks the song's phone and, led here, takes the item out of the queue.
    rowButton(*view, 1, "playNowButton")->click();
    settle();
    EXPECT_EQ(queued(*view), (std::vector<QString> { "1 One" }));
    EXPECT_EQ(text(*view, "queueHeading"), QStringLiteral("Queue (1)"));
}

TEST_F(RoomQueueCardTest, AddOffersTheFirstThirtyPoolSongsUnderTheirOwnersIds)
{
    auto view = leading();
    EXPECT_TRUE(child<QWidget>(*view, "emptyRoomPool")->isVisible());
    EXPECT_EQ(text(*view, "emptyRoomPool"),
              QStringLiteral("The song pool is empty. Open the Music & Pool tab and ask the phones for their songs."));
    EXPECT_TRUE(card(*view).poolRows().empty());
    EXPECT_EQ(text(*view, "addSongHeading"), QStringLiteral("Add a song"));

    for (int i = 0; i < 45; ++i)
        offer(i % 2 ? "10.0.0.3" : "10.0.0.2", QStringLiteral("%1").arg(i, 6, 16, QLatin1Char('0')).toStdString(),
              "Song " + std::to_string(i));
    EXPECT_FALSE(child<QWidget>(*view, "emptyRoomPool")->isVisible());
    const auto rows = card(*view).poolRows();
    ASSERT_EQ(rows.size(), RoomQueueCard::kPoolOffered);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(text(*rows[i], "poolSongTitle").toStdString(), "Song " + std::to_string(i));

    // Bob's phone announced its device id; Ann's did not.
    EcoSync::PeerCaps bob;
    bob.ip = "10.0.0.3";
    bob.id = "b0b1";
    peers = { bob };
    for (size_t i : { 0, 1 })
        child<ThemedButton>(*rows[i], "addSongButton")->click();
    settle();
    ASSERT_TRUE(room().state());
    EXPECT_EQ(room().state()->queue,
              (std::vector<EcoRoom::QueueItem> { { EcoRoom::ownerId("10.0.0.2"), "000000" }, { "b0b1", "000001" } }));
    EXPECT_EQ(queued(*view), (std::vector<QString> { "1 Song 0", "2 Song 1" }));
    // A queued song is still offered.
    EXPECT_EQ(card(*view).poolRows().size(), RoomQueueCard::kPoolOffered);

    // Without the sync layer "Add" does nothing.
    model->setLivePeers({});
    child<ThemedButton>(*rows[2], "addSongButton")->click();
    settle();
    EXPECT_EQ(room().state()->queue.size(), 2u);
}

TEST_F(RoomQueueCardTest, AMemberSeesNumberedTitlesAndAdds)
{
    const EcoRoomState hosted = phoneHostsARoom();
    offer("10.0.0.9", "a1b2c3", "One");
    offer("10.0.0.9", "d4e5f6", "Two");
    phone->engine->requestQueueOp(EcoRoom::ownerId("10.0.0.9"), "a1b2c3", 'a');
    auto view = panel();
    room().join(hosted.code, "code", { { "10.0.0.9", 8765 } }, 'c');
    fixture.time.advance(2s);
    refreshViews();
    ASSERT_EQ(queued(*view), (std::vector<QString> { "1 One" }));
    EXPECT_EQ(buttons(*card(*view).queueRows()[0]), "");

    child<ThemedButton>(*card(*view).poolRows()[1], "addSongButton")->click();
    fixture.time.advance(2s);
    refreshViews();
    EXPECT_EQ(queued(*view), (std::vector<QString> { "1 One", "2 Two" }));
    for (QWidget* row : card(*view).queueRows())
        EXPECT_EQ(buttons(*row), "");
}

namespace {

class RoomPageScreenshot : public RoomQueueCardTest, public ::testing::WithParamInterface<Appearance> {};

} // namespace

TEST_P(RoomPageScreenshot, LeadingDesktopWithAQueue)
{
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
    ASSERT_EQ(queue.queueRows().size(), 4u);
    ASSERT_EQ(queue.poolRows().size(), 4u);
    std::vector<const QWidget*> seen { child<QWidget>(view, "roomCode"), child<QWidget>(view, "membersCard"),
                                       child<QWidget>(view, "addSongHeading") };
    for (QWidget* row : queue.queueRows())
        for (const char* name : { "queuedNumber", "queuedTitle", "playNowButton", "removeQueuedButton" })
            seen.push_back(child<QWidget>(*row, name));
    for (QWidget* row : queue.poolRows())
        seen.push_back(child<QWidget>(*row, "addSongButton"));
    for (const QWidget* widget : seen) {
        const QRect area(widget->mapTo(&view, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(widget->isVisible() && view.rect().contains(area) && !area.isEmpty()) << widget->objectName().toStdString();
    }
    // The unavailable song's title is dimmed, the others are not.
    const auto* missing = child<ThemedLabel>(*queue.queueRows()[3], "queuedTitle");
    EXPECT_EQ(missing->text(), QStringLiteral("(song not available now)"));
    EXPECT_EQ(missing->palette().color(QPalette::WindowText), Theme::secondaryText());
    EXPECT_EQ(child<ThemedLabel>(*queue.queueRows()[0], "queuedTitle")->palette().color(QPalette::WindowText),
              Theme::primaryText());
}

INSTANTIATE_TEST_SUITE_P(Appearances, RoomPageScreenshot, ::testing::Values(Appearance::light, Appearance::dark),
                         [](const auto& info) { return info.param == Appearance::dark ? "Dark" : "Light"; });
