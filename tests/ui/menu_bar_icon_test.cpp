#include "ui/menu_bar_icon.h"
#include "ui_test.h"

#include <QImage>
#include <QSignalSpy>

using namespace quillon;

namespace {

class MenuBarIconTest : public test::UiTest {};

} // namespace

TEST_F(MenuBarIconTest, SymbolFollowsPlayingHereThenStreaming)
{
    MenuBarIcon icon(*model, rx());
    QSignalSpy changes(&icon, &MenuBarIcon::changed);
    EXPECT_EQ(icon.name(), "waveform.circle");

    // Receive muted with nobody playing here changes nothing.
    rx().setReceiveMuted(true);
    refreshViews(&icon);
    EXPECT_EQ(icon.name(), "waveform.circle");
    EXPECT_EQ(changes.count(), 0);

    startStreaming();
    refreshViews(&icon);
    EXPECT_EQ(icon.name(), "waveform.circle.fill");
    model->setTalking(true);
    refreshViews(&icon);
    EXPECT_EQ(icon.name(), "mic.fill");
    model->setTalking(false);
    refreshViews(&icon);
    EXPECT_EQ(icon.name(), "waveform.circle.fill");

    // A phone playing here wins over streaming.
    admit("10.0.0.9", "Bob");
    refreshViews(&icon);
    EXPECT_EQ(icon.name(), "speaker.slash.fill");
    rx().setReceiveMuted(false);
    refreshViews(&icon);
    EXPECT_EQ(icon.name(), "speaker.wave.3.fill");
    EXPECT_EQ(changes.count(), 5);
}

// The colour of the glyph's most opaque pixels.
QColor inkOf(const QImage& image)
{
    QColor ink;
    int alpha = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor pixel = image.pixelColor(x, y); pixel.alpha() > alpha) {
                alpha = pixel.alpha();
                ink = pixel;
            }
    return ink;
}

TEST(MenuBarIconLook, ATrayIconFollowsThePanel)
{
    for (const char* symbol : { "waveform.circle", "waveform.circle.fill", "mic.fill", "speaker.wave.3.fill", "speaker.slash.fill" }) {
        SCOPED_TRACE(symbol);
        // By name for StatusNotifier hosts, which colour the theme's symbolic icon themselves...
        const QIcon onDark = MenuBarIcon::icon(symbol, QColor(240, 240, 240));
        EXPECT_TRUE(onDark.name().endsWith(QStringLiteral("-symbolic"))) << onDark.name().toStdString();
        EXPECT_TRUE(onDark.isMask());
        // ...and for trays that take pixels, drawn in the text colour the panel gave.
        const QImage pixels = onDark.pixmap(QSize(22, 22)).toImage();
        EXPECT_EQ(inkOf(pixels).rgb(), QColor(240, 240, 240).rgb());
        EXPECT_EQ(inkOf(MenuBarIcon::icon(symbol, QColor(20, 20, 20)).pixmap(QSize(22, 22)).toImage()).rgb(),
                  QColor(20, 20, 20).rgb());
    }
    // A tray that says nothing gets a grey that neither a light nor a dark panel swallows.
    const QColor neutral = inkOf(MenuBarIcon::icon("mic.fill", std::nullopt).pixmap(QSize(22, 22)).toImage());
    EXPECT_GT(neutral.lightness(), 80);
    EXPECT_LT(neutral.lightness(), 180);
    EXPECT_NE(MenuBarIcon::themeName("mic.fill"), MenuBarIcon::themeName("speaker.wave.3.fill"));
}
