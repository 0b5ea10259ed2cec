/*
 * Checks the look shared by the views: colours that follow the light or dark appearance, labels
 * that recolour with it, icon glyphs, fixed links, section titles and the backdrop's glow. The
 * appearance is global to the process, so tests that switch it use the ThemeTest fixture, which
 * puts it back. The others read their subjects without switching it.
 */
#include "ui/aurora_backdrop.h"
#include "ui/links.h"
#include "ui/section_title.h"
#include "ui/symbols.h"
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QRawFont>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// Restores the light appearance, the process default, after each test.
class ThemeTest : public ::testing::Test {
protected:
    void TearDown() override { Theme::setAppearance(Appearance::light); }
};

// Goes through fromRgbF as floats so that expected colours are rounded as QColor rounds them, and
// can be compared exactly.
QColor rgb(double red, double green, double blue)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}

} // namespace

TEST_F(ThemeTest, DynamicEntriesFollowTheAppearanceAndPlainOnesDoNot)
{
    Theme::setAppearance(Appearance::light);
    EXPECT_EQ(Theme::accent(), rgb(0, 0.52, 0.72));
    EXPECT_EQ(Theme::green(), rgb(0.05, 0.62, 0.28));
    EXPECT_EQ(Theme::windowBackground(), rgb(0.94, 0.96, 1.0));
    // Alpha is compared with a tolerance because QColor stores it as an integer; 0.003 is a little
    // less than one step of 1/255.
    EXPECT_NEAR(Theme::cardFill().alphaF(), 0.78, 0.003);
    EXPECT_EQ(Theme::cyan(), rgb(0.3, 0.85, 0.95));
    // Kept from the light appearance to show below that amber is the same in the dark one.
    const QColor lightAmber = Theme::amber();

    // Attached after the first setAppearance, so the count covers only the switch to dark and its
    // repetition.
    QSignalSpy changes(&Theme::instance(), &Theme::appearanceChanged);
    Theme::setAppearance(Appearance::dark);
    Theme::setAppearance(Appearance::dark); // no change, no signal
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(Theme::accent(), rgb(0.3, 0.85, 0.95));
    EXPECT_EQ(Theme::accent(), Theme::cyan());
    EXPECT_EQ(Theme::green(), rgb(0.2, 0.84, 0.45));
    EXPECT_EQ(Theme::windowBackground(), rgb(0.03, 0.04, 0.09));
    EXPECT_NEAR(Theme::cardFill().alphaF(), 0.06, 0.003);
    EXPECT_EQ(Theme::cyan(), rgb(0.3, 0.85, 0.95));
    EXPECT_EQ(Theme::amber(), lightAmber);
}

TEST_F(ThemeTest, LabelsRecolourWhenTheAppearanceChanges)
{
    ThemedLabel label(FontRole::callout, QFont::Normal, ThemedLabel::Tone::secondary);
    // Takes the function, not a colour, so the label can ask again after a switch. A colour passed
    // here would stay at its light value.
    ThemedLabel accent(FontRole::callout, QFont::Normal, &Theme::accent);
    Theme::setAppearance(Appearance::dark);
    // The expected colour is itself read after the switch, so this fails if the label keeps the
    // colour it was built with.
    EXPECT_EQ(label.palette().color(QPalette::WindowText), Theme::secondaryText());
    EXPECT_EQ(accent.palette().color(QPalette::WindowText), rgb(0.3, 0.85, 0.95));
    Theme::setAppearance(Appearance::light);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), Theme::secondaryText());
    EXPECT_EQ(accent.palette().color(QPalette::WindowText), rgb(0, 0.52, 0.72));
}

TEST(Symbols, EveryNameHasAGlyphInTheIconFont)
{
    const QRawFont font = QRawFont::fromFont(Symbols::font(24));
    ASSERT_TRUE(font.isValid());
    // Qt silently substitutes another font when the wanted one is missing. The family check makes
    // sure that the glyph lookups below ask the icon font.
    EXPECT_EQ(font.familyName(), QStringLiteral("Material Icons"));
    for (std::string_view name : Symbols::names()) {
        const auto point = Symbols::codepoint(name);
        // Stops at a name without a codepoint, as the next line dereferences it.
        ASSERT_TRUE(point) << name;
        EXPECT_TRUE(font.supportsCharacter(static_cast<uint>(*point))) << name;
    }
    // An unknown name gives an empty result from both lookups instead of a substitute glyph.
    EXPECT_EQ(Symbols::codepoint("no.such.symbol"), std::nullopt);
    EXPECT_TRUE(Symbols::glyph("no.such.symbol").isEmpty());
}

TEST(Links, FixedAddresses)
{
    EXPECT_TRUE(Links::privacyPolicy().isValid());
    EXPECT_TRUE(Links::privacyPolicy().scheme().startsWith(QStringLiteral("http")));
    EXPECT_EQ(Links::support().scheme(), QStringLiteral("mailto"));
    EXPECT_FALSE(Links::support().path().isEmpty());
}

TEST(SectionTitle, DetailLineOnlyWhenGiven)
{
    SectionTitle bare(QStringLiteral("Party"), std::nullopt);
    SectionTitle full(QStringLiteral("Party"), QStringLiteral("Auto DJ, announcements and one-tap stop."));
    EXPECT_EQ(bare.detail(), std::nullopt);
    // The detail label is not created at all, rather than created and left empty.
    EXPECT_EQ(bare.findChild<QLabel*>(QStringLiteral("sectionTitleDetail")), nullptr);
    EXPECT_EQ(full.detail(), QStringLiteral("Auto DJ, announcements and one-tap stop."));
    // No empty line under a bare title.
    const auto* title = bare.findChild<QLabel*>(QStringLiteral("sectionTitleText"));
    // Equal heights mean that the bare title reserves no spacing or margin for the absent line.
    EXPECT_EQ(bare.sizeHint().height(), title->sizeHint().height());
    EXPECT_GT(full.sizeHint().height(), bare.sizeHint().height());
}

TEST(AuroraBackdrop, GlowsAreSoftDiscsOfTheirOpacity)
{
    QColor blue = Theme::blue();
    blue.setAlphaF(0.22f);
    const QImage glow = AuroraBackdrop::glow(420, 90, blue);
    const QColor centre = glow.pixelColor(glow.width() / 2, glow.height() / 2);
    // 0.22 * 0.93 is about 0.205, so roughly 0.185 to 0.225 passes.
    EXPECT_NEAR(centre.alphaF(), 0.22 * 0.93, 0.02); // a blur this wide dims the middle a little
    EXPECT_EQ(glow.pixelColor(0, 0).alpha(), 0);       // fades out: the blur is not opaque
    EXPECT_GT(glow.pixelColor(glow.width() / 2, glow.height() / 4).alpha(), 0);
    // Its extent leaves room for three standard deviations of blur on each side.
    EXPECT_GE(AuroraBackdrop::glowExtent(420, 90), 420 + 6 * 90);
}
