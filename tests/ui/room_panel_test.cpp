/*
 * Presses, types into and reads a RoomPanel by the names of its child widgets, while the room
 * model and, once attached, an engine work behind it. Phones are played by helpers that join, host
 * or get discovered, and what the desktop sends them is read back from `sent`. An action shows in
 * the widgets only after settle(), or after refreshViews() with the clock moved where an answer
 * takes time. The tests go from no engine through starting, joining, members and leaving, then
 * check the code card's geometry and that unchanged state causes no repaint.
 */
#include "eco/eco_room_join_link.h"
#include "paint_log.h"
#include "room_ui_test.h"
#include "row_list_test.h"
#include "support/fixed_host_info.h"
#include "ui/button_face.h"
#include "ui/qr_code_view.h"
#include "ui/room_members_card.h"
#include "ui/room_panel.h"
#include "ui/rounded_text_field.h"
#include "ui/symbol_label.h"
#include "ui/window_registry.h"
#include "wire/control_type.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <gmock/gmock.h>

using namespace quillon;
using namespace std::chrono_literals;

namespace {

class RoomPanelTest : public test::RoomUiTest {
protected:
    // Called by each test instead of in SetUp, so that a test can choose what exists before the
    // panel does: no engine, an attached one, or phones already discovered.
    std::unique_ptr<RoomPanel> panel()
    {
        // Stands in for the big screen's window: it opens nothing and only counts the requests.
        windows.add("display", [this] { ++displayOpened; });
        auto view = std::make_unique<RoomPanel>(*model, room(), windows);
        view->resize(720, 900);
        view->show();
        return view;
    }

    // The widget must exist. Cards that do not apply are hidden, not removed, and isVisible() is
    // also false for a child of a hidden card.
    static bool shown(const QWidget& view, const char* name) { return child<QWidget>(view, name)->isVisible(); }
    static QPushButton* button(const QWidget& view, const char* name) { return child<QPushButton>(view, name); }
    static QString text(const QWidget& view, const char* name) { return child<QLabel>(view, name)->text(); }

    // Replaces the whole text at once, without key events; the refresh lets the Join button follow
    // it.
    void type(RoomPanel& view, const QString& text)
    {
        auto* field = child<RoundedTextField>(view, "codeField");
        field->setText(text);
        refreshViews();
    }

    static RowListView& members(const RoomPanel& view) { return child<RoomMembersCard>(view, "membersCard")->memberList(); }
    // The rows that offer "Remove", by what they read.
    static std::vector<QString> removable(const RoomPanel& view)
    {
        // rowButtons() gives the row's buttons with a ";" after the name, so the comparison means
        // "Remove" and nothing else. The texts include the role, as in "Studio Mac, Host".
        std::vector<QString> rows;
        for (int row = 0; row < members(view).model()->rowCount(); ++row)
            if (test::rowButtons(members(view), row) == "Remove;")
                rows.push_back(test::rowTexts(members(view))[static_cast<size_t>(row)]);
        return rows;
    }

    int displayOpened = 0;
};

} // namespace

TEST_F(RoomPanelTest, WithoutARoomEngineOnlyTheUnavailableCardAndTheNotice)
{
    auto view = panel();
    EXPECT_TRUE(shown(*view, "unavailableCard"));
    EXPECT_EQ(text(*view, "unavailableText"), QStringLiteral("Party rooms are not available yet."));
    EXPECT_FALSE(shown(*view, "startAndJoin"));
    EXPECT_FALSE(shown(*view, "joinedLayout"));
    EXPECT_FALSE(shown(*view, "roomNotice"));

    // Starting without an engine must end in a notice, not in a room.
    room().startRoom();
    refreshViews();
    EXPECT_TRUE(shown(*view, "roomNotice"));
    EXPECT_EQ(text(*view, "roomNoticeText"), QStringLiteral("Party is not available yet."));

    // An engine whose rooms are switched off counts as none, asked anew at each drawing.
    roomsOn = false;
    attachEngine();
    refreshViews();
    EXPECT_TRUE(shown(*view, "unavailableCard"));
    roomsOn = true;
    room().clearNotice();
    refreshViews();
    EXPECT_FALSE(shown(*view, "unavailableCard"));
    EXPECT_TRUE(shown(*view, "startAndJoin"));
}

