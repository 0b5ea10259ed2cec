/*
 * Tests the party display by feeding the model what phones would send and reading back the
 * widgets, found by object name. Control messages go through hear(), which also refreshes the
 * views, while room and queue changes go to the engine and are followed by settle(). Several tests
 * that measure text call settleLayouts() before they look. The value tests need no widget, as they
 * call static functions of the view.
 */
#include "eco/eco_room_join_link.h"
#include "paint_log.h"
#include "ui/display_view.h"
#include "ui/fitting_label.h"
#include "ui/level_bars.h"
#include "ui/qr_code_view.h"
#include "ui/room_panel.h"
#include "room_ui_test.h"
#include "wire/control_type.h"

#include <QLabel>
#include <QTest>

#include <gmock/gmock.h>

using namespace quillon;
using namespace std::chrono_literals;

namespace {

class DisplayViewTest : public test::RoomUiTest {
protected:
    void SetUp() override
    {
        RoomUiTest::SetUp();
        // Set before a test body builds a view or attaches an engine, so every test here starts
        // with this flag in place.
        fixture.settings.setText("eco_flags", "rooms");
    }

    // Returns a view that is already shown, owned by the caller. isVisible() is true only when all
    // ancestors are shown too, so without the show() in here every shown() check would be false.
    std::unique_ptr<DisplayView> display()
    {
        auto view = std::make_unique<DisplayView>(*model, room());
        view->resize(1280, 720);
        view->show();
        return view;
    }

    // Hands the model one control message as if it came from ip, then refreshes the views so that
    // the caller can check the widgets on the next line.
    void hear(const std::string& ip, ControlType type, const std::string& text)
    {
        model->handleControl(type, text, ip, 8765);
        refreshViews();
    }

    // This is effective visibility: a child counts as not shown when one of its parents is hidden,
    // even if its own flag is on.
    static bool shown(const QWidget& view, const char* name) { return child<QWidget>(view, name)->isVisible(); }
    static QString text(const QWidget& view, const char* name) { return child<QLabel>(view, name)->text(); }

    // The shown "Up next" rows as number, title and, when shown, "♥" and the likes.
    static std::vector<QString> visibleUpNext(const DisplayView& view)
    {
        std::vector<QString> rows;
        // Hidden rows are passed over, so the view may keep spare rows and the result still lists
        // what can be seen, in order.
        for (QWidget* row : view.upNextRows()) {
            if (!row->isVisible())
                continue;
            QString line = text(*row, "upNextNumber") + " " + text(*row, "upNextTitle");
            // With the likes part hidden the heart is left out: a song without likes reads "2 Song
            // 1", one with three reads "1 Song 0 ♥3".
            if (shown(*row, "upNextLikes"))
                line += " ♥" + text(*row, "upNextLikeCount");
            rows.push_back(line);
        }
        return rows;
    }
};

// Only the order of the times matters to the tests, so small numbers do: a phone heard at 9 is
// later than one heard at 5.
PhoneState heardAt(const std::string& title, int64_t seconds)
{
    PhoneState phone;
    phone.title = title;
    phone.heard = static_cast<WallTime>(seconds);
    return phone;
}

} // namespace

// The title comes back as it was received: " Old " keeps its spaces.
TEST(DisplayViewValues, NowPlayingIsTheLatestPhoneWithATitle)
{
    EXPECT_EQ(DisplayView::nowPlayingTitle({}), "");
    EXPECT_EQ(DisplayView::nowPlayingTitle({ { "10.0.0.2", heardAt("", 5) } }), "");
    // Both phones have a title, so the one heard at 9 wins over the one heard at 5.
    EXPECT_EQ(DisplayView::nowPlayingTitle({ { "10.0.0.2", heardAt("Old", 5) }, { "10.0.0.3", heardAt("New", 9) } }),
              "New");
    // Heard later but quiet: skipped, not shown as empty.
    EXPECT_EQ(DisplayView::nowPlayingTitle({ { "10.0.0.2", heardAt(" Old ", 5) }, { "10.0.0.3", heardAt("", 9) } }),
              " Old ");
}

