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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const std::string m_symbol;
    const std::function<QColor()> m_color;
};

} // namespace quillon
