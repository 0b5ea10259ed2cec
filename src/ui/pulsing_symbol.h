#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <string>

namespace quillon {

class OnScreenTimer;
class OpaqueLayer;

// A symbol on a round tinted disc. While pulsing (and on screen) the symbol fades to a third and
// back, once every 1.6 s, without end, in frames spaced by how much the fade has moved. The
// symbol lies on a layer of its own, so that a frame repaints it alone.
class PulsingSymbol : public QWidget {
    Q_OBJECT
public:
    PulsingSymbol(std::string symbol, int diameter, int symbolBox, std::function<QColor()> disc,
                  std::function<QColor()> ink, QWidget* parent = nullptr);

    void setSymbol(std::string symbol);
    const std::string& symbol() const { return m_symbol; }
    void setPulsing(bool pulsing);
    bool pulsing() const { return m_pulsing; }
    // Whether the pulse runs now: pulsing and on screen.
    bool animating() const;
    // What a pulse frame repaints: the symbol, not the disc under it.
    QRect symbolRect() const;
    // The symbol's layer (tests).
    OpaqueLayer* layer() const { return m_layer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void nextFrame();
    QRectF symbolBox() const;
    void paintSymbol(QPainter& painter);
    const QPixmap& glyph(const QSize& size);

    std::string m_symbol;
    const int m_symbolBox;
    const std::function<QColor()> m_disc;
    const std::function<QColor()> m_ink;
    bool m_pulsing = true;
    OnScreenTimer* m_pulse; // a child
    OpaqueLayer* m_layer;   // a child
    QPixmap m_glyph;
    std::string m_glyphSymbol;
    QColor m_glyphInk;
};

} // namespace quillon