TEST_F(RoomPanelTest, JoinIsEnabledByAnythingButBlanks)
{
    attachEngine();
    auto view = panel();
    EXPECT_TRUE(shown(*view, "startCard"));
    EXPECT_TRUE(shown(*view, "joinCard"));
    EXPECT_FALSE(shown(*view, "joinProgress"));
    EXPECT_EQ(child<RoundedTextField>(*view, "codeField")->placeholderText(), QStringLiteral("K7M-4QX or a link"));
    const struct {
        const char* typed;
        // Blank means spaces and tabs here. A lone line break counts as content, and so does a
        // letter between blanks; whether the code makes sense is left to the model.
        bool enabled;
    } cases[] = { { "", false }, { "   ", false }, { " \t ", false }, { "\n", true }, { "k7m4qx", true }, { " x ", true } };
    for (const auto& c : cases) {
        type(*view, QString::fromUtf8(c.typed));
        EXPECT_EQ(button(*view, "joinButton")->isEnabled(), c.enabled) << '"' << c.typed << '"';
    }
    // Starting a room does not depend on what the code field holds.
    EXPECT_TRUE(button(*view, "startRoomButton")->isEnabled());
}

TEST_F(RoomPanelTest, ReturnInAnEmptyFieldReachesTheModelAndTheNoticeTapsAway)
{
    attachEngine();
    auto view = panel();
    // The Join button is disabled for an empty field, yet Return still goes through, and the model
    // answers with its own notice.
    QTest::keyClick(child<RoundedTextField>(*view, "codeField"), Qt::Key_Return);
    refreshViews();
    ASSERT_TRUE(shown(*view, "roomNotice"));
    EXPECT_EQ(text(*view, "roomNoticeText"), QStringLiteral("That code does not look right."));
    QTest::mouseClick(child<QWidget>(*view, "roomNotice"), Qt::LeftButton);
    refreshViews();
    // The click has to clear the notice in the model; merely hiding the widget would let the next
    // refresh bring it back.
    EXPECT_FALSE(room().notice());
    EXPECT_FALSE(shown(*view, "roomNotice"));
}

TEST_F(RoomPanelTest, JoinAsksTheDiscoveredPhonesWithTheRoleOfTheSwitch)
{
    attachEngine();
    for (const auto& [name, ip] : { std::pair { "Ann", "10.0.0.2" }, { "Bob", "10.0.0.3" }, { "Cy", "10.0.0.4" } })
        fixture.discover(name, ip, 9000, { { "name", name } });
    auto view = panel();
    // Both rounds share one panel and one engine, so a round has to end idle and with its notice
    // cleared, or the next would start from leftovers.
    for (const bool asDisplay : { true, false }) {
        SCOPED_TRACE(asDisplay);
        sent.clear();
        type(*view, QStringLiteral("k7m-4qx"));
        child<QCheckBox>(*view, "asDisplaySwitch")->setChecked(asDisplay);
        button(*view, "joinButton")->click();
        refreshViews();
        EXPECT_TRUE(room().busy());
        EXPECT_TRUE(shown(*view, "joinProgress"));
        EXPECT_EQ(text(*view, "joinProgressText"), QStringLiteral("Looking for the room…"));
        EXPECT_FALSE(button(*view, "joinButton")->isEnabled());
        EXPECT_FALSE(button(*view, "startRoomButton")->isEnabled());
        // The field keeps its text, each phone is asked at 8765 whatever it advertises.
        EXPECT_EQ(child<RoundedTextField>(*view, "codeField")->text(), QStringLiteral("k7m-4qx"));
        std::vector<std::string> asked;
        for (const auto& datagram : sent)
            if (datagram.kind == ControlType::roomJoin) {
                asked.push_back(datagram.ip);
                // The role travels as the last character of the join text: 'd' with the switch on,
                // 'c' with it off.
                EXPECT_EQ(datagram.text.back(), asDisplay ? 'd' : 'c');
            }
        std::sort(asked.begin(), asked.end());
        // A phone may be asked more than once during the wait. The sort above is needed because
        // std::unique drops only neighbouring duplicates.
        asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
        EXPECT_EQ(asked, (std::vector<std::string> { "10.0.0.2", "10.0.0.3", "10.0.0.4" }));

        // Nobody answers: the wait ends with the reason.
        fixture.time.advance(6s);
        // The clock does not move inside the loop: all 60 ticks carry the same time, 6 seconds
        // after the join.
        for (int i = 0; i < 60; ++i)
            engine->tick(fixture.time.uptimeUs());
        settle();
        EXPECT_FALSE(room().busy());
        EXPECT_FALSE(shown(*view, "joinProgress"));
        EXPECT_EQ(text(*view, "roomNoticeText"), QString::fromUtf8(RoomModel::kNotFound));
        room().clearNotice();
    }
}

