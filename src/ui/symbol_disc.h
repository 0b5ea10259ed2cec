#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QPainter;

namespace quillon {

class OnScreenTimer;
class OpaqueLayer;

// A symbol centred on a tinted circle, such as the icon of a header or of a row. While
// `layered` is on, the symbol lights up from its leading part to its trailing part again and
// again (a speaker, then its waves), dim in between.
class SymbolDisc : public QWidget {
    Q_OBJECT
public:
    SymbolDisc(int diameter, std::function<QColor()> disc, int symbolSize, QWidget* parent = nullptr);

    void setSymbol(const std::string& symbol, std::function<QColor()> color);
    const std::string& symbol() const { return m_symbol; }
    QColor symbolColor() const { return m_color(); }
    void setLayered(bool layered);
    bool layered() const { return m_layered; }
    bool animating() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int litLayer() const;
    void paintSymbol(QPainter& painter);

    std::function<QColor()> m_disc;
    const int m_symbolSize;
    std::string m_symbol;
    std::function<QColor()> m_color;
    bool m_layered = false;
    OnScreenTimer* m_cycle; // a child
    OpaqueLayer* m_layer;   // a child: the symbol
    int m_drawnLayer = -1;
};

} // namespace quillon
