#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <string>

namespace quillon {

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
    bool animating() const { return m_cycle.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void runCycle();
    int litLayer() const;

    std::function<QColor()> m_disc;
    const int m_symbolSize;
    std::string m_symbol;
    std::function<QColor()> m_color;
    bool m_layered = false;
    bool m_shown = false;
    QVariantAnimation m_cycle;
    int m_drawnLayer = -1;
};

} // namespace quillon
