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
    bool elided() const { return m_elided; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColor();

    std::function<QColor()> m_color;
    bool m_elided = false;
};

} // namespace quillon