TEST(DisplayViewValues, LikesCountThePhonesThatLikeTheSong)
{
    // Keys join the two values that likeCount() is given, with a bar between them. The values are
    // sets of phone addresses, so one phone counts at most once per song.
    const std::map<std::string, std::set<std::string>> likes {
        { "x1a2|00aa11", { "10.0.0.2", "10.0.0.3", "10.0.0.4" } },
        { "x1a2|00aa12", {} },
    };
    EXPECT_EQ(DisplayView::likeCount(likes, "x1a2", "00aa11"), 3);
    // A song whose set is empty and a song with no entry at all (00aa13) both count 0.
    EXPECT_EQ(DisplayView::likeCount(likes, "x1a2", "00aa12"), 0);
    EXPECT_EQ(DisplayView::likeCount(likes, "x1a2", "00aa13"), 0);
}

TEST_F(DisplayViewTest, WithoutARoomTheHintSaysWhatToDo)
{
    auto view = display();
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Party display"));
    EXPECT_EQ(view->minimumSize(), QSize(900, 560));
    EXPECT_EQ(text(*view, "nowPlayingTitle"), QStringLiteral("Waiting for the music…"));
    EXPECT_FALSE(shown(*view, "lyric"));
    EXPECT_FALSE(shown(*view, "announcementBanner"));
    EXPECT_FALSE(child<LevelBars>(*view, "displayLevel")->active());
    EXPECT_FALSE(shown(*view, "joinTheParty"));
    EXPECT_EQ(text(*view, "displayHint"), QStringLiteral("Party rooms are not available yet."));

    // With an engine but no room the hint changes from "not available" to telling the user how to
    // get a code.
    attachEngine();
    refreshViews();
    EXPECT_EQ(text(*view, "displayHint"), QStringLiteral("Start or join a room in the Party room tab to show the code here."));
    // Rooms are switched off while the engine stays attached. Even engine->create() must then
    // leave the hint at the not-available text.
    roomsOn = false;
    room().clearNotice(); // any change redraws
    engine->create();
    settle();
    EXPECT_EQ(text(*view, "displayHint"), QStringLiteral("Party rooms are not available yet."));
}

TEST_F(DisplayViewTest, PhonesFillTheLeftColumn)
{
    auto view = display();
    hear("10.0.0.2", ControlType::title, "Blue in Green");
    // The second phone is heard a second later with an empty title. If time alone decided, the
    // title would go blank, so this checks that "Blue in Green" stays.
    fixture.time.advance(1s);
    hear("10.0.0.3", ControlType::title, "");
    hear("10.0.0.3", ControlType::lyric, "So blue, so green");
    hear("10.0.0.3", ControlType::announcement, "Dinner is ready!");
    EXPECT_EQ(text(*view, "nowPlayingTitle"), QStringLiteral("Blue in Green"));
    EXPECT_TRUE(child<LevelBars>(*view, "displayLevel")->active());
    EXPECT_TRUE(shown(*view, "lyric"));
    EXPECT_EQ(text(*view, "lyric"), QStringLiteral("So blue, so green"));
    EXPECT_TRUE(shown(*view, "announcementBanner"));
    EXPECT_EQ(text(*view, "announcementText"), QStringLiteral("Dinner is ready!"));

    // An empty lyric clears the line, and the label is hidden rather than left blank.
    hear("10.0.0.3", ControlType::lyric, "");
    EXPECT_FALSE(shown(*view, "lyric"));
}

TEST_F(DisplayViewTest, RoomLedHereShowsThePagesLinkCodeAndCount)
{
    attachEngine("192.168.1.20", "Studio Mac", "K7M4QX");
    engine->create();
    settle();
    // The view is built after the room exists and is not refreshed here, so it has to take up the
    // room's state while it is being made.
    auto view = display();
    EXPECT_TRUE(shown(*view, "joinTheParty"));
    EXPECT_FALSE(shown(*view, "displayHint"));
    // The six characters are shown in two groups of three: K7M4QX becomes K7M-4QX.
    EXPECT_EQ(text(*view, "displayCode"), QStringLiteral("K7M-4QX"));
    EXPECT_EQ(text(*view, "displayMemberCount"), QStringLiteral("1 in the room"));
    auto* qr = child<QrCodeView>(*view, "displayQr");
    EXPECT_TRUE(qr->isVisible());
    EXPECT_EQ(qr->text(), room().joinLink());
    EXPECT_EQ(qr->size(), QSize(146, 146));
}

