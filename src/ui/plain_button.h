#pragma once

#include "ui/label_art.h"

#include <QAbstractButton>

namespace quillon {

// A button drawn plain: its label alone (symbol, text or both, with a capsule when the label
// asks for one), no bezel and no hover face. Dimmed while pressed, and to 55 % while disabled.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(LabelArt art, QWidget* parent = nullptr);

    void setArt(LabelArt art);
    const LabelArt& art() const { return m_art; }
    const std::string& symbol() const { return m_art.symbol; }
    // What painting applies to the whole button now.
    qreal opacity() const;

    QSize sizeHint() const override { return m_art.sizeHint(); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LabelArt m_art;
};

} // namespace quillon
