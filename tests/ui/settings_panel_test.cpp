/*
 * Tests the settings page against a model and a workspace with fakes behind them. Switches are
 * clicked and the model is read back; faults are injected through the fixture and the rows are
 * read back. A change reaches the page in steps: queued work runs, the views refresh, and the
 * layout then places the cards, so the helpers and tests run those steps before they look. Some
 * tests build further panels after changing the fixture, to see what a panel makes of the
 * conditions it starts with.
 */
#include "ui/button_face.h"
#include "ui/links.h"
#include "ui/settings_panel.h"
#include "ui/switch_row.h"
#include "ui/symbol_label.h"
#include "ui_test.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <functional>

using namespace quillon;

namespace {

class SettingsPanelTest : public test::UiTest {
protected:
    // The base prepares the fixture first, because the panel is built on its model and workspace.
    // The fixed size gives the layout room for all cards.
    void SetUp() override
    {
        UiTest::SetUp();
        panel = std::make_unique<SettingsPanel>(*model, workspace);
        panel->resize(700, 1100);
        panel->show();
        refreshViews();
    }

    // The cards shown, top to bottom.
    std::vector<QString> cards() const
    {
        // Sorted by vertical position, so the result reflects what the user sees and not the order
        // of creation. y() counts from the parent widget, so the comparison relies on the cards
        // sharing one parent. A hidden card is skipped, as its position would be stale.
        std::vector<std::pair<int, QString>> shown;
        for (const char* name : { "generalCard", "shortcutsCard", "audioCard", "permissionsCard", "aboutCard" }) {
            auto* card = panel->findChild<QWidget*>(QString::fromLatin1(name));
            if (card && card->isVisible())
                shown.emplace_back(card->y(), card->objectName());
        }
        std::sort(shown.begin(), shown.end());
        std::vector<QString> names;
        for (const auto& [y, name] : shown)
            names.push_back(name);
        return names;
    }

    // Clicks the inner switch as a user would instead of setting a value, then refreshes the
    // views. The extra round of events matters when a card has appeared or gone, because cards()
    // reads positions.
    void flip(const char* row)
    {
        child<SwitchRow>(*panel, row)->findChild<QAbstractButton*>(QStringLiteral("switch"))->click();
        refreshViews();
        QCoreApplication::processEvents(); // the layout places the cards
    }

    // Declared in the derived class, so it is destroyed before the members of the base that it
    // refers to.
    std::unique_ptr<SettingsPanel> panel;
};

} // namespace

// Version and build number fall back separately: with only "3.0" given, the build still becomes 1
// and the result is "3.0 (1)".
TEST(SettingsVersion, FallsBackPerPart)
{
    EXPECT_EQ(SettingsPanel::versionText(QString(), QString()), QStringLiteral("1.0 (1)"));
    EXPECT_EQ(SettingsPanel::versionText(QStringLiteral("2.4"), QStringLiteral("31")), QStringLiteral("2.4 (31)"));
    EXPECT_EQ(SettingsPanel::versionText(QStringLiteral("3.0"), QString()), QStringLiteral("3.0 (1)"));
}

TEST_F(SettingsPanelTest, ASessionWithoutGlobalHotKeysSaysSoAboveTheShortcuts)
{
    EXPECT_EQ(child<QLabel>(*panel, "holdHint")->text(), QStringLiteral("Hold Control+Alt+Super and press"));
    fixture.hotKeys.isAvailable = false;
    // A second panel is built after the change, so this checks what a panel says when it starts in
    // such a session.
    const SettingsPanel without(*model, workspace);
    EXPECT_EQ(child<QLabel>(without, "holdHint")->text(),
              QStringLiteral("Global shortcuts are not available in this session."));
}