TEST_F(DisplayViewTest, RoomLedElsewhereEncodesTheLeadersAddressAndPort)
{
    const EcoRoomState hosted = phoneHostsARoom();
    room().join(hosted.code, "code", { { "10.0.0.9", 8765 } }, 'd');
    fixture.time.advance(1s);
    auto view = display();
    refreshViews();
    ASSERT_TRUE(shown(*view, "joinTheParty"));
    // The link ends after the port. The link of a room led here, checked in the screenshot test,
    // has an n= part as well.
    EXPECT_EQ(child<QrCodeView>(*view, "displayQr")->text(),
              EcoRoom::JoinLink::webBase() + hosted.code + "?ip=10.0.0.9&p=8765");
    EXPECT_EQ(text(*view, "displayMemberCount"), QStringLiteral("2 in the room"));
}

TEST_F(DisplayViewTest, UpNextShowsTheFirstSevenQueuedSongsWithTheirLikes)
{
    model->setLivePeers([] { return std::vector<EcoSync::PeerCaps> {}; });
    attachEngine();
    engine->create();
    settle();
    auto view = display();
    EXPECT_EQ(text(*view, "upNextCaption"), QStringLiteral("UP NEXT"));
    EXPECT_TRUE(shown(*view, "upNextEmpty"));
    EXPECT_EQ(text(*view, "upNextEmpty"), QStringLiteral("Add songs from your phone"));
    EXPECT_EQ(visibleUpNext(*view), std::vector<QString> {});

    // The queue names a song's phone by an owner id made from its address, while likes name it by
    // the address itself. Both forms are used below and must not be mixed up.
    const std::string ann = EcoRoom::ownerId("10.0.0.2");
    // Ten songs are queued but seven may show: Song 0 to Song 6 fill rows 1 to 7, and Song 7 to
    // Song 9 stay off the display.
    for (int i = 0; i < 10; ++i) {
        const std::string songId = "00000" + std::to_string(i);
        hear("10.0.0.2", ControlType::poolSong, songId + "|Song " + std::to_string(i));
        // No phone here has the owner id "zz99", so the title cannot be found. The song still
        // keeps its place: row 3 reads "…" and Song 3 stays in row 4.
        engine->requestQueueOp(i == 2 ? "zz99" : ann, songId, 'a'); // the third from a phone not here
    }
    // Three phones like the first song; the second is liked and unliked; likes go by the
    // song's phone address, so a like under the queue's owner id counts for nothing.
    for (const char* liker : { "10.0.0.3", "10.0.0.4", "10.0.0.5" })
        hear(liker, ControlType::like, "10.0.0.2|000000");
    // A like message is a toggle: the same one sent again by the same phone takes the like back,
    // which leaves row 2 without a heart.
    hear("10.0.0.3", ControlType::like, "10.0.0.2|000001");
    hear("10.0.0.3", ControlType::like, "10.0.0.2|000001");
    hear("10.0.0.3", ControlType::like, ann + "|000003");
    settle();
    EXPECT_FALSE(shown(*view, "upNextEmpty"));
    EXPECT_EQ(visibleUpNext(*view), (std::vector<QString> { "1 Song 0 ♥3", "2 Song 1", "3 …", "4 Song 3", "5 Song 4",
                                                           "6 Song 5", "7 Song 6" }));
}

