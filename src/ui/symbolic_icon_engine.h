#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>

#include <string>
#include <string_view>

namespace quillon {

// An icon a desktop panel can colour itself: it carries the name of a symbolic icon of the
// desktop's icon theme, which a StatusNotifier host loads and colours like the panel's own
// icons, and for hosts that take only pixels it draws one of our symbols as a one-colour mask
// in the colour it was given.
class SymbolicIconEngine final : public QIconEngine {
public:
    SymbolicIconEngine(QString themeName, std::string_view symbol, const QColor& color);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override;
    QString key() const override;
    QIconEngine* clone() const override;

private:
    const QString m_themeName;
    const std::string m_symbol;
    const QColor m_color;
};

} // namespace quillon
