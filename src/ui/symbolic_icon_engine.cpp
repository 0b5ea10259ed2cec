/*
 * Paints a symbol in one fixed colour, whatever the icon's mode or state, and reports a theme icon
 * name beside it. pixmap() draws through paint(), so both give the same picture.
 */
#include "ui/symbolic_icon_engine.h"

#include "ui/symbols.h"

#include <QPainter>
#include <QPixmap>

namespace quillon {

SymbolicIconEngine::SymbolicIconEngine(QString themeName, std::string_view symbol, const QColor& color)
    : m_themeName(std::move(themeName))
    , m_symbol(symbol)
    , m_color(color)
{
}

void SymbolicIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State)
{
    // The painter is the caller's, so its hints are put back afterwards.
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    Symbols::draw(*painter, rect, m_symbol, m_color);
    painter->restore();
}

QPixmap SymbolicIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap pixmap(size);
    // A new QPixmap has undefined content and must be cleared before the glyph is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

QList<QSize> SymbolicIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    // The usual tray sizes; a host that takes pixels picks from these.
    return { QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(44, 44), QSize(48, 48) };
}

QString SymbolicIconEngine::iconName()
{
    return m_themeName;
}

QString SymbolicIconEngine::key() const
{
    return QStringLiteral("quillon.symbolic");
}

QIconEngine* SymbolicIconEngine::clone() const
{
    // The caller takes ownership of the copy.
    return new SymbolicIconEngine(m_themeName, m_symbol, m_color);
}

} // namespace quillon
