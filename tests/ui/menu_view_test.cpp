/*
 * Checks the menu's compact window: a scroll area of fixed height that holds the pages, the parts
 * that come and go around it, and its buttons. The fixture builds and shows the view over the
 * shared model; a test then changes the model or clicks, and calls settle(), which refreshes the
 * views before it lays them out. Card animations take real time and are waited for, while the
 * notice runs out on the fixture's clock.
 */
#include "ui/empty_phones.h"
#include "ui/menu_view.h"
#include "ui/mini_receive.h"
#include "ui/music_panel.h"
#include "ui/party_panel.h"
#include "ui/permission_banner.h"
#include "ui/phone_card.h"
#include "ui/segmented_picker.h"
#include "ui/window_registry.h"
#include "layout_check.h"
#include "ui_test.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace quillon;

namespace {

class MenuViewTest : public test::UiTest {
protected:
    // The base's SetUp runs first, because the view is built on the model, window registry and
    // workspace that come from there. "main" is registered with a counter in place of a real
    // window, so a test can see that it was asked for.
    void SetUp() override
    {
        UiTest::SetUp();
        windows.add("main", [this] { ++mainOpened; });
        view = std::make_unique<MenuView>(*model, windows, workspace);
        view->show();
        settle();
    }

    void settle()
    {
        refreshViews();
        settleLayouts();
    }

    // The stack keeps its pages side by side and currentWidget() is the one chosen, so call this
    // again after a click on a segment.
    QWidget* page() const { return child<QScrollArea>(*view, "menuArea")->findChild<QStackedWidget*>()->currentWidget(); }

    // Ends when the event loop quits; fails rather than hangs.
    static int runUntilQuit()
    {
        // Quitting makes exec() return 0, while this limit makes it return 1 after 5 s, so callers
        // expect 0. The timer dies with the call and can't end a later loop.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        limit.start(5000);
        return QApplication::exec();
    }

    // Runs events (the cards' half-second reveal among them) until `done`, for at most 3 s.
    static void waitFor(const std::function<bool()>& done)
    {
        // Tries the condition before the first wait and then about every 20 ms. Running out of
        // time is not reported, so a caller checks the condition again afterwards.
        for (int waited = 0; waited < 3000 && !done(); waited += 20)
            QTest::qWait(20);
    }

    int mainOpened = 0;
    std::unique_ptr<MenuView> view;
};

} // namespace

TEST_F(MenuViewTest, IdleWindowHasNoGapsAndAFixedArea)
{
    EXPECT_EQ(view->width(), MenuView::kWidth);
    EXPECT_FALSE(view->findChild<MiniReceive*>()->isVisible());
    EXPECT_FALSE(child<QLabel>(*view, "menuNotice")->isVisible());
    EXPECT_EQ(child<QScrollArea>(*view, "menuArea")->height(), MenuView::kAreaHeight);
    EXPECT_EQ(view->tab(), 0);
    EXPECT_EQ(page()->objectName(), QStringLiteral("phonesPage"));
    EXPECT_TRUE(page()->findChild<EmptyPhones*>()->isVisible());
    EXPECT_FALSE(page()->findChild<PermissionBanner*>()->isVisible());
    for (const char* name : { "openWindowButton", "stopAllButton", "quitButton", "menuPicker" })
        EXPECT_TRUE(child<QWidget>(*view, name)->isVisible()) << name;
}

TEST_F(MenuViewTest, ManyPhonesScrollInsideTheArea)
{
    for (int i = 0; i < 8; ++i)
        discoverPhone("Phone " + std::to_string(i), "10.0.1." + std::to_string(i + 1));
    settle();
    auto* area = child<QScrollArea>(*view, "menuArea");
    EXPECT_EQ(area->height(), MenuView::kAreaHeight);
    // Eight cards are taller than the area; it keeps its height and gets a scroll range instead of
    // making the window grow.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(page()->findChildren<PhoneCard*>().size(), 8);
    EXPECT_FALSE(page()->findChild<EmptyPhones*>()->isVisible());
}

