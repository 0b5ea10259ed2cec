/*
 * Checks the music page: the song pool's list and the transport buttons under test with it. Songs
 * and playback states enter through handleControl, as messages from a phone's address, and the
 * panel shows them after refreshViews. The rows are painted by a list view and have no widgets of
 * their own, so the tests read them through the list's model, button rectangles and accessibility
 * tree. The transport buttons are checked by what they change in the model's phones.
 */
#include "row_list_test.h"
#include "ui/button_face.h"
#include "ui/keyed_list_model.h"
#include "ui/music_panel.h"
#include "ui_test.h"
#include "wire/control_type.h"

#include <QLabel>
#include <QSignalSpy>

using namespace quillon;

namespace {

class MusicPanelTest : public test::UiTest {
protected:
    std::unique_ptr<MusicPanel> panel()
    {
        auto view = std::make_unique<MusicPanel>(*model);
        view->resize(640, 700);
        view->show();
        return view;
    }

    // The message is the song's id and title joined by "|", as in "a1|One". The sender's address
    // makes the song's owner, and an id offered again by the same owner retitles the song.
    void offer(const std::string& ip, const std::string& songId, const std::string& title)
    {
        model->handleControl(ControlType::poolSong, songId + "|" + title, ip, 8765);
        refreshViews();
    }

    static std::vector<QString> rows(const MusicPanel& view) { return test::rowTexts(view.songList()); }
};

} // namespace

TEST_F(MusicPanelTest, EmptyPoolShowsTheEmptyCard)
{
    auto view = panel();
    EXPECT_TRUE(child<QWidget>(*view, "emptyPool")->isVisible());
    EXPECT_FALSE(child<QWidget>(*view, "poolList")->isVisible());
    EXPECT_EQ(child<QLabel>(*view, "emptyPoolTitle")->text(), QStringLiteral("No songs yet"));
    EXPECT_EQ(child<QLabel>(*view, "emptyPoolHint")->text(),
              QStringLiteral("Songs your phones add to the Song pool appear here. Tap Refresh after adding some."));
}

TEST_F(MusicPanelTest, RowsKeepTheirPlaceWhenASongIsRetitled)
{
    discoverPhone("Ann", "10.0.0.2");
    auto view = panel();
    offer("10.0.0.2", "a1", "One");
    EXPECT_EQ(rows(*view), (std::vector<QString> { "One, From Ann" }));
    offer("10.0.0.2", "a2", "Two");
    // The same id from another address is another song, so it gets a row of its own and must not
    // overwrite Ann's "One".
    offer("10.0.0.9", "a1", "Same id, other phone");
    EXPECT_FALSE(child<QWidget>(*view, "emptyPool")->isVisible());
    // Not discovered: the owner's address.
    EXPECT_EQ(rows(*view), (std::vector<QString> { "One, From Ann", "Two, From Ann",
                                                   "Same id, other phone, From 10.0.0.9" }));

    // A retitled song changes its row in place; a removed one takes only its own row away.
    QAbstractItemModel& songs = *view->songList().model();
    // The spies start after the three rows are in, so they record just the retitling and the
    // removal. A list that was rebuilt would show up as inserted rows or a reset.
    QSignalSpy changed(&songs, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&songs, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&songs, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&songs, &QAbstractItemModel::modelReset);
    offer("10.0.0.2", "a2", "Two (live)");
    EXPECT_EQ(rows(*view), (std::vector<QString> { "One, From Ann", "Two (live), From Ann",
                                                   "Same id, other phone, From 10.0.0.9" }));
    ASSERT_EQ(changed.size(), 1);
    // dataChanged carries the first and the last changed index; both being row 1 means that "Two"
    // alone was touched.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);

    model->handleControl(ControlType::poolRemove, "a1", "10.0.0.2", 8765);
    refreshViews();
    EXPECT_EQ(rows(*view), (std::vector<QString> { "Two (live), From Ann", "Same id, other phone, From 10.0.0.9" }));
    ASSERT_EQ(removed.size(), 1);
    // rowsRemoved carries the parent, then the first and last row, so arguments 1 and 2 both being
    // 0 mean that one row went, the top one.
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(removed[0][2].toInt(), 0);
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_EQ(reset.size(), 0);
}