TEST_F(SettingsPanelTest, SwitchesWriteTheModelAndShortcutsComeAndGoSecond)
{
    // The first layout has to run before positions are compared; until then the cards have no
    // reliable order.
    QCoreApplication::processEvents();
    EXPECT_EQ(cards(), (std::vector<QString> { "generalCard", "shortcutsCard", "audioCard", "permissionsCard", "aboutCard" }));

    flip("hotkeysSwitch");
    EXPECT_FALSE(model->hotkeysEnabled());
    EXPECT_EQ(cards(), (std::vector<QString> { "generalCard", "audioCard", "permissionsCard", "aboutCard" }));
    flip("hotkeysSwitch");
    EXPECT_TRUE(model->hotkeysEnabled());
    // The card has to return to its old place; being visible again at the end of the page would
    // not do.
    EXPECT_EQ(cards()[1], QStringLiteral("shortcutsCard"));

    flip("micSwitch");
    EXPECT_FALSE(model->micEnabled());
    EXPECT_FALSE(child<SwitchRow>(*panel, "micSwitch")->isOn());

    flip("loginSwitch");
    EXPECT_TRUE(model->launchAtLogin());
    EXPECT_TRUE(child<SwitchRow>(*panel, "loginSwitch")->isOn());
}

TEST_F(SettingsPanelTest, RefusedLoginItemLeavesTheSwitchOffWithTheNotice)
{
    // A file where the autostart folder should be: the entry cannot be written.
    std::ofstream(fixture.home.path() / "autostart") << "in the way";
    flip("loginSwitch");
    // The click asked for on, so an off switch shows that it follows what the model achieved and
    // not what was pressed.
    EXPECT_FALSE(child<SwitchRow>(*panel, "loginSwitch")->isOn());
    EXPECT_EQ(model->notice(), "Could not change the login setting.");
}

TEST_F(SettingsPanelTest, ShortcutGridHasTwoKeysARowAndEqualChips)
{
    EXPECT_EQ(child<QLabel>(*panel, "holdHint")->text(), QStringLiteral("Hold Control+Alt+Super and press"));
    // The cast is unchecked, so the widget has to keep a grid layout; another kind of layout would
    // make the calls below undefined.
    auto* grid = static_cast<QGridLayout*>(child<QWidget>(*panel, "shortcutGrid")->layout());
    // Nine keys in two columns fill five rows and leave the last cell free. The null entry stands
    // for that cell, where the grid must hold no item at all.
    const char* rows[5][2] = { { "P", "→ ←" }, { "↑ ↓", "M" }, { "T (hold)", "S" }, { "A", "R" }, { "K", nullptr } };
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 2; ++c) {
            QLayoutItem* item = grid->itemAtPosition(r, c);
            if (rows[r][c] == nullptr) {
                EXPECT_EQ(item, nullptr);
                continue;
            }
            ASSERT_NE(item, nullptr) << r << "," << c;
            auto* chip = item->widget()->findChild<QPushButton*>();
            EXPECT_EQ(chip->text(), QString::fromUtf8(rows[r][c]));
            // Equal widths keep the descriptions aligned, although the texts run from one letter
            // to "T (hold)".
            EXPECT_EQ(chip->width(), KeyFace::kWidth);
        }
    }
    // The label beside the last key, K, in row 4 and column 0.
    auto* last = grid->itemAtPosition(4, 0)->widget()->findChild<QLabel*>();
    EXPECT_EQ(last->text(), QStringLiteral("Mute / unmute the Apple TV"));
}

// The height of what is drawn on the chip, its fill left out.
static int inkHeight(QPushButton& chip)
{
    const QImage image = chip.grab().toImage();
    // The fill is sampled near the left edge at half height, where no text is expected. Everything
    // opaque that differs from it counts as ink.
    const QRgb fill = image.pixel(4, image.height() / 2);
    // The bounds start crossed, so the first ink pixel sets both. Ink from row 9 to row 20 gives
    // 12, while a blank chip 30 high gives -1 - 30 + 1 = -30, which no caller can take for a real
    // height.
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 8; x < image.width() - 8; ++x)
            if (qAlpha(image.pixel(x, y)) == 255 && image.pixel(x, y) != fill) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom - top + 1;
}

