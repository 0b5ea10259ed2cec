#include "ui/display_view.h"

#include "ui/aurora_backdrop.h"
#include "ui/theme.h"

#include <QLinearGradient>
#include <QPainter>

namespace quillon {

DisplayView::DisplayView(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Party display"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DisplayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient backdrop(0, 0, 1, 1);
    backdrop.setCoordinateMode(QGradient::ObjectBoundingMode);
    backdrop.setColorAt(0, QColor::fromRgbF(0.04f, 0.05f, 0.12f));
    backdrop.setColorAt(1, QColor::fromRgbF(0.14f, 0.07f, 0.28f));
    painter.fillRect(rect(), backdrop);

    const struct {
        QColor color;
        double opacity;
        int frameWidth;
        QPointF offset;
    } glows[] = {
        { Theme::violet(), 0.25, 600, { 360, -260 } },
        { Theme::cyan(), 0.18, 520, { -380, 300 } },
    };
    for (const auto& glow : glows) {
        QColor color = glow.color;
        color.setAlphaF(static_cast<float>(glow.opacity));
        AuroraBackdrop::drawGlow(painter, QRectF(rect()), color, glow.frameWidth, 140, glow.offset);
    }
}

} // namespace quillon
