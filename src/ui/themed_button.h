#pragma once

#include "ui/theme.h"

#include <QAbstractButton>

#include <functional>
#include <optional>
#include <string>

namespace quillon {

// A push button painted in the theme: bordered, prominent (filled with a tint) or borderless,
// in the regular or the small control size, with a symbol, a text or both. A toolbar button
// shows only its symbol; its text stays its accessible name.
class ThemedButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { bordered, prominent, borderless };
    enum class Size { regular, small, toolbar };

    // A button's look in one state, for painters of buttons that are no widgets (the rows of
    // item views draw theirs).
    struct Face {
        Style style = Style::borderless;
        Size size = Size::regular;
        QString text; // not shown by a toolbar button
        std::string symbol;
        QColor tint;  // of a prominent button
        QColor ink;
        std::optional<FontRole> textRole;
        int minimumLabelWidth = 0;
        bool enabled = true;
        bool down = false;
        bool hovered = false;

        QSize sizeHint() const;
        void paint(QPainter& painter, const QRectF& box) const;
    };

    ThemedButton(Style style, Size size, const QString& text, QWidget* parent = nullptr);

    void setSymbol(const std::string& name);
    const std::string& symbol() const { return m_symbol; }
    void setTint(std::function<QColor()> tint);
    // The colour of the symbol and text of a bordered or borderless button, when not the
    // label colour.
    void setInk(std::function<QColor()> ink);
    QColor ink() const;
    Size controlSize() const { return m_size; }
    Style style() const { return m_style; }
    void setMinimumLabelWidth(int width);
    // The text style of the label when not the control size's own.
    void setTextRole(FontRole role);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Face face() const;

    Style m_style;
    Size m_size;
    std::string m_symbol;
    std::function<QColor()> m_tint;
    std::function<QColor()> m_ink;
    int m_minimumLabelWidth = 0;
    std::optional<FontRole> m_textRole;
    bool m_hovered = false;
};

} // namespace quillon