TEST_F(RoomPanelTest, LeadingDesktopShowsCodeLinkAndQr)
{
    // The code, address and name are fixed here so that the whole link can be written out below.
    attachEngine("192.168.1.20", "Studio Mac", "K7M4QX");
    auto view = panel();
    button(*view, "startRoomButton")->click();
    settle();
    ASSERT_TRUE(shown(*view, "joinedLayout"));
    EXPECT_FALSE(shown(*view, "startAndJoin"));
    EXPECT_EQ(text(*view, "roomCode"), QStringLiteral("K7M-4QX"));
    for (const char* name : { "openBigScreenButton", "copyLinkButton", "leaveButton", "roomQr" })
        EXPECT_TRUE(shown(*view, name)) << name;

    // The link carries the bare code without the dash shown on screen, and the space in the name
    // becomes a plus.
    const std::string link = EcoRoom::JoinLink::webBase() + "K7M4QX?ip=192.168.1.20&p=8765&n=Studio+Mac";
    // Other text goes in first, so that a match afterwards can only come from the button.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    button(*view, "copyLinkButton")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), link);

    auto* qr = child<QrCodeView>(*view, "roomQr");
    EXPECT_EQ(qr->text(), link);
    EXPECT_EQ(qr->size(), QSize(166, 166));
    if (test::zbarMissing())
        GTEST_SKIP() << "zbarimg is missing (package zbar-tools)";
    // Reads the code back from the drawn pixels, as a camera would; text() above tells only what
    // the view was given.
    EXPECT_EQ(test::decodeQr(qr->grab().toImage()), link);

    button(*view, "openBigScreenButton")->click();
    EXPECT_EQ(displayOpened, 1);
}

TEST_F(RoomPanelTest, MembersOnTheLeadingDesktop)
{
    attachEngine();
    auto view = panel();
    button(*view, "startRoomButton")->click();
    settle();
    // The leading desktop counts as a member, so a new room starts at 1.
    EXPECT_EQ(text(*view, "membersHeading"), QStringLiteral("1 in the room"));
    EXPECT_EQ(test::rowTexts(members(*view)), (std::vector<QString> { "Studio Mac, Host" }));
    EXPECT_TRUE(removable(*view).empty());
    EXPECT_FALSE(shown(*view, "bigRoomHint"));

    // A nameless member reads its id.
    phoneJoins("a001", "10.0.0.2", "", 'd');
    phoneJoins("a002", "10.0.0.3", "Bob");
    EXPECT_EQ(text(*view, "membersHeading"), QStringLiteral("3 in the room"));
    EXPECT_EQ(test::rowTexts(members(*view)), (std::vector<QString> { "Studio Mac, Host", "a001", "Bob" }));
    // The host's own row offers no "Remove".
    EXPECT_EQ(removable(*view), (std::vector<QString> { "a001", "Bob" }));

    // Row 2 is Bob: the host is row 0 and a001 is row 1.
    test::clickRowButton(members(*view), 2, RoomMembersCard::kRemoveButton);
    settle();
    EXPECT_EQ(text(*view, "membersHeading"), QStringLiteral("2 in the room"));
    EXPECT_EQ(removable(*view), (std::vector<QString> { "a001" }));

    // A screen reader finds "Remove" where the row shows it, and its press removes as a click.
    EXPECT_EQ(test::accessibleRowButtons(members(*view), 0), "");
    EXPECT_EQ(test::accessibleRowButtons(members(*view), 1), "Remove;");
    // The row is found by its text here, not by its index.
    test::pressAccessibleRowButton(members(*view), "a001", "Remove");
    settle();
    EXPECT_EQ(text(*view, "membersHeading"), QStringLiteral("1 in the room"));
    // Both phones are gone, so the host and Cy make 2. The loop adds i = 3 to 29, which is 27 more
    // and gives 29; b099 then makes 30. Ids and addresses all differ, so that no join is taken for
    // a member already there.
    phoneJoins("a003", "10.0.0.4", "Cy");

    // 29 members are no big room yet; 30 are.
    for (int i = 3; i < 30; ++i)
        phoneJoins("b" + std::string(i < 10 ? "00" : "0") + std::to_string(i), "10.0.1." + std::to_string(i), "");
    EXPECT_EQ(text(*view, "membersHeading"), QStringLiteral("29 in the room"));
    EXPECT_FALSE(shown(*view, "bigRoomHint"));
    phoneJoins("b099", "10.0.1.99", "");
    EXPECT_TRUE(shown(*view, "bigRoomHint"));
    EXPECT_EQ(text(*view, "bigRoomHint"), QStringLiteral("Big rooms work best on a strong Wi-Fi or a hotspot."));
}

