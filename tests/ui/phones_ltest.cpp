// The phones page's cards on a started model: what their controls put on the wire, seen by
// simulated phones on loopback.
#include "support/model_loopback.h"
#include "support/simulated_phone.h"
#include "ui/button_face.h"
#include "ui/device_card.h"
#include "ui/device_card_list.h"
#include "ui/phone_card.h"
#include "ui/speakers_panel.h"
#include "ui/themed_slider.h"
#include "ui/tv_remote_card.h"
#include "ui_test.h"
#include "wire/control_type.h"
#include "wire/phone_port.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <thread>

using namespace std::chrono_literals;
using namespace quillon;
using test::SimulatedPhone;

namespace {

// One TV and two phones, each at its own loopback address, with a speakers panel on the model that
// discovered them. The simulated phones are members, so they exist before SetUp() runs and before
// the panel can send anything. The panel is declared last and is therefore destroyed before the
// workspace it was built with.
class PhonesLoopback : public test::ModelLoopback {
protected:
    void SetUp() override
    {
        // The base goes first because everything below works on its fixture and model.
        ModelLoopback::SetUp();
        fixture.discover("Lounge", "127.0.0.3", 8765, { { "name", "Lounge" }, { "platform", "tv" } });
        fixture.discover("Ann", "127.0.0.4", 8765, { { "name", "Ann" } });
        fixture.discover("Bob", "127.0.0.5", 8765, { { "name", "Bob" } });
        panel = std::make_unique<SpeakersPanel>(*model, workspace);
        panel->resize(712, 1200);
        panel->show();
        // Refreshed here so that the tests can look up cards by label straight away.
        test::refreshViews();
    }

    static std::vector<std::string> texts(const std::vector<SimulatedPhone::Received>& datagrams)
    {
        std::vector<std::string> texts;
        for (const auto& datagram : datagrams)
            texts.push_back(datagram.text());
        return texts;
    }

    // No control datagram of these types reached the phone.
    static bool heardNone(const SimulatedPhone& phone, std::initializer_list<ControlType> types)
    {
        // A single datagram of one listed type makes this false. It looks only at what has arrived
        // by now, so callers first sleep for 50 ms to let a stray one come in.
        return std::none_of(types.begin(), types.end(),
                            [&](ControlType type) { return !phone.receivedControl(type).empty(); });
    }

    SimulatedPhone tv { "127.0.0.3" };
    SimulatedPhone ann { "127.0.0.4" };
    SimulatedPhone bob { "127.0.0.5" };
    test::FakeWorkspace workspace;
    std::unique_ptr<SpeakersPanel> panel;
};

} // namespace

