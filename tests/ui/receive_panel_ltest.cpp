// The Receive page with a phone on loopback: it asks, is allowed from its card, plays, talks and
// stops, and the page follows each step.
#include "support/model_loopback.h"
#include "support/opus_tone.h"
#include "support/simulated_phone.h"
#include "ui/active_row.h"
#include "ui/button_face.h"
#include "ui/model_watch.h"
#include "ui/receive_header.h"
#include "ui/receive_panel.h"
#include "wire/control_type.h"

#include <QApplication>
#include <QLabel>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::SimulatedPhone;

namespace {

class ReceivePanelLoopback : public test::ModelLoopback {
protected:
    // Runs the main queue and the page's refreshes until `done` holds.
    template <typename Done>
    bool pumpPageUntil(ReceivePanel& panel, Done done)
    {
        return pumpUntil([&] {
            for (ModelWatch* watch : panel.findChildren<ModelWatch*>())
                watch->flush();
            return done();
        });
    }

    // Every output renders what arrived, as its audio thread would.
    void playOutputs()
    {
        fixture.time.runReady();
        for (const auto& output : fixture.outputs.outputs())
            for (int i = 0; i < 10; ++i)
                output->pull(AudioFormat::kFrame);
    }

    static QString text(const QWidget& parent, const char* name)
    {
        return parent.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
};

} // namespace

TEST_F(ReceivePanelLoopback, APhoneAsksPlaysTalksAndStops)
{
    ReceivePanel panel(*model, model->rx());
    panel.resize(712, 1600);
    panel.show();
    SimulatedPhone phone("127.0.0.3");

    phone.sendControl(ControlType::playRequest, "Ann\x01voice", kDesktop);
    QPushButton* allow = nullptr;
    ASSERT_TRUE(pumpPageUntil(panel, [&] {
        allow = panel.findChild<QPushButton*>(QStringLiteral("allowButton"));
        return allow != nullptr;
    }));
    allow->click();
    ASSERT_TRUE(phone.waitForControl(ControlType::accept, 1));
    ASSERT_TRUE(pumpPageUntil(panel, [&] { return panel.row("127.0.0.3") != nullptr; }));
    ActiveRow& row = *panel.row("127.0.0.3");
    EXPECT_EQ(text(row, "phoneName"), QStringLiteral("Ann"));
    EXPECT_EQ(text(row, "stateText"), QStringLiteral("Connected"));

    // Its voice arrives: the row and the header say that it talks.
    test::OpusTone tone;
    for (int i = 0; i < 20; ++i)
        phone.sendRaw(tone.nextPacket(), kDesktop);
    ASSERT_TRUE(pumpPageUntil(panel, [&] {
        playOutputs();
        fixture.time.advance(100ms); // the model's tick
        return text(row, "stateText") == QStringLiteral("Talking");
    }));
    const auto& header = *panel.findChild<ReceiveHeader*>();
    EXPECT_EQ(text(header, "headerDetail"), QStringLiteral("Ann is talking"));

    // It stops on its own: the row goes and the guide comes back.
    phone.sendControl(ControlType::stopPlaying, "", kDesktop);
    ASSERT_TRUE(pumpPageUntil(panel, [&] { return panel.rows().empty(); }));
    EXPECT_TRUE(panel.findChild<QWidget*>(QStringLiteral("phoneGuide"))->isVisible());
    EXPECT_EQ(model->notice(), "Ann stopped sending.");
    EXPECT_FALSE(header.receiving());
}
