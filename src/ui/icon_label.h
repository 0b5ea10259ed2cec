#pragma once

#include "ui/theme.h"

#include <QWidget>

#include <functional>
#include <string>

namespace quillon {

class SymbolLabel;
class ThemedLabel;

// A title with its symbol in front, both in one text style and one colour, such as a card's
// heading.
class IconLabel : public QWidget {
    Q_OBJECT
public:
    IconLabel(const std::string& symbol, const QString& text, FontRole role, QFont::Weight weight,
              std::function<QColor()> color, QWidget* parent = nullptr);

private:
    SymbolLabel* m_symbol;
    ThemedLabel* m_text;
};

} // namespace quillon
