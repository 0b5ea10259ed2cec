#pragma once

#include "ui/theme.h"

#include <QLabel>

#include <functional>

namespace quillon {

// A label in one of the text styles, coloured from the theme and recoloured when the
// appearance changes. Shows its text verbatim (never as rich text).
class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    enum class Tone { primary, secondary };

    ThemedLabel(FontRole role, QFont::Weight weight, Tone tone, QWidget* parent = nullptr);
    // A colour of the theme's, asked again at each appearance change.
    ThemedLabel(FontRole role, QFont::Weight weight, std::function<QColor()> color, QWidget* parent = nullptr);

    // A new colour, for labels whose colour follows a state.
    void setColor(std::function<QColor()> color);
    // One line, cut with "…" at the end when the room is too narrow; text() stays whole.
    void setElided(bool elided);
    // Wrapped at word boundaries, a word longer than a line broken inside it, on at most
    // `maxLines` lines (0: as many as it takes); the last line ends in "…" when the text goes
    // on. Never asks for more width than one letter and "…". text() stays whole.
    void setWrapped(int maxLines);
    // Shortens its text with "…" rather than growing past the room it is given (either mode).
    bool elided() const { return m_mode != Mode::label; }
    // The lines shown at `width`.
    QStringList lines(int width) const;
    // `text` in `font` wrapped as setWrapped(maxLines) shows it at `width`.
    static QStringList wrap(const QString& text, const QFont& font, int width, int maxLines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Mode { label, elided, wrapped };

    void applyColor();
    void setMode(Mode mode);

    std::function<QColor()> m_color;
    Mode m_mode = Mode::label;
    int m_maxLines = 0;
};

} // namespace quillon
