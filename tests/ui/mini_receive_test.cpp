/*
 * Checks the compact list of phones playing here, from its hidden state without phones through to
 * its last row going away. Phones are admitted to the shared receiver, and the rows follow it
 * after a refresh; clicks on a row's buttons go the other way and change the receiver.
 */
#include "ui/button_face.h"
#include "ui/linear_progress.h"
#include "ui/mini_receive.h"
#include "ui/symbol_label.h"
#include "ui_test.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace quillon;

namespace {

class MiniReceiveTest : public test::UiTest {
protected:
    std::vector<QString> rowNames(const MiniReceive& mini)
    {
        std::vector<QString> names;
        for (QWidget* row : mini.rows())
            names.push_back(child<QLabel>(*row, "miniName")->text());
        return names;
    }
};

} // namespace

TEST_F(MiniReceiveTest, ARowPerPlayingPhoneAndNoRoomWithout)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* mini = new MiniReceive(rx(), &window);
    layout->addWidget(mini);
    window.show();
    EXPECT_FALSE(mini->isVisible());

    admit("10.0.0.2", "Ann");
    admit("10.0.0.3", "Ben");
    EXPECT_TRUE(mini->isVisible());
    EXPECT_EQ(rowNames(*mini), (std::vector<QString> { "Ann", "Ben" }));
    QWidget* ann = mini->row("10.0.0.2");
    EXPECT_EQ(child<SymbolLabel>(*ann, "miniIcon")->symbol(), "iphone.gen3");
    EXPECT_EQ(child<LinearProgress>(*ann, "miniLevel")->tint(), Theme::green());

    // Mute flips the phone's mute; recording turns the icon red.
    auto* mute = child<QPushButton>(*ann, "miniMute");
    EXPECT_EQ(symbolOf(*mute), "speaker.wave.2.fill");
    mute->click();
    rx().toggleRecording("10.0.0.2");
    refreshViews();
    // Ann was admitted first, so she is entry 0 in active().
    EXPECT_TRUE(rx().active()[0].muted);
    EXPECT_EQ(symbolOf(*mute), "speaker.slash.fill");
    EXPECT_EQ(child<SymbolLabel>(*ann, "miniIcon")->symbol(), "record.circle.fill");
    EXPECT_EQ(child<SymbolLabel>(*ann, "miniIcon")->color(), Theme::red());
    mute->click();
    EXPECT_FALSE(rx().active()[0].muted);

    // Stop takes the phone off; its row goes, the other keeps its widget.
    QWidget* ben = mini->row("10.0.0.3");
    // Ann's row goes at the refresh below, so ann and the buttons found in it must not be used
    // after this.
    child<QPushButton>(*ann, "miniStop")->click();
    refreshViews();
    EXPECT_EQ(rowNames(*mini), (std::vector<QString> { "Ben" }));
    // Compares pointers: a list rebuilt from scratch would show the same name but could lose the
    // row's widget, and with it a press or focus in progress.
    EXPECT_EQ(mini->row("10.0.0.3"), ben);
    rx().stopPhone("10.0.0.3", true);
    refreshViews();
    EXPECT_FALSE(mini->isVisible());
}
