// Every page whole at the window's smallest size with names as long as the wire carries, in both
// appearances: nothing sticks out sideways past the window or its scroll area, no text is cut
// without "…". Pictures go under the build folder's screenshots/.
#include "ui/main_window_view.h"
#include "ui/menu_view.h"
#include "ui/segmented_picker.h"
#include "ui/themed_label.h"
#include "layout_check.h"
#include "receive_test.h"
#include "wire/control_datagram.h"
#include "wire/control_type.h"

#include <QScrollArea>
#include <QScrollBar>

#include <fstream>
#include <ostream>
#include <sstream>

using namespace quillon;

namespace {

// A play request carries the name and nothing else in its 60 bytes: the longest name a phone
// can ask with. The widest letters, and one long word, so nothing can wrap it.
const std::string kLongWord(ControlDatagram::kMaxTextBytes, 'W');
// As long, in words.
const std::string kLongWords = "Wilhelmina's Wonderful Wide Phone With Many Many Words Wow";

// One page to check. The name becomes part of the test's name and of its picture's file name, so
// it has to be letters and digits only, as GoogleTest requires.
struct Page {
    const char* name;
    MacTab tab;
};

void PrintTo(const Page& page, std::ostream* out)
{
    *out << page.name;
}

// The models with long names everywhere.
class LongNames : public test::ReceiveTest {
protected:
    // The long-named output is added before the base set-up runs, so whatever that builds finds it
    // from the start. Its uid, "long", is what longNamesEverywhere() later routes a phone to.
    void SetUp() override
    {
        test::FakeAudioDevices::Device device;
        device.id = 3;
        device.uid = "long";
        device.name = std::string(120, 'W');
        fixture.audioDevices.devices->push_back(device);
        ReceiveTest::SetUp();
    }

    // Hands the message straight to the model as if the phone at that address had sent it, with no
    // socket involved.
    void hear(const std::string& ip, ControlType type, const std::string& text)
    {
        model->handleControl(type, text, ip, 8765);
    }

    // Long-named phones everywhere: found on the Wi-Fi (one a TV), streaming to, playing here on
    // a long-named output, talking and recorded, asking to play, always allowed, with songs and
    // recordings of their names.
    void longNamesEverywhere()
    {
        discoverPhone(kLongWords, "10.0.0.5", "tv");
        discoverPhone(kLongWord, "10.0.0.6");
        startStreaming("10.0.0.2", kLongWord + "x");
        hear("10.0.0.2", ControlType::accept, "");
        hear("10.0.0.2", ControlType::hostInfo, "18,0|" + kLongWords);
        hear("10.0.0.2", ControlType::title, kLongWord);
        hear("10.0.0.2", ControlType::playbackStatus, "playing,64");
        hear("10.0.0.6", ControlType::poolSong, "a1|" + kLongWord);

        // Both phones are admitted before anything is set for them. The route, the recording and
        // the gain go by address, while trust goes by name.
        admit("10.0.0.3", kLongWord);
        admit("10.0.0.4", kLongWords);
        rx().setRoute("10.0.0.3", "long");
        rx().toggleRecording("10.0.0.3");
        rx().setTrusted(kLongWord, true);
        rx().setGain("10.0.0.3", 2);
        sound("10.0.0.3");
        sound("10.0.0.4");
        // Drops one W and adds a V: the length stays that of the longest name, but it is not the
        // name trusted just above.
        ask("10.0.0.7", kLongWord.substr(1) + "V", "voice");

        for (const std::string& name : { kLongWord, kLongWords }) {
            const std::string file = name + " 2024-05-01 10.00.00.m4a";
            // The stream is a temporary, closed at the end of this statement, so the file is
            // complete on disk before reloadRecordings() looks at the folder.
            std::ofstream(rx().recordingsFolder() / file) << std::string(180'000, 'x');
            // Keyed by the bare file name, without the folder, and set before the reload.
            fixture.audioFileInfo.durations[file] = 3725;
        }
        rx().reloadRecordings();
        model->show("Could not reach " + kLongWord + ".");
        refreshViews();
    }
};

// Each page in each appearance.
class PageFit : public LongNames, public ::testing::WithParamInterface<std::tuple<Page, Appearance>> {
protected:
    // The appearance is set after the base set-up and before the test body builds its view, so the
    // view is made in the appearance under test.
    void SetUp() override
    {
        LongNames::SetUp();
        Theme::setAppearance(std::get<1>(GetParam()));
    }