TEST_F(SettingsPanelTest, ArrowKeysAreAsTallAsTheLettersOfTheOtherKeys)
{
    const auto chips = panel->findChildren<QPushButton*>();
    const auto chip = [&](const char* text) {
        const auto found = std::find_if(chips.begin(), chips.end(),
                                        [&](QPushButton* c) { return c->text() == QString::fromUtf8(text); });
        EXPECT_NE(found, chips.end()) << text;
        return *found;
    };
    const int letter = inkHeight(*chip("M"));
    // Guards the comparison below: if the letter had not been drawn, its height would be negative
    // and arrows of any size would pass.
    ASSERT_GT(letter, 4);
    for (const char* arrows : { "→ ←", "↑ ↓" }) {
        EXPECT_GE(inkHeight(*chip(arrows)), letter) << arrows;
        // The arrows keep their text as the accessible name, so a screen reader still has
        // something to say however they are drawn.
        EXPECT_EQ(chip(arrows)->accessibleName(), QString::fromUtf8(arrows));
    }
}

TEST_F(SettingsPanelTest, PermissionRowsWarnOnlyForCaptureAndOpenTheirPanes)
{
    const auto symbolOf = [&](const char* row) {
        return child<QWidget>(*panel, row)->findChild<SymbolLabel*>(QStringLiteral("permissionStatus"));
    };
    for (const char* row : { "capturePermission", "microphonePermission", "networkPermission" })
        EXPECT_EQ(symbolOf(row)->symbol(), "checkmark.circle.fill") << row;

    // Provokes a refused capture: a ticked phone gives streaming a target, the fake sound source
    // reports an error, and the queued work carries it to the model. Only the capture row may warn
    // afterwards.
    discoverPhone("Ann", "10.0.0.2");
    tick("Ann");
    fixture.systemAudio.startError = "not allowed";
    model->toggleStreaming();
    fixture.time.runReady();
    refreshViews();
    EXPECT_EQ(symbolOf("capturePermission")->symbol(), "exclamationmark.circle.fill");
    EXPECT_EQ(symbolOf("capturePermission")->color(), Theme::amber());
    EXPECT_EQ(symbolOf("microphonePermission")->symbol(), "checkmark.circle.fill");
    EXPECT_EQ(symbolOf("networkPermission")->symbol(), "checkmark.circle.fill");

    // Clicked in this order, the rows give sound, sound and firewall below: capture and microphone
    // share one pane.
    for (const char* row : { "capturePermission", "microphonePermission", "networkPermission" })
        child<QWidget>(*panel, row)->findChild<QAbstractButton*>(QStringLiteral("openButton"))->click();
    child<QAbstractButton>(*panel, "privacyLink")->click();
    child<QAbstractButton>(*panel, "supportLink")->click();
    EXPECT_EQ(workspace.openedSettings,
              (std::vector<SettingsPane> { SettingsPane::sound, SettingsPane::sound, SettingsPane::firewall }));
    EXPECT_EQ(workspace.opened, (std::vector<std::string> { Links::privacyPolicy().toString().toStdString(),
                                                            Links::support().toString().toStdString() }));
}

