/*
 * Checks which appearance DesktopAppearance applies, with a fake settings portal on the private
 * session bus and without one. The palette is dark while the fake portal first reports 2, which
 * must come out as light, so a recorded value shows which source decided. Where a portal takes
 * part, it owns its name before the DesktopAppearance is built, and the test then spins the event
 * loop until the expected number of values has been recorded.
 */
#include "app/desktop_appearance.h"
#include "app/fake_bus_service.h"
#include "app/qt_test_app.h"

#include <gtest/gtest.h>

#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

#include <vector>

namespace quillon {
namespace {

using test::FakeBusService;
using test::spinFor;
using test::spinUntil;

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");

// Makes the value travel as a D-Bus variant instead of its bare type, so a uint goes out as `v`
// and not `u`.
QVariant wrapped(const QVariant& value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

class DesktopAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLON_REQUIRE_SERVICE("QUILLON_TEST_SESSION_BUS", "The private session bus");
        test::testApp();
        // A dark palette, so that falling back to it shows.
        saved = QGuiApplication::palette();
        QPalette dark = saved;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        QGuiApplication::setPalette(dark);
    }
    // The palette belongs to the whole application, so a dark one left behind would reach later
    // tests in the same process.
    void TearDown() override { QGuiApplication::setPalette(saved); }

    DesktopAppearance::Apply recorder()
    {
        // Captures the fixture, which outlives the DesktopAppearance local to each test body.
        return [this](Appearance appearance) { applied.push_back(appearance); };
    }

    QPalette saved;
    std::vector<Appearance> applied;
};

TEST_F(DesktopAppearanceTest, FollowsThePortalAndFallsBackToThePalette)
{
    FakeBusService portal(kPortal, kPortalPath, [](const QDBusMessage& call) -> std::optional<QList<QVariant>> {
        if (call.member() == QStringLiteral("ReadOne") && call.arguments() == QList<QVariant> { QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme") })
            return QList<QVariant> { wrapped(2u) };
        // Becomes an UnknownMethod error, so a read by another method or of another key gets no
        // value.
        return std::nullopt;
    });
    ASSERT_TRUE(portal.ok);
    DesktopAppearance appearance(recorder());
    ASSERT_TRUE(spinUntil([&] { return applied.size() == 2; }));
    EXPECT_EQ(applied, (std::vector { Appearance::dark, Appearance::light })); // palette, then portal

    const auto change = [&](const QString& group, const QString& key, uint value) {
        portal.emitSignal(kSettings, QStringLiteral("SettingChanged"), { group, key, wrapped(value) });
    };
    change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
    ASSERT_TRUE(spinUntil([&] { return applied.size() == 3; }));
    EXPECT_EQ(applied.back(), Appearance::dark);

    // Other settings change nothing; "no preference" goes back to the palette.
    change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 2);
    // The right key in the wrong group: taking it would add a light entry to the exact list below.
    change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 2);
    change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
    change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0);
    ASSERT_TRUE(spinUntil([&] { return applied.size() >= 5; }));
    // Leaves time for a surplus sixth value to arrive and fail the comparison.
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(applied, (std::vector { Appearance::dark, Appearance::light, Appearance::dark, Appearance::light, Appearance::dark }));
}

TEST_F(DesktopAppearanceTest, PortalWithoutReadOneIsReadWithRead)
{
    FakeBusService portal(kPortal, kPortalPath, [](const QDBusMessage& call) -> std::optional<QList<QVariant>> {
        if (call.member() == QStringLiteral("Read"))
            return QList<QVariant> { wrapped(wrapped(2u)) };
        return std::nullopt;
    });
    ASSERT_TRUE(portal.ok);
    DesktopAppearance appearance(recorder());
    ASSERT_TRUE(spinUntil([&] { return applied.size() == 2; }));
    EXPECT_EQ(applied.back(), Appearance::light);
}

TEST_F(DesktopAppearanceTest, WithoutPortalThePaletteDecides)
{
    DesktopAppearance appearance(recorder());
    spinFor(std::chrono::milliseconds(200)); // the bus answers that nobody owns the name
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(applied.empty());
    for (const auto appearance : applied)
        EXPECT_EQ(appearance, Appearance::dark);
}

} // namespace
} // namespace quillon
