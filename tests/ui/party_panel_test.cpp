/*
 * Checks a shown party panel against the model behind it, in both directions: typing and clicks go
 * in through child widgets found by object name, and what the model learns must come back to those
 * widgets. A refreshViews() stands between a change and the check of a widget that follows it.
 */
#include "ui/button_face.h"
#include "ui/party_panel.h"
#include "ui/rounded_text_field.h"
#include "ui/segmented_picker.h"
#include "ui_test.h"
#include "wire/control_type.h"

using namespace quillon;

namespace {

class PartyPanelTest : public test::UiTest {
protected:
    std::unique_ptr<PartyPanel> panel()
    {
        auto view = std::make_unique<PartyPanel>(*model);
        view->show();
        return view;
    }
};

} // namespace

TEST_F(PartyPanelTest, SendIsEnabledByAnythingButSpacesAndTabs)
{
    auto view = panel();
    auto* field = child<RoundedTextField>(*view, "announcementField");
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Dinner is ready!"));
    const struct {
        const char* typed;
        bool enabled;
    } cases[] = { { "", false }, { " ", false }, { "\t \t", false }, { "a", true }, { "  Dinner  ", true } };
    for (const auto& c : cases) {
        field->setText(QString::fromUtf8(c.typed));
        // Refreshed for each case, because the button is read right after and must reflect this
        // text, not the one before.
        refreshViews();
        EXPECT_EQ(child<QPushButton>(*view, "sendAnnouncementButton")->isEnabled(), c.enabled) << '"' << c.typed << '"';
    }
}

TEST_F(PartyPanelTest, PickerFollowsTheModeAPhoneAnnounces)
{
    auto view = panel();
    auto* picker = child<SegmentedPicker>(*view, "autoDjPicker");
    EXPECT_EQ(picker->value(), "off");
    // Sent in capitals, yet the picker ends on "order": the case a phone uses does not matter.
    model->handleControl(ControlType::autoDj, "ORDER", "10.0.0.2", 8765);
    refreshViews();
    EXPECT_EQ(picker->value(), "order");
    EXPECT_EQ(picker->segment("order")->text(), QStringLiteral("In order"));
    EXPECT_EQ(picker->segment("shuffle")->text(), QStringLiteral("Shuffle"));
}

TEST_F(PartyPanelTest, StopAllWithoutPhonesStillStopsTheStreamAndSaysSo)
{
    startStreaming();
    // Ann goes after the stream has started and before the panel is built, so the click must end a
    // stream whose phone is no longer discovered.
    fixture.dnsSd.disappear("Ann");
    auto view = panel();
    child<QPushButton>(*view, "stopAllButton")->click();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_EQ(model->notice(), "Stopped all speakers.");
}