TEST_F(MenuViewTest, SegmentsChooseThePageAndANewViewStartsOnPhones)
{
    auto* picker = child<SegmentedPicker>(*view, "menuPicker");
    picker->segment("party")->click();
    EXPECT_EQ(view->tab(), 2);
    EXPECT_EQ(page()->objectName(), QStringLiteral("partyPage"));
    EXPECT_TRUE(page()->findChild<PartyPanel*>()->isVisible());
    picker->segment("music")->click();
    EXPECT_EQ(page()->objectName(), QStringLiteral("musicPage"));
    EXPECT_TRUE(page()->findChild<MusicPanel*>()->isVisible());
    // The first view is still on the music page here, so the 0 shows that the choice belongs to
    // one view and is not shared through the model.
    EXPECT_EQ(MenuView(*model, windows, workspace).tab(), 0);
}

TEST_F(MenuViewTest, PhonesPlayingHereAndTheNoticeComeAndGo)
{
    admit("10.0.0.4", "Living room");
    settle();
    EXPECT_TRUE(view->findChild<MiniReceive*>()->isVisible());

    child<QAbstractButton>(*view, "stopAllButton")->click();
    settle();
    auto* notice = child<QLabel>(*view, "menuNotice");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Stopped all speakers."));
    fixture.time.advance(std::chrono::seconds(6));
    settle();
    EXPECT_FALSE(notice->isVisible());
}

TEST_F(MenuViewTest, HeightFollowsTheContentAsCardsComeAndGo)
{
    // Kept to compare with at the end. The window is already as high as its layout asks for at the
    // fixed width, and the same must hold with a card in it.
    const int idle = view->height();
    EXPECT_EQ(idle, view->layout()->totalHeightForWidth(MenuView::kWidth));

    // A request whose long name wraps over several lines: the card shows whole, its buttons too.
    ask("10.0.0.7", std::string(60, 'W'), "voice");
    settle();
    auto* card = child<QWidget>(*view, "incomingCard:10.0.0.7");
    // During the reveal the card can reach beyond its parent, which clips it; it shows whole once
    // its geometry lies inside the parent's rectangle.
    waitFor([&] { return card->parentWidget()->rect().contains(card->geometry()); });
    EXPECT_TRUE(card->parentWidget()->rect().contains(card->geometry()));
    EXPECT_EQ(view->height(), view->layout()->totalHeightForWidth(MenuView::kWidth));
    EXPECT_GT(view->height(), idle);
    EXPECT_TRUE(test::LayoutCheck::faults(*view).empty());

    // Answered: the card goes and the window is as short as a new one, nothing stretched.
    rx().decline(rx().incoming().front(), false);
    settle();
    waitFor([&] { return view->height() == idle; });
    EXPECT_EQ(view->height(), idle);
}

TEST_F(MenuViewTest, OpenWindowAsksForTheMainWindow)
{
    child<QAbstractButton>(*view, "openWindowButton")->click();
    EXPECT_EQ(mainOpened, 1);
}

TEST_F(MenuViewTest, QuitAndItsKeyEndTheEventLoop)
{
    auto* quit = child<QAbstractButton>(*view, "quitButton");
    // Qt ignores a quit made before the loop runs, so a zero timer queues the click to happen
    // inside exec().
    QTimer::singleShot(0, quit, [quit] { quit->click(); });
    EXPECT_EQ(runUntilQuit(), 0);

    // The offscreen platform gives no window the focus that a key needs: the shortcut itself.
    auto* key = view->findChild<QShortcut*>();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->key(), QKeySequence(QKeySequence::Quit));
    EXPECT_EQ(key->context(), Qt::WindowShortcut);
    QTimer::singleShot(0, key, [key] { emit key->activated(); });
    EXPECT_EQ(runUntilQuit(), 0);
}
