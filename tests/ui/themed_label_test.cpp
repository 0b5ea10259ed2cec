/*
 * Checks how ThemedLabel breaks text into lines and what size it then asks for. The first test
 * calls the static wrap function with a table of texts, widths and line limits; the second checks
 * that a label's size hints agree with the lines it would draw. Expected widths and heights come
 * from QFontMetrics, so the numbers do not depend on the font in use.
 */
#include "ui/theme.h"
#include "ui/themed_label.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// One word without a break, far wider than the 200 pixels it is wrapped to.
const QString kLongWord(60, QLatin1Char('W'));

QString withoutSpaces(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

// Wrapped text breaks at spaces, and inside a word only where one word is wider than a line;
// nothing is lost but what "…" stands for, and no line is wider than the room.
TEST(ThemedLabelWrap, BreaksLongWordsAndEndsTheLastLineWithAnEllipsis)
{
    const QFont font = Theme::font(FontRole::callout);
    const QFontMetrics metrics(font);
    const struct {
        const char* name;
        QString text;
        int width;
        int maxLines;
        int lines;        // expected count; 0: more than one
        bool ellipsis;    // the last line ends in "…"
    } cases[] = {
        { "fits", QStringLiteral("Ann is talking"), 400, 2, 1, false },
        { "words wrap", QStringLiteral("Your desktop's sound is playing on 1 phone"), 120, 0, 0, false },
        { "a long name breaks inside", QStringLiteral("Could not reach ") + kLongWord + QStringLiteral("."), 200, 0, 0, false },
        { "two lines at most", kLongWord + QStringLiteral(" is talking"), 200, 2, 2, true },
        { "one line", kLongWord, 200, 1, 1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A limit of 0 means any number of lines: those cases expect more than one line and no
        // ellipsis.
        const QStringList lines = ThemedLabel::wrap(c.text, font, c.width, c.maxLines);
        if (c.lines > 0) {
            EXPECT_EQ(lines.size(), c.lines);
        } else {
            EXPECT_GT(lines.size(), 1);
        }
        // Measured with the same font that wrap was given; the ellipsis counts towards the width
        // too.
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
        EXPECT_EQ(lines.back().endsWith(QStringLiteral("…")), c.ellipsis) << lines.back().toStdString();
        if (!c.ellipsis) {
            // The space at a line break is dropped, while a break inside a word drops nothing.
            // Removing spaces on both sides lets one comparison cover both.
            EXPECT_EQ(withoutSpaces(lines.join(QString())), withoutSpaces(c.text));
        }
    }
}

TEST(ThemedLabelWrap, AsksForTheHeightOfItsLinesAndNoWidthOfItsText)
{
    ThemedLabel label(FontRole::callout, QFont::Normal, ThemedLabel::Tone::primary);
    label.setText(QStringLiteral("Could not reach ") + kLongWord + QStringLiteral("."));
    label.setWrapped(0);
    const int line = QFontMetrics(label.font()).lineSpacing();
    EXPECT_TRUE(label.hasHeightForWidth());
    // The text must not force its width on the layout, or a long name would push the window wider.
    EXPECT_LT(label.minimumSizeHint().width(), 40);
    // At 2000 pixels everything fits on one line.
    EXPECT_EQ(label.heightForWidth(2000), line);
    EXPECT_EQ(label.heightForWidth(200), static_cast<int>(label.lines(200).size()) * line);
    EXPECT_GE(label.lines(200).size(), 3);
    EXPECT_EQ(label.text(), QStringLiteral("Could not reach ") + kLongWord + QStringLiteral("."));

    label.setWrapped(2);
    // At least three lines are needed at this width, so a height of two shows that the limit
    // applies.
    EXPECT_EQ(label.heightForWidth(200), 2 * line);

    label.setElided(true);
    EXPECT_FALSE(label.hasHeightForWidth());
    // Eliding wins over the limit of two lines that is still set.
    EXPECT_EQ(label.lines(200).size(), 1);
    EXPECT_TRUE(label.lines(200).front().endsWith(QStringLiteral("…")));
}

} // namespace
