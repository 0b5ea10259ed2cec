// The music and party panels on a started model: what their pool, Auto DJ and announcement
// controls put on the wire, seen by simulated phones on loopback.
#include "support/model_loopback.h"
#include "support/simulated_phone.h"
#include "ui/button_face.h"
#include "ui/music_panel.h"
#include "ui/party_panel.h"
#include "ui/rounded_text_field.h"
#include "ui/segmented_picker.h"
#include "ui_test.h"
#include "wire/control_type.h"
#include "wire/phone_port.h"

#include <QAbstractButton>
#include <QTest>

#include <thread>

using namespace std::chrono_literals;
using namespace quillon;
using test::SimulatedPhone;

namespace {

class PartyControlsLoopback : public test::ModelLoopback {
protected:
    void SetUp() override
    {
        ModelLoopback::SetUp();
        fixture.discover("Ann", "127.0.0.3", 9000, { { "name", "Ann" } }); // asked at 8765 all the same
        fixture.discover("Bob", "127.0.0.4", 8765, { { "name", "Bob" } });
    }

    // The texts of that type each phone got, once both have `count` of them.
    std::vector<std::string> heardByBoth(ControlType type, size_t count)
    {
        std::vector<std::string> texts;
        for (const SimulatedPhone* phone : { &ann, &bob }) {
            EXPECT_TRUE(phone->waitForControl(type, count)) << phone->address();
            for (const auto& datagram : phone->receivedControl(type)) {
                EXPECT_EQ(datagram.port, kPhonePort);
                texts.push_back(datagram.text());
            }
        }
        return texts;
    }

    static QPushButton* button(const QWidget& panel, const char* name)
    {
        auto* found = panel.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    size_t heardByAnn(ControlType type) const
    {
        std::this_thread::sleep_for(50ms);
        return ann.receivedControl(type).size();
    }

    SimulatedPhone ann { "127.0.0.3" };
    SimulatedPhone bob { "127.0.0.4" };
};

} // namespace

TEST_F(PartyControlsLoopback, MusicPanelAsksForThePoolWhenItOpensEmptyAndOnRefresh)
{
    {
        MusicPanel panel(*model);
        panel.show();
        EXPECT_EQ(heardByBoth(ControlType::poolRefresh, 1), (std::vector<std::string> { "", "" }));
        // The second copy 0.3 s later, and no more for staying open.
        fixture.time.advance(300ms);
        EXPECT_EQ(heardByBoth(ControlType::poolRefresh, 2).size(), 4u);
        fixture.time.advance(5s);
        EXPECT_EQ(heardByAnn(ControlType::poolRefresh), 2u);

        button(panel, "refreshPoolButton")->click();
        EXPECT_EQ(heardByBoth(ControlType::poolRefresh, 3).size(), 6u);
    }

    // Opened again with a song in the pool: nothing is asked.
    ann.sendControl(ControlType::poolSong, "a1b2c3|Blue in Green", "127.0.0.2");
    ASSERT_TRUE(pumpUntil([this] { return !model->songs().empty(); }));
    MusicPanel again(*model);
    again.show();
    fixture.time.advance(1s);
    EXPECT_EQ(heardByAnn(ControlType::poolRefresh), 4u); // the refresh's two copies only
}

TEST_F(PartyControlsLoopback, AutoDjChoiceAndAnnouncementReachEveryPhone)
{
    PartyPanel panel(*model);
    panel.show();
    auto* picker = panel.findChild<SegmentedPicker*>(QStringLiteral("autoDjPicker"));
    ASSERT_NE(picker, nullptr);
    picker->segment("shuffle")->click();
    EXPECT_EQ(model->dj(), "shuffle");
    test::refreshViews();
    EXPECT_EQ(picker->value(), "shuffle");
    EXPECT_EQ(heardByBoth(ControlType::autoDj, 1), (std::vector<std::string> { "shuffle", "shuffle" }));

    // Sent as typed; the model trims it and says so; the field empties.
    auto* field = panel.findChild<RoundedTextField*>(QStringLiteral("announcementField"));
    field->setText(QStringLiteral("  Dinner is ready!  "));
    test::refreshViews();
    button(panel, "sendAnnouncementButton")->click();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(model->notice(), "Announcement sent.");
    EXPECT_EQ(heardByBoth(ControlType::announcement, 1),
              (std::vector<std::string> { "Dinner is ready!", "Dinner is ready!" }));

    // Return in a blank field reaches the model, which sends nothing; the field empties too.
    fixture.time.advance(7s); // the notice clears
    field->setText(QStringLiteral(" \t "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(model->notice());
    fixture.time.advance(1s);
    EXPECT_EQ(heardByAnn(ControlType::announcement), 2u); // the first one's two copies
}