    // Puts page and appearance in the name, as in "fit-music-dark", so the pictures of different
    // cases don't overwrite each other.
    QString picture(const char* page) const
    {
        return QStringLiteral("fit-%1-%2").arg(QString::fromLatin1(page),
                                                std::get<1>(GetParam()) == Appearance::dark ? QStringLiteral("dark")
                                                                                            : QStringLiteral("light"));
    }
};

} // namespace

TEST_P(PageFit, MainWindowAtItsSmallestSize)
{
    const Page page = std::get<0>(GetParam());
    longNamesEverywhere();
    MainWindowView view(*model, rx(), workspace, windows, [] { return true; }, { "quillon" });
    view.setTab(page.tab);
    view.resize(MainWindowView::kMinimumWidth, MainWindowView::kMinimumHeight);
    view.show();
    refreshViews();
    settleLayouts();
    // A window whose contents need more room would be grown past the size asked for, and the fit
    // would then be checked at a size that is not the smallest. The test stops here in that case.
    ASSERT_EQ(view.size(), QSize(MainWindowView::kMinimumWidth, MainWindowView::kMinimumHeight));
    screenshot(view, picture(page.name));
    test::LayoutCheck::expectFits(view, child<QScrollArea>(view, "pageScroll"));
}

TEST_P(PageFit, AccessibleNamesAreTheTextsShown)
{
    const Page page = std::get<0>(GetParam());
    longNamesEverywhere();
    MainWindowView view(*model, rx(), workspace, windows, [] { return true; }, { "quillon" });
    view.setTab(page.tab);
    view.show();
    refreshViews();
    settleLayouts();
    const auto faults = test::LayoutCheck::misnamed(view);
    EXPECT_TRUE(faults.empty()) << test::LayoutCheck::listed(faults);
    // The page's title, its sidebar row and the window's title all read "Music & Pool".
    int musicAndPool = 0;
    // The view is not among its own children, so the matches counted come from widgets inside it.
    // A widget without an accessible interface is passed over.
    for (QWidget* widget : view.findChildren<QWidget*>())
        if (auto* item = QAccessible::queryAccessibleInterface(widget);
            item && item->text(QAccessible::Name) == QStringLiteral("Music & Pool"))
            ++musicAndPool;
    // On the music page all three places must match; on any other page the sidebar row alone is
    // enough.
    EXPECT_GE(musicAndPool, page.tab == MacTab::music ? 3 : 1);
}

// The same names with room to spare: rows that stretch with the window must still stay within it
// and its scroll area.
TEST_P(PageFit, MainWindowWide)
{
    const Page page = std::get<0>(GetParam());
    longNamesEverywhere();
    MainWindowView view(*model, rx(), workspace, windows, [] { return true; }, { "quillon" });
    view.setTab(page.tab);
    view.resize(1400, 900);
    view.show();
    refreshViews();
    settleLayouts();
    test::LayoutCheck::expectFits(view, child<QScrollArea>(view, "pageScroll"));
}

// Built on LongNames, without parameters, so it runs once: it looks at the receive page alone.
TEST_F(LongNames, EndInAnEllipsisAndKeepTheirSentence)
{
    longNamesEverywhere();
    MainWindowView view(*model, rx(), workspace, windows, [] { return true; }, { "quillon" });
    view.setTab(MacTab::receive);
    view.resize(MainWindowView::kMinimumWidth, MainWindowView::kMinimumHeight);
    view.show();
    refreshViews();
    settleLayouts();

    // The row is found by its address first, so the name read is the one given to 10.0.0.3.
    auto* name = child<ThemedLabel>(*child<QWidget>(view, "activeRow:10.0.0.3"), "phoneName");
    EXPECT_EQ(name->text(), QString::fromStdString(kLongWord));
    // text() keeps the whole name; the "…" appears only in lines(), which gives the text as broken
    // and cut for a width.
    EXPECT_TRUE(name->lines(name->contentsRect().width()).front().endsWith(QStringLiteral("…")));
    // Both talk: their names give way, " is talking" stays.
    auto* detail = child<ThemedLabel>(view, "headerDetail");
    // Here the "…" belongs to the text itself and stands before the verb. The last line must
    // therefore not end in one, as that would mean the sentence had been cut as well.
    EXPECT_TRUE(detail->text().endsWith(QStringLiteral("… is talking"))) << detail->text().toStdString();
    EXPECT_LE(detail->lines(detail->contentsRect().width()).size(), 2);
    EXPECT_FALSE(detail->lines(detail->contentsRect().width()).back().endsWith(QStringLiteral("…")));
}

// Six pages in two appearances give 12 cases for each PageFit test, named like "musicDark".
INSTANTIATE_TEST_SUITE_P(
    Pages, PageFit,
    ::testing::Combine(::testing::Values(Page { "phones", MacTab::speakers }, Page { "receive", MacTab::receive },
                                         Page { "music", MacTab::music }, Page { "party", MacTab::party },
                                         Page { "recordings", MacTab::recordings }, Page { "settings", MacTab::settings }),
                       ::testing::Values(Appearance::light, Appearance::dark)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == Appearance::dark ? "Dark" : "Light");
    });

namespace {

// A suite of its own, so the popup's test gets its own parameters and the main window's tests are
// not run again with them.
class MenuFit : public PageFit {};

} // namespace

TEST_P(MenuFit, TrayPopupWithEverySegment)
{
    longNamesEverywhere();
    MenuView menu(*model, windows, workspace);
    menu.show();
    refreshViews();
    settleLayouts();
    screenshot(menu, picture("menu"));
    auto* scroll = child<QScrollArea>(menu, "menuArea");
    for (const char* segment : { "phones", "music", "party" }) {
        SCOPED_TRACE(segment);
        // Emits the picker's signal directly, which switches the segment without a click at a
        // position that depends on the layout.
        emit child<SegmentedPicker>(menu, "menuPicker")->chosen(segment);
        test::LayoutCheck::expectFits(menu, scroll);
        const auto misnamed = test::LayoutCheck::misnamed(menu);
        EXPECT_TRUE(misnamed.empty()) << test::LayoutCheck::listed(misnamed);
    }
}

// The page is there because PageFit's parameter needs one; the test reads only the appearance, so
// the tab given here has no effect.
INSTANTIATE_TEST_SUITE_P(Appearances, MenuFit,
                         ::testing::Combine(::testing::Values(Page { "menu", MacTab::speakers }),
                                            ::testing::Values(Appearance::light, Appearance::dark)),
                         [](const auto& info) { return std::get<1>(info.param) == Appearance::dark ? "Dark" : "Light"; });