TEST_F(PhonesLoopback, TVCardCommandsReachThatTVTwiceWithBarsForColons)
{
    DeviceCard* card = panel->tvCards()->card("Lounge");
    ASSERT_NE(card, nullptr);
    for (QAction* item : static_cast<TVRemoteCard*>(card)->screenMenu()->actions())
        item->trigger();
    card->findChild<QPushButton*>(QStringLiteral("partyButton"))->click();
    card->findChild<QPushButton*>(QStringLiteral("tvStopButton"))->click();
    auto* mute = card->findChild<QPushButton*>(QStringLiteral("tvMuteButton"));
    mute->click();
    // The same button again, with no refresh in between: the first click sends "mute" and this one
    // "unmute".
    mute->click();

    // The first four come from the screen menu in the order of its actions, then the party and
    // stop buttons, then the two clicks on mute.
    const std::vector<std::string> sent { "display|now", "display|queue", "display|karaoke", "room|show",
                                          "party|on",    "stopall",       "mute",            "unmute" };
    const ControlType type = ControlType::tvCommand;
    ASSERT_TRUE(tv.waitForControl(type, sent.size()));
    // The order is compared here, before the time is moved on, while only the first copies have
    // been sent.
    EXPECT_EQ(texts(tv.receivedControl(type)), sent);
    for (const auto& datagram : tv.receivedControl(type))
        EXPECT_EQ(datagram.port, kPhonePort);

    // The second copies, 0.3 s later.
    fixture.time.advance(300ms);
    ASSERT_TRUE(tv.waitForControl(type, 2 * sent.size()));
    auto copies = texts(tv.receivedControl(type));
    auto expected = sent;
    expected.insert(expected.end(), sent.begin(), sent.end());
    // Both sides are sorted because the arrival order of the second copies is not part of the
    // check: each of the eight texts must be there exactly twice, 16 in all.
    std::sort(copies.begin(), copies.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(copies, expected);

    // The TV's transport and volume go to it alone, too.
    card->findChild<QPushButton*>(QStringLiteral("playPauseButton"))->click();
    // Slider positions are hundredths, so 3370 is 33.70 and goes out as "33". The play button
    // sends "pause" because this TV has not said whether it plays.
    card->findChild<ThemedSlider*>(QStringLiteral("volumeSlider"))->setValue(3370);
    ASSERT_TRUE(tv.waitForControl(ControlType::transport, 1));
    ASSERT_TRUE(tv.waitForControl(ControlType::setVolume, 1));
    EXPECT_EQ(texts(tv.receivedControl(ControlType::transport)), (std::vector<std::string> { "pause" }));
    EXPECT_EQ(texts(tv.receivedControl(ControlType::setVolume)), (std::vector<std::string> { "33" }));

    // Waiting for a count cannot show that nothing more follows. After this pause the TV must
    // still have 16 commands and the two phones none.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(tv.receivedControl(type).size(), 2 * sent.size());
    for (const SimulatedPhone* phone : { &ann, &bob })
        EXPECT_TRUE(heardNone(*phone, { ControlType::tvCommand, ControlType::transport, ControlType::setVolume }))
            << phone->address();
}

TEST_F(PhonesLoopback, PhoneCardTransportGoesToThatPhoneAlone)
{
    DeviceCard* card = panel->phoneCards()->card("Ann");
    ASSERT_NE(card, nullptr);
    card->findChild<QPushButton*>(QStringLiteral("previousButton"))->click();
    card->findChild<QPushButton*>(QStringLiteral("nextButton"))->click();
    const ControlType type = ControlType::transport;
    ASSERT_TRUE(ann.waitForControl(type, 2));
    EXPECT_EQ(texts(ann.receivedControl(type)), (std::vector<std::string> { "prev", "next" }));
    // Ann's messages are in by now; the pause gives a copy sent wrongly to Bob or the TV time to
    // show up.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(heardNone(bob, { ControlType::transport }));
    EXPECT_TRUE(heardNone(tv, { ControlType::transport }));
}

TEST_F(PhonesLoopback, VolumeDragSendsOneMessageForEveryValueItPasses)
{
    DeviceCard* card = panel->phoneCards()->card("Ann");
    ASSERT_NE(card, nullptr);
    auto* slider = card->findChild<ThemedSlider*>(QStringLiteral("volumeSlider"));
    // Attached before the press, so the value set by the press is counted along with those of the
    // moves.
    QSignalSpy values(slider, &ThemedSlider::moved);
    const int middle = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(2, middle));
    // One pixel at a time, 58 moves in all, so that neighbouring positions lie less than a whole
    // volume step apart in places.
    for (int x = 3; x <= 60; ++x)
        QTest::mouseMove(slider, QPoint(x, middle));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(60, middle));
    // Guards the comparisons below, which would prove little if the drag had produced only a few
    // values.
    ASSERT_GT(values.count(), 20);

    const ControlType type = ControlType::setVolume;
    ASSERT_TRUE(ann.waitForControl(type, static_cast<size_t>(values.count())));
    // Catches surplus messages: the exact count is compared only after late ones have had time to
    // arrive.
    std::this_thread::sleep_for(50ms);
    const auto sent = texts(ann.receivedControl(type));
    ASSERT_EQ(sent.size(), static_cast<size_t>(values.count()));
    // The n-th message must carry the n-th value the slider signalled, with its fraction cut off,
    // so both number and order are checked.
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], std::to_string(static_cast<int>(values[static_cast<qsizetype>(i)][0].toDouble()))) << i;
    // Positions a pixel apart can share a whole number: each still sends.
    EXPECT_NE(std::adjacent_find(sent.begin(), sent.end()), sent.end());
    // The record must end on the last volume sent, not on one passed during the drag.
    EXPECT_EQ(model->phones().at("127.0.0.4").volume, std::stoll(sent.back()));
}
