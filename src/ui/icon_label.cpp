/*
 * Lays out a symbol and a text in one row from the same font role, weight and colour function,
 * sizing the symbol to that font's height.
 */
#include "ui/icon_label.h"

#include "ui/symbol_label.h"
#include "ui/themed_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>

namespace quillon {

IconLabel::IconLabel(const std::string& symbol, const QString& text, FontRole role, QFont::Weight weight,
                     std::function<QColor()> color, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new SymbolLabel(symbol, QFontMetrics(Theme::font(role, weight)).height(), color, this))
    , m_text(new ThemedLabel(role, weight, color, this))
{
    m_text->setObjectName(QStringLiteral("iconLabelText"));
    m_text->setText(text);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
    // Takes the spare width, so symbol and text stay together at the leading edge.
    layout->addStretch(1);
}

} // namespace quillon
