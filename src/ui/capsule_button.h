#pragma once

#include "ui/theme.h"

#include <QAbstractButton>

#include <functional>
#include <string>

namespace quillon {

// A plain button drawn as a label of a symbol and a text on a filled capsule, such as the pills
// and the "Stop all" button of the receive page's header. Dimming only lowers its opacity: a
// dimmed button still takes clicks.
class CapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        FontRole role;
        QFont::Weight weight;
        std::function<QColor()> ink;  // symbol and text
        std::function<QColor()> fill; // the capsule
        int horizontalPadding;
        int verticalPadding;
    };

    explicit CapsuleButton(Look look, QWidget* parent = nullptr);

    void setLabel(const QString& text, const std::string& symbol);
    const std::string& symbol() const { return m_symbol; }
    void setFill(std::function<QColor()> fill);
    QColor fill() const { return m_look.fill(); }
    void setDimmed(bool dimmed);
    bool dimmed() const { return m_dimmed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;
    int symbolSize() const;

    Look m_look;
    std::string m_symbol;
    bool m_dimmed = false;
};

} // namespace quillon