TEST_F(DisplayViewTest, ScreenshotAt1280By720)
{
    attachEngine("192.168.1.20", "Studio Mac", "K7M4QX");
    engine->create();
    settle();
    // Two phones join the room led here, which gives the three members checked below.
    phoneJoins("a001", "10.0.0.2", "Ann");
    phoneJoins("a002", "10.0.0.3", "Bob");
    hear("10.0.0.2", ControlType::title, "Blue in Green");
    hear("10.0.0.2", ControlType::lyric, "Blue in green, a colour you never saw");
    hear("10.0.0.3", ControlType::announcement, "Dinner is ready!");
    // A queue of seven: at this size the seventh row runs off the bottom (the join card keeps
    // its size).
    model->setLivePeers([] { return std::vector<EcoSync::PeerCaps> {}; });
    const char* titles[] = { "So What", "Freddie Freeloader", "All Blues", "Flamenco Sketches",
                             "Moon River", "Take Five", "Round Midnight" };
    for (int i = 0; i < 7; ++i) {
        const std::string songId = "00000" + std::to_string(i);
        hear("10.0.0.2", ControlType::poolSong, songId + "|" + titles[i]);
        engine->requestQueueOp(EcoRoom::ownerId("10.0.0.2"), songId, 'a');
    }
    // Two likes go to the first song, which gives "1 So What ♥2" below, and one to the third.
    for (const char* liker : { "10.0.0.3", "10.0.0.4" })
        hear(liker, ControlType::like, "10.0.0.2|000000");
    hear("10.0.0.3", ControlType::like, "10.0.0.2|000002");
    settle();
    auto view = display();
    refreshViews();
    // Lets pending layout and paint events run before the picture is taken and positions are
    // measured.
    QCoreApplication::processEvents();
    screenshot(*view, QStringLiteral("display-party"));

    const QRect window = view->rect();
    // Row names count from 0, so "upNext:5" is the sixth row. The seventh is left out because it
    // may run past the window's edge.
    for (const char* name : { "nowPlayingCaption", "nowPlayingTitle", "lyric", "announcementBanner", "displayLevel",
                              "joinCaption", "displayQr", "displayCode", "displayMemberCount", "upNextCaption",
                              "upNext:0", "upNext:5" }) {
        auto* widget = child<QWidget>(*view, name);
        EXPECT_TRUE(widget->isVisible()) << name;
        // Positions are relative to the parent, so each top left corner is mapped into the view
        // first; otherwise nested widgets could not be compared with the window.
        EXPECT_TRUE(window.contains(QRect(widget->mapTo(view.get(), QPoint(0, 0)), widget->size()))) << name;
    }
    EXPECT_EQ(text(*view, "nowPlayingCaption"), QStringLiteral("NOW PLAYING"));
    EXPECT_EQ(text(*view, "joinCaption"), QStringLiteral("JOIN THE PARTY"));
    EXPECT_EQ(text(*view, "displayMemberCount"), QStringLiteral("3 in the room"));
    EXPECT_EQ(text(*view, "displayCode"), QStringLiteral("K7M-4QX"));
    EXPECT_EQ(visibleUpNext(*view).front(), QStringLiteral("1 So What ♥2"));
    // isVisible() does not tell whether a row is cut off by the window, so all seven rows count
    // here although only six need to fit.
    EXPECT_EQ(visibleUpNext(*view).size(), 7u);

    // Dark whatever the appearance: the backdrop's corners are the gradient's ends.
    const QImage image = view->grab().toImage();
    // Both points lie two pixels in from a corner. In an image of 1280 by 720 the second one is
    // (1277, 717).
    EXPECT_LT(image.pixelColor(2, 2).lightnessF(), 0.2f);
    EXPECT_LT(image.pixelColor(image.width() - 3, image.height() - 3).lightnessF(), 0.3f);
    // The QR code on the picture reads back as the page's link.
    if (test::zbarMissing())
        GTEST_SKIP() << "zbarimg is missing (package zbar-tools)";
    // In the link's query the space in "Studio Mac" is written as a plus sign.
    EXPECT_EQ(test::decodeQr(image), EcoRoom::JoinLink::webBase() + "K7M4QX?ip=192.168.1.20&p=8765&n=Studio+Mac");
}

TEST_F(DisplayViewTest, ALongUpNextTitleEndsInAnEllipsis)
{
    attachEngine();
    engine->create();
    settle();
    model->setLivePeers([] { return std::vector<EcoSync::PeerCaps> {}; });
    std::string title;
    // Whole phrases of 30 characters are added until there are at least 200, so the title ends at
    // 210.
    while (title.size() < 200)
        title += "Symphony of a very long night ";
    hear("10.0.0.2", ControlType::poolSong, "000001|" + title);
    engine->requestQueueOp(EcoRoom::ownerId("10.0.0.2"), "000001", 'a');
    settle();
    auto view = display();
    refreshViews();
    settleLayouts();
    // From here on the name shown means this label and hides the shown() helper.
    auto* shown = child<FittingLabel>(*view->upNextRows().front(), "upNextTitle");
    ASSERT_EQ(model->songs().size(), 1u);
    // Compared with the title the model holds, not with the string sent, as the two need not be
    // equal. The next check makes sure that what is left is still long enough to need cutting.
    EXPECT_EQ(shown->fullText().toStdString(), model->songs().front().title);
    EXPECT_GT(shown->fullText().size(), 100);
    EXPECT_EQ(shown->accessibleName(), shown->fullText());
    EXPECT_TRUE(shown->text().endsWith(QStringLiteral("…"))) << shown->text().toStdString();
    // The cut text must fit the label's width, and a height below two line spacings proves that it
    // did not wrap instead.
    EXPECT_LE(QFontMetrics(shown->font()).horizontalAdvance(shown->text()), shown->width());
    EXPECT_LT(shown->height(), 2 * QFontMetrics(shown->font()).lineSpacing());
}

