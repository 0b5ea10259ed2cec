#pragma once

#include <QWidget>

#include <functional>

namespace quillon {

// A filled circle of a fixed diameter, in a colour asked of the theme at each paint.
class Dot : public QWidget {
    Q_OBJECT
public:
    Dot(int diameter, std::function<QColor()> color, QWidget* parent = nullptr);

    void setColor(std::function<QColor()> color);
    QColor color() const { return m_color(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QColor()> m_color;
};

} // namespace quillon