TEST_F(RoomPanelTest, ADesktopThatJoinedShowsNoLinkAndNoRemoveThenLeaves)
{
    // Here a phone leads the room and this desktop is the guest.
    const EcoRoomState hosted = phoneHostsARoom();
    // A bare code asks the discovered phones.
    discoverPhone("Ann", "10.0.0.9");
    auto view = panel();
    type(*view, QString::fromStdString(hosted.code));
    button(*view, "joinButton")->click();
    // The request and the phone's answer need the clock to move; a refresh alone would still show
    // the search.
    fixture.time.advance(1s);
    refreshViews();
    ASSERT_TRUE(shown(*view, "joinedLayout"));
    EXPECT_FALSE(room().busy());
    EXPECT_EQ(text(*view, "roomCode"), RoomPanel::codeForm(hosted.code));
    EXPECT_TRUE(shown(*view, "openBigScreenButton"));
    EXPECT_TRUE(shown(*view, "leaveButton"));
    // Link and QR code belong to the desktop that leads; a guest gets the code as text only.
    EXPECT_FALSE(shown(*view, "copyLinkButton"));
    EXPECT_FALSE(shown(*view, "roomQr"));
    EXPECT_EQ(text(*view, "membersHeading"), QStringLiteral("2 in the room"));
    // There are two members, but a guest may remove neither.
    EXPECT_TRUE(removable(*view).empty());
    // The host is the first row even when it is not this desktop.
    EXPECT_TRUE(test::rowTexts(members(*view)).front().endsWith(QStringLiteral(", Host")));

    button(*view, "leaveButton")->click();
    fixture.time.advance(100ms);
    refreshViews();
    EXPECT_FALSE(room().state());
    EXPECT_TRUE(shown(*view, "startAndJoin"));
    EXPECT_FALSE(shown(*view, "joinedLayout"));
}

// The dash goes after the third character, and only when there are exactly six; five or seven come
// back unchanged. The last case has six characters in 12 bytes of UTF-8, so a count of bytes would
// leave out the dash.
TEST(RoomPanelLink, CodeForm)
{
    EXPECT_EQ(RoomPanel::codeForm("K7M4QX"), QStringLiteral("K7M-4QX"));
    EXPECT_EQ(RoomPanel::codeForm("K7M4Q"), QStringLiteral("K7M4Q"));
    EXPECT_EQ(RoomPanel::codeForm("K7M4QXY"), QStringLiteral("K7M4QXY"));
    EXPECT_EQ(RoomPanel::codeForm("äöüßéè"), QStringLiteral("äöü-ßéè")); // characters, not bytes
}


namespace {

// A class of its own, so that only the test of the card runs once per appearance and the
// RoomPanelTest cases are not doubled.
class RoomCodeCard : public RoomPanelTest, public ::testing::WithParamInterface<Appearance> {};

} // namespace