TEST_F(MusicPanelTest, LongTitlesAndNamesAreShortenedAndNeverWidenThePage)
{
    // A phone name and a title far longer than the row.
    const std::string name = "Living room phone of someone with a very long name indeed";
    discoverPhone(name, "10.0.0.2");
    auto view = panel();
    offer("10.0.0.2", "a1", std::string(300, 'x'));
    offer("10.0.0.2", "a2", "Short");
    settleLayouts();
    RowListView& list = view->songList();
    // The row reads the whole title and name; the page stays as wide as it was given.
    EXPECT_EQ(rows(*view)[0], QString(300, QLatin1Char('x')) + ", From " + QString::fromStdString(name));
    // 640 is the width panel() gave the view; a larger minimum would let the 300 letters push the
    // page wider.
    EXPECT_LE(view->minimumSizeHint().width(), 640);
    EXPECT_LE(QRect(list.mapTo(view.get(), QPoint(0, 0)), list.size()).right(), view->rect().right());
    // One line per row, and the play button in view at the trailing edge.
    EXPECT_EQ(list.visualRect(list.model()->index(0, 0)).height(), list.visualRect(list.model()->index(1, 0)).height());
    const QRect play = list.buttonRect(0, MusicPanel::kPlayButton);
    ASSERT_FALSE(play.isEmpty());
    // buttonRect is in the viewport's coordinates, so the corner is mapped to the panel before the
    // two are compared.
    EXPECT_TRUE(view->rect().contains(QRect(list.viewport()->mapTo(view.get(), play.topLeft()), play.size())));
    const RowDelegate::Button button = list.buttons(0).at(0);
    ASSERT_TRUE(std::holds_alternative<LabelFace>(button.face.look));
    EXPECT_EQ(button.face.symbol(), "play.circle.fill");
    EXPECT_EQ(button.name, QStringLiteral("Play"));
    // A screen reader finds it by that name inside the row, where it is painted.
    EXPECT_EQ(test::accessibleRowButtons(list, 0), "Play;");
    // The first child(0) is the row, the second its button. Accessible rectangles are in screen
    // coordinates, hence mapToGlobal.
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(&list)->child(0)->child(0);
    EXPECT_EQ(found->rect(), QRect(list.viewport()->mapToGlobal(play.topLeft()), play.size()));
}

TEST_F(MusicPanelTest, TransportGoesToTheDefaultTargets)
{
    discoverPhone("Ann", "10.0.0.2");
    discoverPhone("Bob", "10.0.0.3");
    model->handleControl(ControlType::playbackStatus, "paused,40", "10.0.0.2", 8765);
    model->handleControl(ControlType::playbackStatus, "playing,70", "10.0.0.3", 8765);
    auto view = panel();
    // Decided phone by phone: the paused one plays, the playing one pauses.
    child<QPushButton>(*view, "playPauseButton")->click();
    EXPECT_EQ(model->phones().at("10.0.0.2").playing, true);
    EXPECT_EQ(model->phones().at("10.0.0.3").playing, false);
    // A step is 10 from each phone's own level: Ann goes from 40 to 50 and Bob from 70 to 80. Two
    // steps down then take Ann to 30.
    child<QPushButton>(*view, "volumeUpButton")->click();
    EXPECT_EQ(model->phones().at("10.0.0.2").volume, 50);
    EXPECT_EQ(model->phones().at("10.0.0.3").volume, 80);
    child<QPushButton>(*view, "volumeDownButton")->click();
    child<QPushButton>(*view, "volumeDownButton")->click();
    EXPECT_EQ(model->phones().at("10.0.0.2").volume, 30);
    // Bob was paused by the tap above, so his playing flag coming back shows that going to the
    // previous song also starts playback.
    child<QPushButton>(*view, "previousButton")->click();
    EXPECT_EQ(model->phones().at("10.0.0.3").playing, true);
}

TEST_F(MusicPanelTest, PlayPauseShowsWhatATapSends)
{
    auto view = panel();
    // Refreshes before it reads, so the symbol is that of the model's present state and not of the
    // last redraw.
    auto symbol = [&] {
        refreshViews();
        return symbolOf(*child<QPushButton>(*view, "playPauseButton"));
    };
    EXPECT_EQ(symbol(), "play.circle.fill") << "no phone to send to";
    discoverPhone("Ann", "10.0.0.2");
    discoverPhone("Bob", "10.0.0.3");
    // A phone without a reported state counts as playing here, so the button offers to pause.
    EXPECT_EQ(symbol(), "pause.circle.fill") << "phones that never said pause as the toggle does";
    const struct {
        const char* ann;
        const char* bob;
        const char* shown;
    } cases[] = {
        { "paused,40", "paused,40", "play.circle.fill" },
        { "paused,40", "playing,40", "pause.circle.fill" },
        { "playing,40", "playing,40", "pause.circle.fill" },
    };
    // Both phones report in every turn, so no state is carried over from the case before. One
    // phone playing is enough for the pause symbol; play needs both paused.
    for (const auto& c : cases) {
        model->handleControl(ControlType::playbackStatus, c.ann, "10.0.0.2", 8765);
        model->handleControl(ControlType::playbackStatus, c.bob, "10.0.0.3", 8765);
        EXPECT_EQ(symbol(), c.shown) << c.ann << " / " << c.bob;
    }
    // A tap pauses both; the button then offers to play.
    child<QPushButton>(*view, "playPauseButton")->click();
    EXPECT_EQ(symbol(), "play.circle.fill");
}
