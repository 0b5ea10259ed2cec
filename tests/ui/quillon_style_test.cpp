/*
 * Checks how the button faces, the switch and the slider measure, paint and answer input. The
 * painting tests build a widget, give it a size, render it off screen and compare single pixels
 * with colours from the theme; the others read size hints, count signals or watch for paint
 * events. In the tables the expected colours are functions, so they are read after the test has
 * chosen light or dark. That choice is shared by the whole program, which is why the fixture sets
 * it back after each test.
 */
#include "ui/button_face.h"
#include "ui/quillon_style.h"
#include "ui/row_delegate.h"
#include "ui/themed_slider.h"
#include "ui/toggle_switch.h"
#include "ui_test.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace quillon;

namespace {

// What the widget paints, on nothing: the pixels are the face's own.
QImage painted(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Starting from transparent also keeps the alpha of a
    // faint fill readable.
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out DrawWindowBackground, one of render's default flags, which
    // would lay the window colour under a translucent face.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Colours compared as they are stored: premultiplied, within rounding.
::testing::AssertionResult sameColour(const QColor& actual, const QColor& expected)
{
    // A faint colour keeps few steps once premultiplied: at alpha 20 a channel is stored as 0 to
    // 20, so one step of rounding there grows to about 13 when pixelColor divides the alpha out
    // again. Comparing the stored form avoids that, and makes two fully transparent colours equal
    // whatever their red, green and blue.
    const QRgb a = qPremultiply(actual.rgba());
    const QRgb e = qPremultiply(expected.rgba());
    const auto near = [](int x, int y) { return std::abs(x - y) <= 2; };
    if (near(qRed(a), qRed(e)) && near(qGreen(a), qGreen(e)) && near(qBlue(a), qBlue(e)) && near(qAlpha(a), qAlpha(e)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "painted " << actual.name(QColor::HexArgb).toStdString() << ", expected "
                                         << expected.name(QColor::HexArgb).toStdString();
}

// Scales the alpha the colour already has instead of replacing it, so a factor of 2 doubles a
// translucent fill. The product has to stay within 0 to 1, the range setAlphaF takes.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
    return colour;
}

// Takes ownership of the plain pointer makeButton returns, so a button without a parent is deleted
// with the test.
std::unique_ptr<QPushButton> themed(ThemedFace face, const QString& text = QString())
{
    return std::unique_ptr<QPushButton>(makeButton({ std::move(face) }, text));
}

ThemedFace themedFace(ThemedFace::Style style, ThemedFace::Size size, std::string symbol = {})
{
    ThemedFace face;
    face.style = style;
    face.size = size;
    face.symbol = std::move(symbol);
    return face;
}

CapsuleFace capsuleFace(std::function<QColor()> fill)
{
    // The values go in by position, so a change to the order of CapsuleFace's fields changes their
    // meaning here. 16 and 9 are the padding on each side: the size test expects 32 more than the
    // text's width and 18 more than the line's height.
    return { FontRole::body, QFont::DemiBold, [] { return QColor(Qt::white); }, std::move(fill), 16, 9, {}, false };
}

// Its size follows from the box and the margins: 20 + 4 + 4 = 28 each way, the size hint expected
// of the plain label.
LabelArt whiteCapsuleArt()
{
    LabelArt art;
    art.symbol = "play.fill";
    art.symbolBox = 20;
    art.padding = QMargins(4, 4, 4, 4);
    art.ink = [] { return QColor(Qt::black); };
    art.capsule = [] { return QColor(Qt::white); };
    return art;
}

class QuillonStyleTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a test that stops while dark does not pass that on to
    // the next one.
    void TearDown() override { Theme::setAppearance(Appearance::light); }
};

} // namespace

// Each face asks for the size it had before the style drew it.
TEST_F(QuillonStyleTest, SizeHintsOfEveryFace)
{
    // The capsule's size depends on the fonts installed, so its expectation is measured at run
    // time with the same font, while the other cases can be plain numbers.
    const QFont capsuleFont = Theme::font(FontRole::body, QFont::DemiBold);
    const int capsuleLine = QFontMetrics(capsuleFont).height();
    struct Case {
        const char* name;
        // Returns a plain pointer because the cases make different widget types; whoever calls it
        // owns the result.
        std::function<QWidget*()> make;
        QSize size;
    };
    // The sums are written as content plus padding. Regular faces carry 24 across, halved to 12
    // when borderless, so the 16 wide symbol gives 28; the small bordered one gives 13 + 16 = 29.
    const Case cases[] = {
        { "bordered, nothing in it",
          [] { return themed(themedFace(ThemedFace::Style::bordered, ThemedFace::Size::regular)).release(); },
          { 24, 26 } },
        { "borderless symbol: half the padding",
          [] {
              return themed(themedFace(ThemedFace::Style::borderless, ThemedFace::Size::regular, "xmark")).release();
          },
          { 16 + 12, 26 } },
        { "small bordered symbol",
          [] { return themed(themedFace(ThemedFace::Style::bordered, ThemedFace::Size::small, "xmark")).release(); },
          { 13 + 16, 20 } },
        { "toolbar: its text is no part of it",
          [] {
              // The text is passed in to show that it adds no width: 20 for the symbol and 4
              // around it, with or without a name.
              return themed(themedFace(ThemedFace::Style::borderless, ThemedFace::Size::toolbar, "speaker.wave.2.fill"),
                            QStringLiteral("Mute"))
                  .release();
          },
          { 20 + 4, 28 } },
        { "minimum label width",
          [] {
              // There is no text at all, yet the label counts as 54 wide, and the usual 24 of
              // padding brings it to 78.
              ThemedFace face = themedFace(ThemedFace::Style::prominent, ThemedFace::Size::regular);
              face.minimumLabelWidth = 54;
              return themed(std::move(face)).release();
          },
          { 54 + 24, 26 } },
        { "capsule: its text and padding",
          [] { return makeButton({ capsuleFace(&Theme::red) }, QStringLiteral("Stop all")); },
          { QFontMetrics(capsuleFont).horizontalAdvance(QStringLiteral("Stop all")) + 32, capsuleLine + 18 } },
        { "plain label", [] { return makeButton({ LabelFace { whiteCapsuleArt() } }, QString()); }, { 28, 28 } },
        { "switch", [] { return new ToggleSwitch; }, { 32, 18 } },
        { "slider", [] { return new ThemedSlider(0, 1, 0); }, { 160, 20 } },
        { "small slider", [] { return new ThemedSlider(0, 1, 0, ThemedSlider::Size::small); }, { 160, 18 } },
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QWidget> widget(c.make());
        EXPECT_EQ(widget->sizeHint(), c.size) << c.name;
    }
    // A symbol added later, as tall as a line, widens the capsule: measured anew when the face changes.
    const std::unique_ptr<QPushButton> capsule(makeButton({ capsuleFace(&Theme::red) }, QStringLiteral("Stop all")));
    // Asking for the hint before the symbol is set matters: a size kept from this call and not
    // dropped by setSymbol would fail the check below.
    const int before = capsule->sizeHint().width();
    setSymbol(*capsule, "stop.fill");
    // The symbol takes a square as wide as the line is high, and 5 more sets it off from the text.
    EXPECT_EQ(capsule->sizeHint().width(), before + capsuleLine + 5);
}

TEST_F(QuillonStyleTest, KeyChipsLineUpAndSlidersKeepRoomForTwoKnobs)
{
    const std::unique_ptr<QPushButton> key(makeButton({ KeyFace {} }, QStringLiteral("T (hold)")));
    const std::unique_ptr<QPushButton> arrows(makeButton({ KeyFace {} }, QStringLiteral("← →")));
    EXPECT_EQ(key->sizeHint().width(), KeyFace::kWidth);
    // Compares the height as well as the width, so chips with quite different texts stand in one
    // even column.
    EXPECT_EQ(arrows->sizeHint(), key->sizeHint());
    // Two knobs side by side: 32 is twice 16 for the regular slider, and 28 is twice 14 for the
    // small one.
    EXPECT_EQ(ThemedSlider(0, 1, 0).minimumSizeHint(), QSize(32, 20));
    EXPECT_EQ(ThemedSlider(0, 1, 0, ThemedSlider::Size::small).minimumSizeHint(), QSize(28, 18));
}

// The key pixels of each face in each state: its fill where the face has one.
TEST_F(QuillonStyleTest, FacesPaintTheirFillInEachState)
{
    // A disabled button can still lie under the pointer, so that pair is a state of its own: the
    // hover fill must not show there.
    enum class Press { none, down, disabled, hovered, disabledHovered };
    struct Case {
        const char* name;
        ButtonFace face;
        Press press;
        // A function and not a colour, because the table is built once, before the loop switches
        // to dark; a stored colour would stay the light one.
        std::function<QColor()> fill; // at the left middle of the face
    };
    const auto prominent = [] {
        ThemedFace face = themedFace(ThemedFace::Style::prominent, ThemedFace::Size::regular);
        face.tint = &Theme::blue;
        return ButtonFace { face };
    };
    const ButtonFace bordered { themedFace(ThemedFace::Style::bordered, ThemedFace::Size::regular) };
    const ButtonFace borderless { themedFace(ThemedFace::Style::borderless, ThemedFace::Size::regular) };
    const ButtonFace plain { LabelFace { whiteCapsuleArt() } };
    const ButtonFace hold { LabelFace { whiteCapsuleArt(), true } };
    const ButtonFace opaqueCapsule { capsuleFace(&Theme::red) };
    CapsuleFace dimmed = capsuleFace(&Theme::red);
    dimmed.dimmed = true;
    // The states lie far enough apart for the tolerance of 2. A white label pressed has alpha 0.6,
    // stored as 153, and disabled 0.55, stored as 140, so mixing up the two factors would be
    // noticed.
    const Case cases[] = {
        { "prominent: its tint", prominent(), Press::none, &Theme::blue },
        { "prominent pressed: darker", prominent(), Press::down, [] { return Theme::blue().darker(120); } },
        { "prominent disabled: faint", prominent(), Press::disabled, [] { return withAlpha(Theme::blue(), 0.35); } },
        { "prominent, accent when no tint",
          ButtonFace { themedFace(ThemedFace::Style::prominent, ThemedFace::Size::small) }, Press::none,
          &Theme::accent },
        { "bordered", bordered, Press::none, &Theme::controlFill },
        { "bordered pressed: twice as strong", bordered, Press::down,
          [] { return withAlpha(Theme::controlFill(), 2); } },
        { "borderless: nothing", borderless, Press::none, [] { return QColor(Qt::transparent); } },
        { "borderless under the pointer", borderless, Press::hovered, &Theme::controlFill },
        { "borderless disabled under the pointer: nothing", borderless, Press::disabledHovered,
          [] { return QColor(Qt::transparent); } },
        { "capsule", opaqueCapsule, Press::none, &Theme::red },
        { "capsule pressed", opaqueCapsule, Press::down, [] { return Theme::red().darker(110); } },
        { "capsule dimmed: half", ButtonFace { dimmed }, Press::none, [] { return withAlpha(Theme::red(), 0.5); } },
        { "plain label", plain, Press::none, [] { return QColor(Qt::white); } },
        { "plain label pressed", plain, Press::down, [] { return withAlpha(Qt::white, 0.6); } },
        { "plain label disabled: 55 %", plain, Press::disabled, [] { return withAlpha(Qt::white, 0.55); } },
        { "hold-to-talk label pressed: never dimmed", hold, Press::down, [] { return QColor(Qt::white); } },
        { "key chip", ButtonFace { KeyFace {} }, Press::none,
          [] { return Theme::withOpacity(Theme::primaryText(), 0.08); } },
    };
    for (const Appearance appearance : { Appearance::light, Appearance::dark })
        for (const Case& c : cases) {
            // Set before the button is made and before c.fill() is called, so the painting and the
            // expectation read the same theme.
            Theme::setAppearance(appearance);
            const std::unique_ptr<QPushButton> button(makeButton(c.face, QString()));
            // The pixel is read at half the height from the left and from the top. The empty
            // bordered face is 24 by 26, where x = 13 would be past its middle; at 48 wide the
            // point lies in the left part, clear of the centre.
            button->resize(std::max(48, button->sizeHint().width()), button->sizeHint().height());
            // setDown changes the look without emitting pressed or clicked.
            button->setDown(c.press == Press::down);
            button->setEnabled(c.press != Press::disabled && c.press != Press::disabledHovered);
            // Qt sets this attribute when the pointer enters a widget, and the style option's
            // hover state is taken from it. Setting it by hand spares the test a real pointer.
            button->setAttribute(Qt::WA_UnderMouse, c.press == Press::hovered || c.press == Press::disabledHovered);
            const QImage image = painted(*button);
            EXPECT_TRUE(sameColour(image.pixelColor(button->height() / 2, button->height() / 2), c.fill()))
                << c.name << (appearance == Appearance::dark ? " (dark)" : " (light)");
        }
}

TEST_F(QuillonStyleTest, ADimmedCapsuleStillTakesClicks)
{
    CapsuleFace face = capsuleFace(&Theme::red);
    face.dimmed = true;
    // Dimmed is a matter of looks: the button stays enabled, since a disabled QPushButton would
    // swallow the click.
    const std::unique_ptr<QPushButton> button(makeButton({ face }, QStringLiteral("Record")));
    button->resize(button->sizeHint());
    QSignalSpy clicked(button.get(), &QPushButton::clicked);
    QTest::mouseClick(button.get(), Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(clicked.count(), 1);
}

// Views set their faces again at every refresh of a model; only a face that draws otherwise costs
// the button a new measure and a repaint.
TEST_F(QuillonStyleTest, AFaceSetAgainAlikeRepaintsNothing)
{
    // Counts paints and layout requests on whatever it is installed on. Returning false lets every
    // event go on to its receiver, so watching changes nothing.
    struct Repaints : QObject {
        int events = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            events += event->type() == QEvent::Paint || event->type() == QEvent::LayoutRequest;
            return false;
        }
    };
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    // No unique_ptr here: the layout makes the window the button's parent, and the window deletes
    // it.
    QPushButton* button = makeButton({ capsuleFace([] { return withAlpha(Qt::white, 0.18); }) }, QStringLiteral("Mute"));
    layout->addWidget(button);
    window.show();
    // A window that is not exposed gets no paints, and the zero expected further down would then
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Drains what showing the window left in the queue, as one round can post events for the next.
    // The filters go on only after that.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::processEvents();
    Repaints repaints;
    window.installEventFilter(&repaints);
    // Both are watched because a changed size hint posts its layout request to the parent, while a
    // repaint concerns the button.
    button->installEventFilter(&repaints);

    // Another function, the same colour.
    ButtonFace::set(*button, { capsuleFace([] { return withAlpha(Qt::white, 0.18); }) });
    // Updates and layout requests are posted, not delivered at once, so the count means something
    // only after this. Two std::functions cannot be compared with each other, so the sameness has
    // to be found in the colours they return.
    QCoreApplication::processEvents();
    EXPECT_EQ(repaints.events, 0);

    // Changes one field of the face in place. From 0.18 to 0.38 the colour really differs, so this
    // time the button must repaint.
    ButtonFace::edit<CapsuleFace>(*button, [](CapsuleFace& face) { face.fill = [] { return withAlpha(Qt::white, 0.38); }; });
    QCoreApplication::processEvents();
    // No exact number, because Qt may merge several updates into one paint.
    EXPECT_GT(repaints.events, 0);
    EXPECT_TRUE(sameColour(lookOf<CapsuleFace>(*button).fill(), withAlpha(Qt::white, 0.38)));
}

// The knob sits at the start while off, at the end while on, on a track tinted with the accent.
TEST_F(QuillonStyleTest, SwitchShowsItsStateByTheKnobsSide)
{
    struct Case {
        bool on;
        std::function<QColor()> start; // what shows at the knob's place while off
        std::function<QColor()> end;   // and while on
    };
    const Case cases[] = {
        { false, [] { return QColor(Qt::white); }, &Theme::controlFill },
        { true, &Theme::accent, [] { return QColor(Qt::white); } },
    };
    for (const Appearance appearance : { Appearance::light, Appearance::dark }) {
        Theme::setAppearance(appearance);
        for (const Case& c : cases) {
            const auto toggle = std::make_unique<ToggleSwitch>();
            toggle->resize(toggle->sizeHint());
            // The picture is taken right after this, with no event loop in between, so a switch
            // that is not on screen must have its knob at the new end at once.
            toggle->setChecked(c.on);
            const QImage image = painted(*toggle);
            // The switch is 32 by 18, so a knob at the start is centred at x = 9 and one at the
            // end at 32 - 9 = 23. Off reads white then the control fill, on reads the accent then
            // white.
            EXPECT_TRUE(sameColour(image.pixelColor(9, 9), c.start())) << "on " << c.on;
            EXPECT_TRUE(sameColour(image.pixelColor(23, 9), c.end())) << "on " << c.on;
        }
    }
}

TEST_F(QuillonStyleTest, SwitchFlipsOnAClickAnywhereAndReportsAllButTheModelsState)
{
    const auto toggle = std::make_unique<ToggleSwitch>();
    toggle->resize(toggle->sizeHint());
    QSignalSpy switched(toggle.get(), &ToggleSwitch::switched);
    // Near both ends and close to the top edge in the middle: a click flips the switch wherever it
    // lands, not towards the side that was hit.
    for (const QPoint at : { QPoint(4, 9), QPoint(28, 9), QPoint(16, 2) }) {
        const bool before = toggle->isChecked();
        QTest::mouseClick(toggle.get(), Qt::LeftButton, {}, at);
        EXPECT_NE(toggle->isChecked(), before) << at.x() << "," << at.y();
    }
    // Stops the test here if a signal is missing, since at(2) would then reach past the end of the
    // list.
    ASSERT_EQ(switched.count(), 3);
    EXPECT_EQ(switched.at(2).at(0).toBool(), toggle->isChecked());
    toggle->setOn(!toggle->isChecked()); // a model's state shown: nothing reported
    EXPECT_EQ(switched.count(), 3);
    // A screen reader's toggle flips the check without a click, and is reported all the same.
    QAccessible::queryAccessibleInterface(toggle.get())->actionInterface()->doAction(
        QAccessibleActionInterface::toggleAction());
    ASSERT_EQ(switched.count(), 4);
    EXPECT_EQ(switched.at(3).at(0).toBool(), toggle->isChecked());
    // Tab reaches the switch, while a click flips it without taking the focus from elsewhere.
    EXPECT_EQ(toggle->focusPolicy(), Qt::TabFocus);
}

// The track is filled with the accent from its start up to the knob, and empty beyond.
TEST_F(QuillonStyleTest, SliderFillsItsTrackUpToTheValue)
{
    struct Case {
        double value;
        int x;
        bool filled;
    };
    // On a track 200 wide the value 25 sits near x = 50 and 75 near x = 150, so 70 lies a little
    // beyond the knob and 130 a little before it. These two catch a fill that ends at the wrong
    // place.
    const Case cases[] = {
        { 0, 30, false }, { 50, 30, true },   { 50, 170, false },
        { 100, 170, true }, { 25, 70, false }, { 75, 130, true },
    };
    for (const Case& c : cases) {
        ThemedSlider slider(0, 100, 0);
        slider.resize(200, slider.height());
        slider.setNumber(c.value);
        const QImage image = painted(slider);
        const QColor track = image.pixelColor(c.x, slider.height() / 2);
        // For an empty spot the pixel only has to differ from the accent; the exact colour of the
        // empty track is not pinned here.
        EXPECT_EQ(sameColour(track, Theme::accent()), c.filled) << c.value << " at " << c.x;
        // The knob, white, where the value sits.
        const QColor knob = image.pixelColor(slider.positionOf(c.value), slider.height() / 2);
        EXPECT_TRUE(sameColour(knob, Qt::white)) << c.value;
    }
}

// The rows of item views draw their buttons with the same painter as the pages' buttons.
TEST_F(QuillonStyleTest, RowButtonsArePaintedAsTheWidgetsAre)
{
    ThemedFace red = themedFace(ThemedFace::Style::borderless, ThemedFace::Size::regular);
    red.ink = &Theme::red;
    const ButtonFace faces[] = {
        { red },
        { themedFace(ThemedFace::Style::bordered, ThemedFace::Size::small, "arrow.clockwise") },
        { LabelFace { whiteCapsuleArt() } },
    };
    for (const ButtonFace& face : faces) {
        RowDelegate::Button row;
        row.text = QStringLiteral("Remove");
        row.face = face;
        const std::unique_ptr<QPushButton> button(makeButton(face, row.text));
        // The row computes its size without a widget, so the two sizes have to agree before the
        // pictures can be compared.
        ASSERT_EQ(row.size(), button->sizeHint()) << face.symbol();
        button->resize(button->sizeHint());
        // Same format and same transparent ground as painted() uses, or the images could differ
        // for reasons other than the face.
        QImage drawn(button->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is compared.
            QPainter painter(&drawn);
            // State_Enabled alone matches a fresh button, which is enabled and neither pressed nor
            // hovered.
            QuillonStyle::drawFace(painter, QRectF(button->rect()), row.face, row.text, QStyle::State_Enabled);
        }
        // Compared pixel for pixel with no tolerance: the same drawing code on the same size has
        // to give the same result.
        EXPECT_EQ(drawn, painted(*button)) << face.symbol();
    }
}

TEST_F(QuillonStyleTest, ToolbarButtonsShowTheirSymbolAndAreNamedByTheirText)
{
    const std::unique_ptr<QPushButton> mute(
        makeThemedButton(ThemedFace::Style::borderless, ThemedFace::Size::toolbar, QStringLiteral("Mute")));
    setSymbol(*mute, "speaker.wave.2.fill");
    // The interface belongs to Qt's accessibility cache, so the test does not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(mute.get());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Mute"));
    EXPECT_EQ(mute->sizeHint(), QSize(20 + 4, 28));
    // Reached by Tab, pressed with the space bar.
    EXPECT_EQ(mute->focusPolicy(), Qt::TabFocus);
    QSignalSpy clicked(mute.get(), &QPushButton::clicked);
    // keyClick sends a press and a release; the button clicks on the release.
    QTest::keyClick(mute.get(), Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1);
}
