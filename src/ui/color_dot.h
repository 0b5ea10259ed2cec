#pragma once

#include <QWidget>

#include <functional>

namespace quillon {

// A small filled circle in a colour of the theme's, asked again at each paint: a state light.
class ColorDot : public QWidget {
    Q_OBJECT
public:
    ColorDot(int diameter, std::function<QColor()> color, QWidget* parent = nullptr);

    void setColor(std::function<QColor()> color);
    QColor color() const { return m_color(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QColor()> m_color;
};

} // namespace quillon