namespace {

// The appearance, and a window size from the smallest up.
class DisplayCodeFit : public DisplayViewTest, public ::testing::WithParamInterface<std::tuple<Appearance, QSize>> {};

} // namespace

TEST_P(DisplayCodeFit, TheRoomCodeShowsWholeBesideTheQrCode)
{
    const auto [appearance, size] = GetParam();
    // Set before the view is built, so that it starts out in the appearance under test.
    Theme::setAppearance(appearance);
    // One of the widest codes there are.
    attachEngine("192.168.1.20", "Studio Mac", "X7WM1V");
    engine->create();
    settle();
    auto view = display();
    view->resize(size);
    refreshViews();
    settleLayouts();
    // Each case gets its own picture, such as display-code-1280x720-dark.
    screenshot(*view, QStringLiteral("display-code-%1x%2-%3")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(appearance == Appearance::dark ? "dark" : "light"));

    // Fails if the content's minimum size kept the window larger than asked; the checks below
    // would then measure a size other than the one under test.
    EXPECT_EQ(view->size(), size);
    auto* code = child<FittingLabel>(*view, "displayCode");
    EXPECT_EQ(code->text(), QStringLiteral("X7W-M1V"));
    // On one line, every character inside the label, the label inside the column and the window.
    const QFontMetrics metrics(code->font());
    EXPECT_LE(metrics.horizontalAdvance(code->text()), code->contentsRect().width());
    EXPECT_LT(code->height(), 2 * metrics.lineSpacing());
    EXPECT_GE(code->fittedPixelSize(), 17); // still large type
    // Gives a widget's rectangle in the view's coordinates, so that widgets with different parents
    // can be compared.
    const auto area = [&](const QWidget& widget) { return QRect(widget.mapTo(view.get(), QPoint(0, 0)), widget.size()); };
    EXPECT_TRUE(area(*child<QWidget>(*view, "roomColumn")).contains(area(*code)));
    EXPECT_TRUE(view->rect().contains(area(*code)));
    // QRect::right() is the last pixel column inside the rectangle, hence strictly greater: a QR
    // code 146 wide at x = 100 has right() = 245, and the label may start at 246.
    EXPECT_GT(area(*code).left(), area(*child<QWidget>(*view, "displayQr")).right());
}

// Two appearances times four sizes make eight cases, the first size being the smallest window the
// view allows.
INSTANTIATE_TEST_SUITE_P(SizesAndAppearances, DisplayCodeFit,
                         ::testing::Combine(::testing::Values(Appearance::light, Appearance::dark),
                                            ::testing::Values(QSize(DisplayView::kMinimumWidth, DisplayView::kMinimumHeight),
                                                              QSize(1280, 720), QSize(1280, 960), QSize(1920, 1080))),
                         [](const auto& info) {
                             // The names of parameterized tests must be unique and may hold only
                             // letters, digits and underscores, hence the form Dark_1280x720.
                             const QSize size = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param) == Appearance::dark ? "Dark" : "Light") + "_"
                                 + std::to_string(size.width()) + "x" + std::to_string(size.height());
                         });