TEST_P(RoomCodeCard, CaptionStaysOverTheCodeBesideTheTallerQrCode)
{
    Theme::setAppearance(GetParam());
    attachEngine("192.168.1.20", "Studio Mac", "X7WM1V");
    auto view = panel();
    // Narrower than the 720 that panel() gives, which leaves the caption, code and QR code less
    // room side by side.
    view->resize(600, 900);
    button(*view, "startRoomButton")->click();
    settle();
    // Positions are final only once the layouts have run, so this comes before the picture and the
    // measuring.
    settleLayouts();
    screenshot(*view, GetParam() == Appearance::dark ? QStringLiteral("room-code-card-dark")
                                                     : QStringLiteral("room-code-card-light"));
    // Gives a widget's rectangle in the panel's coordinates. geometry() is relative to the direct
    // parent, so widgets in different containers could not be compared by it.
    const auto area = [&](const char* name) {
        const QWidget* widget = child<QWidget>(*view, name);
        return QRect(widget->mapTo(view.get(), QPoint(0, 0)), widget->size());
    };
    ASSERT_TRUE(shown(*view, "roomQr"));
    const QRect caption = area("roomCodeCaption");
    const QRect code = area("roomCode");
    const QRect qr = area("roomQr");
    // The caption sits on the code, 6 apart, and the column is centred on the QR code.
    EXPECT_GE(code.top() - caption.bottom() - 1, 0);
    // QRect::bottom() is top + height - 1, hence the extra 1. A caption at 10 with height 20 has
    // its bottom at 29; a code starting at 36 gives 36 - 29 - 1 = 6. The range of 0 to 8 leaves
    // some play around that.
    EXPECT_LE(code.top() - caption.bottom() - 1, 8);
    EXPECT_NEAR(area("roomCodeColumn").center().y(), qr.center().y(), 2);
    // This is the premise of the test: only beside a taller QR code is there spare height that
    // could pull caption and code apart.
    EXPECT_GT(qr.height(), area("roomCodeColumn").height());
    EXPECT_EQ(text(*view, "roomCode"), QStringLiteral("X7W-M1V"));
}

// The lambda names the runs "Light" and "Dark" in place of the indexes 0 and 1.
INSTANTIATE_TEST_SUITE_P(Appearances, RoomCodeCard, ::testing::Values(Appearance::light, Appearance::dark),
                         [](const auto& info) { return info.param == Appearance::dark ? "Dark" : "Light"; });

TEST_F(RoomPanelTest, ChangesThatShowNothingNewRepaintNothing)
{
    attachEngine();
    auto view = panel();
    button(*view, "startRoomButton")->click();
    settle();
    phoneJoins("a001", "10.0.0.2", "Ann");
    model->setLivePeers([] { return std::vector<EcoSync::PeerCaps> {}; });
    // The song enters the pool first, because the queue request below refers to it by its id
    // 000001.
    model->handleControl(ControlType::poolSong, "000001|So What", "10.0.0.2", 8765);
    engine->requestQueueOp(EcoRoom::ownerId("10.0.0.2"), "000001", 'a');
    settle();
    // A window not yet exposed would get its first paint later, and the log would count that as a
    // repaint.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    settleLayouts();
    // The key belongs to the image data, not to its look: a code made again with the same pixels
    // would have another key.
    const qint64 qr = child<QrCodeView>(*view, "roomQr")->image().cacheKey();

    // Created only after everything has settled, so that the first paints stay out of the log.
    const test::TreePaintLog paints(*view);
    // A phone reports its playback, as phones do every few seconds while the room plays.
    for (int i = 0; i < 5; ++i) {
        model->handleControl(ControlType::playbackStatus, "playing,80", "10.0.0.2", 8765);
        // Refreshed after each report, so that every one of the five has its own chance to cause a
        // repaint.
        refreshViews();
    }
    settleLayouts();
    EXPECT_THAT(paints.repainted(), testing::IsEmpty());
    EXPECT_EQ(child<QrCodeView>(*view, "roomQr")->image().cacheKey(), qr) << "the code is not made again";

    // The counter-check: a real change does reach the log, so the empty result above is not just a
    // log that sees nothing.
    phoneJoins("a002", "10.0.0.3", "Bob");
    settleLayouts();
    EXPECT_THAT(paints.repainted(), testing::Contains("membersHeading")) << "what is new shows";
}
