#pragma once

#include <QWidget>

namespace quillon {

// A surface of the translucent window material in a rounded rectangle, under small groups that
// are no card (the notice, the phones playing here in the menu-bar window).
class MaterialPanel : public QWidget {
    Q_OBJECT
public:
    explicit MaterialPanel(qreal cornerRadius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const qreal m_cornerRadius;
};

} // namespace quillon
