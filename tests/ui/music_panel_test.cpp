#include "ui/divider.h"
#include "ui/music_panel.h"
#include "ui/plain_button.h"
#include "ui_test.h"
#include "wire/control_type.h"

#include <QLabel>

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

    void offer(const std::string& ip, const std::string& songId, const std::string& title)
    {
        model->handleControl(ControlType::poolSong, songId + "|" + title, ip, 8765);
        refreshViews();
    }

    static QString text(const QWidget& row, const char* name) { return child<QLabel>(row, name)->text(); }

    static std::vector<QString> titles(const MusicPanel& view)
    {
        std::vector<QString> shown;
        for (auto* row : view.rows())
            shown.push_back(text(*row, "songTitle"));
        return shown;
    }

    static int dividers(const MusicPanel& view)
    {
        int visible = 0;
        for (auto* row : view.rows())
            visible += child<Divider>(*row, "songDivider")->isVisible();
        return visible;
    }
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
    EXPECT_EQ(view->rows().size(), 1u);
    EXPECT_EQ(dividers(*view), 0);
    offer("10.0.0.2", "a2", "Two");
    offer("10.0.0.9", "a1", "Same id, other phone");
    EXPECT_FALSE(child<QWidget>(*view, "emptyPool")->isVisible());
    EXPECT_EQ(titles(*view), (std::vector<QString> { "One", "Two", "Same id, other phone" }));
    EXPECT_EQ(dividers(*view), 2);
    EXPECT_EQ(text(*view->rows()[0], "songOwner"), QStringLiteral("From Ann"));
    EXPECT_EQ(text(*view->rows()[2], "songOwner"), QStringLiteral("From 10.0.0.9")); // not discovered

    const auto before = view->rows();
    offer("10.0.0.2", "a2", "Two (live)");
    EXPECT_EQ(view->rows(), before);
    EXPECT_EQ(titles(*view), (std::vector<QString> { "One", "Two (live)", "Same id, other phone" }));

    model->handleControl(ControlType::poolRemove, "a1", "10.0.0.2", 8765);
    refreshViews();
    EXPECT_EQ(titles(*view), (std::vector<QString> { "Two (live)", "Same id, other phone" }));
    EXPECT_EQ(view->rows()[0], before[1]);
    EXPECT_EQ(dividers(*view), 1);
}

TEST_F(MusicPanelTest, ALongTitleStaysOnOneLineWithThePlayButtonInView)
{
    auto view = panel();
    offer("10.0.0.2", "a1", std::string(300, 'x'));
    auto* row = view->rows().front();
    auto* title = child<QLabel>(*row, "songTitle");
    EXPECT_EQ(title->text().size(), 300);
    EXPECT_LT(title->height(), 2 * title->fontMetrics().height()); // one line
    auto* play = child<PlainButton>(*row, "playSongButton");
    EXPECT_TRUE(view->rect().contains(QRect(play->mapTo(view.get(), QPoint(0, 0)), play->size())));
    EXPECT_EQ(play->symbol(), "play.circle.fill");
}

TEST_F(MusicPanelTest, TransportGoesToTheDefaultTargets)
{
    discoverPhone("Ann", "10.0.0.2");
    discoverPhone("Bob", "10.0.0.3");
    model->handleControl(ControlType::playbackStatus, "paused,40", "10.0.0.2", 8765);
    model->handleControl(ControlType::playbackStatus, "playing,70", "10.0.0.3", 8765);
    auto view = panel();
    // Decided phone by phone: the paused one plays, the playing one pauses.
    child<PlainButton>(*view, "playPauseButton")->click();
    EXPECT_EQ(model->phones().at("10.0.0.2").playing, true);
    EXPECT_EQ(model->phones().at("10.0.0.3").playing, false);
    child<PlainButton>(*view, "volumeUpButton")->click();
    EXPECT_EQ(model->phones().at("10.0.0.2").volume, 50);
    EXPECT_EQ(model->phones().at("10.0.0.3").volume, 80);
    child<PlainButton>(*view, "volumeDownButton")->click();
    child<PlainButton>(*view, "volumeDownButton")->click();
    EXPECT_EQ(model->phones().at("10.0.0.2").volume, 30);
    child<PlainButton>(*view, "previousButton")->click();
    EXPECT_EQ(model->phones().at("10.0.0.3").playing, true);
}

TEST_F(MusicPanelTest, PlayPauseShowsWhatATapSends)
{
    auto view = panel();
    auto symbol = [&] {
        refreshViews();
        return child<PlainButton>(*view, "playPauseButton")->symbol();
    };
    EXPECT_EQ(symbol(), "play.circle.fill") << "no phone to send to";
    discoverPhone("Ann", "10.0.0.2");
    discoverPhone("Bob", "10.0.0.3");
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
    for (const auto& c : cases) {
        model->handleControl(ControlType::playbackStatus, c.ann, "10.0.0.2", 8765);
        model->handleControl(ControlType::playbackStatus, c.bob, "10.0.0.3", 8765);
        EXPECT_EQ(symbol(), c.shown) << c.ann << " / " << c.bob;
    }
    // A tap pauses both; the button then offers to play.
    child<PlainButton>(*view, "playPauseButton")->click();
    EXPECT_EQ(symbol(), "play.circle.fill");
}
