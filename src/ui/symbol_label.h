#pragma once

#include <QWidget>

#include <functional>
#include <string>

namespace quillon {

// One symbol of the symbol table at a fixed size, in a colour asked of the theme at each paint.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(std::string symbol, int size, std::function<QColor()> color, QWidget* parent = nullptr);

    void setSymbol(std::string symbol, std::function<QColor()> color);
    const std::string& symbol() const { return m_symbol; }
    QColor color() const { return m_color(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_symbol;
    std::function<QColor()> m_color;
};

} // namespace quillon