TEST_F(SettingsPanelTest, PermissionRowsSayWhatThisDesktopNeedsAndOfferOnlyInstalledSettings)
{
    const auto detailOf = [](const QWidget& settings, const char* row) {
        return child<QWidget>(settings, row)->findChild<QLabel*>(QStringLiteral("permissionDetail"))->text();
    };
    EXPECT_EQ(detailOf(*panel, "capturePermission"),
              QStringLiteral("Recorded from the sound server (PulseAudio or PipeWire), which must be running."));
    EXPECT_EQ(detailOf(*panel, "networkPermission"),
              QStringLiteral("Finds phones by mDNS and talks to them over UDP: let UDP port 8765 and mDNS (UDP 5353) "
                             "through the firewall."));

    // A desktop with a sound mixer and no firewall tool: no button that would open nothing.
    workspace.installed = { SettingsPane::sound };
    const SettingsPanel soundOnly(*model, workspace);
    workspace.installed.clear();
    const SettingsPanel bare(*model, workspace);
    const auto hasButton = [](const QWidget& settings, const char* row) {
        return child<QWidget>(settings, row)->findChild<QAbstractButton*>(QStringLiteral("openButton")) != nullptr;
    };
    struct Case {
        // Held by reference, because widgets cannot be copied; the panels outlive the table.
        const QWidget& settings;
        const char* row;
        bool button;
    };
    const Case cases[] = {
        { soundOnly, "capturePermission", true }, { soundOnly, "microphonePermission", true },
        { soundOnly, "networkPermission", false }, { bare, "capturePermission", false },
        { bare, "microphonePermission", false },   { bare, "networkPermission", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasButton(c.settings, c.row), c.button) << c.row;
    // A missing button must not cost the user the explanation, which is the same with and without
    // a firewall tool.
    EXPECT_EQ(detailOf(bare, "networkPermission"), detailOf(*panel, "networkPermission"));
}

TEST_F(SettingsPanelTest, RowsOfAServiceSayWhatIsMissingUntilItIsBack)
{
    rx().start(0); // watches the sound server
    const struct {
        const char* row;
        // Each case brings its own way to stop and restart its service, so a single loop can check
        // both rows.
        std::function<void(bool)> setRunning;
        const char* missing;
    } cases[] = {
        { "networkPermission", [this](bool on) { fixture.dnsSd.setReachable(on); },
          "Phone discovery is off: the Avahi daemon is not running. Start it with: sudo systemctl start avahi-daemon" },
        { "capturePermission", [this](bool on) { fixture.audioDevices.setServerReachable(on); },
          "The sound server (PipeWire or PulseAudio) is not running: phones can't be heard and the desktop's sound "
          "can't be captured. Start it with: systemctl --user start pipewire pipewire-pulse (or: pulseaudio --start)" },
    };
    for (const auto& c : cases) {
        auto* row = child<QWidget>(*panel, c.row);
        auto* status = row->findChild<SymbolLabel*>(QStringLiteral("permissionStatus"));
        auto* detail = row->findChild<QLabel*>(QStringLiteral("permissionDetail"));
        // Remembered while all is well, so the end of the loop can demand exactly this text again
        // once the service is back.
        const QString fine = detail->text();

        c.setRunning(false);
        // The news of a service may arrive as queued work, so that runs first and the views are
        // refreshed after it; the row is read only then.
        fixture.time.runReady();
        refreshViews();
        EXPECT_EQ(status->symbol(), "exclamationmark.circle.fill") << c.row;
        EXPECT_EQ(status->color(), Theme::amber()) << c.row;
        EXPECT_EQ(detail->text(), QString::fromUtf8(c.missing));

        c.setRunning(true);
        fixture.time.runReady();
        refreshViews();
        EXPECT_EQ(status->symbol(), "checkmark.circle.fill") << c.row;
        EXPECT_EQ(detail->text(), fine);
    }
}

TEST_F(SettingsPanelTest, AboutShowsTheBuildsVersionAndQuitEndsTheEventLoop)
{
    EXPECT_EQ(child<QLabel>(*panel, "versionText")->text(), SettingsPanel::versionText());
    auto* quit = child<QAbstractButton>(*panel, "quitButton");
    // The click is queued because quitting has no effect before an event loop runs. With a delay
    // of 0 it fires as soon as exec() below has started.
    QTimer::singleShot(0, quit, [quit] { quit->click(); });
    // A safety net that fails the test rather than hanging it; it goes with the test.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(5000);
    // The exit code tells the two endings apart: the quit button gives 0, while the limit gives 1
    // after 5000 milliseconds.
    EXPECT_EQ(QApplication::exec(), 0);
}