TEST_F(DisplayViewTest, LongMultiLineTextsEndTheirLastLineInAnEllipsis)
{
    // maxLines is an exact count: the text is long enough that each label has to fill all its
    // lines.
    const struct {
        ControlType type;
        const char* label;
        int maxLines;
    } cases[] = {
        { ControlType::title, "nowPlayingTitle", 3 },
        { ControlType::lyric, "lyric", 3 },
        { ControlType::announcement, "announcementText", 2 },
    };
    // A line break of its own too, which must not cost the ellipsis.
    std::string long_ = "Under the bridge\n";
    // The first line has 17 characters and each phrase adds 51, so the loop stops after twelve
    // phrases at 629.
    while (long_.size() < 600)
        long_ += "the river keeps on singing of a night we never had ";
    auto view = display();
    for (const auto& c : cases)
        hear("10.0.0.2", c.type, long_);
    settleLayouts();
    for (const auto& c : cases) {
        auto* shown = child<FittingLabel>(*view, c.label);
        // The text ends in a space, so both sides are trimmed before they are compared.
        const QString full = QString::fromStdString(long_).trimmed();
        EXPECT_EQ(shown->fullText().trimmed(), full) << c.label;
        EXPECT_EQ(shown->accessibleName().trimmed(), full) << c.label;
        // The label's text holds its line breaks, so the lines can be counted and measured one by
        // one.
        const QStringList lines = shown->text().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.maxLines) << c.label;
        EXPECT_TRUE(lines.back().endsWith(QStringLiteral("…"))) << c.label << ": " << shown->text().toStdString();
        const QFontMetrics metrics(shown->font());
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), shown->contentsRect().width()) << c.label;
        EXPECT_LE(shown->height(), c.maxLines * metrics.lineSpacing()) << c.label;
        // What shows is the text's beginning.
        QString before = shown->text();
        // Takes off the ellipsis. simplified() then turns line breaks and runs of spaces into
        // single spaces on both sides, so the wrapped text can be matched with the start of the
        // full one.
        before.chop(1);
        EXPECT_TRUE(full.simplified().startsWith(before.simplified())) << c.label << ": " << shown->text().toStdString();
    }
}

TEST_F(DisplayViewTest, ChangesThatShowNothingNewRepaintNothingAndTheBackdropIsDrawnOnce)
{
    attachEngine();
    engine->create();
    settle();
    phoneJoins("a001", "10.0.0.2", "Ann");
    model->setLivePeers([] { return std::vector<EcoSync::PeerCaps> {}; });
    for (const char* song : { "000001|So What", "000002|All Blues" }) {
        hear("10.0.0.2", ControlType::poolSong, song);
        // The first six characters of the entry are the song id: "000001|So What" gives "000001".
        engine->requestQueueOp(EcoRoom::ownerId("10.0.0.2"), std::string(song, 6), 'a');
    }
    hear("10.0.0.2", ControlType::title, "Blue in Green");
    settle();
    auto view = display();
    // A window is painted only once it is exposed, so the counts taken below would mean nothing
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    settleLayouts();
    const int renders = view->backdropRenders();
    EXPECT_EQ(renders, 1);
    // A QImage gets a new cache key when it is replaced or altered, so an equal key later on
    // proves that the same picture was kept.
    const qint64 qr = child<QrCodeView>(*view, "displayQr")->image().cacheKey();

    // The predicate leaves the level bars out of the log. They are active while a title is
    // playing, and their own repaints could break the check for an empty list.
    const test::TreePaintLog paints(*view, [](QWidget* widget) { return qobject_cast<LevelBars*>(widget) != nullptr; });
    // The phones report their playback, as they do every few seconds: the models change, the
    // display shows the same.
    for (int i = 0; i < 5; ++i)
        hear("10.0.0.2", ControlType::playbackStatus, "playing,80");
    settleLayouts();
    EXPECT_THAT(paints.repainted(), testing::IsEmpty());
    EXPECT_EQ(child<QrCodeView>(*view, "displayQr")->image().cacheKey(), qr) << "the code is not made again";

    // Something new repaints what shows it over a copy of the backdrop.
    hear("10.0.0.2", ControlType::title, "So What");
    settleLayouts();
    // Asks only that the title is among the repainted widgets, as others may need to repaint with
    // it.
    EXPECT_THAT(paints.repainted(), testing::Contains("nowPlayingTitle"));
    EXPECT_EQ(view->backdropRenders(), renders);
    view->resize(1300, 720);
    settleLayouts();
    EXPECT_EQ(view->backdropRenders(), renders + 1) << "a new size draws it again";
}
