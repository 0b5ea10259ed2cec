#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace quillon {

// A widget whose background is a rounded rectangle of one colour, read at every paint so it
// follows the appearance. Its children lie on top.
class RoundedPlate : public QWidget {
public:
    RoundedPlate(qreal radius, std::function<QColor()> fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const qreal m_radius;
    const std::function<QColor()> m_fill;
};

} // namespace quillon
